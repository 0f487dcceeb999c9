// The App's pages drawn one at a time in a host window on the fake back end:
// replies drained first as in a real frame, the dialogs after the page, the
// page's top-left corner and width kept for clicking by layout. Textures go
// to a counting stand-in for OpenGL.
#pragma once

#include <functional>

#include "app_harness.h"
#include "texture_cache.h"

class PageTest : public AppTest {
 public:
  static inline int uploads = 0;
  static unsigned int fakeUpload(const uint8_t*, int, int, bool) { return 100 + ++uploads; }

 protected:
  void SetUp() override {
    AppTest::SetUp();
    tex::clearForTests();
    uploads = 0;
    previous_ = tex::setUploader(fakeUpload);
  }
  void TearDown() override {
    tex::setUploader(previous_);
    tex::clearForTests();
    AppTest::TearDown();
  }

  // One frame with only `page` drawn in the host window, then the dialogs.
  void pageFrame(const std::function<void()>& page, float dt = uitest::Headless::kDt) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = dt;
    ImGui::NewFrame();
    ui::beginFrame(dt, false);
    app().drain();
    if (app().refreshPending) app().refreshState();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##host", nullptr, ImGuiWindowFlags_NoDecoration |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus);
    origin = ImGui::GetCursorScreenPos();
    width = ImGui::GetContentRegionAvail().x;
    if (page) page();
    ImGui::End();
    app().drawLoginModal();
    app().drawSkinModal();
    ImGui::Render();
  }

  // Moves to p, presses and releases, a frame each.
  void clickAt(ImVec2 p, const std::function<void()>& page) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(p.x, p.y);
    pageFrame(page);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    pageFrame(page);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    pageFrame(page);
    io.AddMousePosEvent(-1000, -1000);
  }

  ImVec2 origin{0, 0};
  float width = 0;

 private:
  tex::Uploader previous_ = nullptr;
};
