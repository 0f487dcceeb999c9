// An App on the fake back end in a headless library context (the kit's
// harness): frames at a chosen time step, and what the App showed as toasts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "fake_core.h"
#include "headless.h"
#include "uikit/toasts.h"

class AppTest : public FakeCoreTest {
 public:
  // Each toast as "kind: message", oldest first.
  static std::vector<std::string> toastTexts() {
    static const char* kinds[] = {"info", "success", "warning", "error"};
    std::vector<std::string> out;
    for (const ui::Toast& t : ui::toasts())
      out.push_back(std::string(kinds[t.kind]) + ": " + t.message);
    return out;
  }

  // A "get_state" reply's data as the back end writes it.
  static Json state(Json instances = Json::array(), Json accounts = Json::array(),
                    Json settings = Json::object()) {
    Json s = {{"selected_instance", nullptr}, {"selected_account", nullptr}};
    s.update(settings);
    return {{"instances", instances},
            {"accounts", accounts},
            {"running", Json::array()},
            {"data_dir", "/data"},
            {"client_mod_versions", Json::array()},
            {"settings", s}};
  }

 protected:
  void SetUp() override {
    FakeCoreTest::SetUp();
    headless_ = std::make_unique<uitest::Headless>();
    app_ = std::make_unique<App>();
  }
  void TearDown() override {
    app_.reset();
    headless_.reset();
    FakeCoreTest::TearDown();
  }

  App& app() { return *app_; }

  // One whole frame of the App, the library's clock advancing by dt.
  void frame(float dt = uitest::Headless::kDt) {
    ImGui::GetIO().DeltaTime = dt;
    ImGui::NewFrame();
    app().frame(false);
    ImGui::Render();
  }

  // init on a started fake, then the first "get_state" answered with `state`
  // and the version list failing (no services in these tests).
  void start(const Json& state) {
    ASSERT_TRUE(app().init());
    fake_core::replyOk(fake_core::only("get_state").id, state);
    fake_core::replyError(fake_core::only("list_versions").id, "offline");
    frame();
    ui::clearToasts();
  }

 private:
  std::unique_ptr<uitest::Headless> headless_;
  std::unique_ptr<App> app_;
};
