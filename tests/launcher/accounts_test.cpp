// The Accounts page's rows and the sign-in dialog's stages over events and
// replies, clicked by layout in a headless frame.
#include <gtest/gtest.h>

#include "imgui_internal.h"
#include "pages/account_rows.h"
#include "page_harness.h"

namespace {

Json account(const std::string& uuid, const std::string& name) {
  return {{"uuid", uuid}, {"name", name}, {"skin_url", nullptr}, {"skin_variant", "classic"},
          {"expired", false}, {"can_refresh", true}};
}

// Strings of up to eight characters come back unchanged. From nine characters on, only the first
// eight are kept and the same three-byte suffix is added, so a 32-character UUID shows as its
// first 8 characters plus that suffix.
TEST(AccountRows, UuidIsShortenedFromNineCharacters) {
  struct Row {
    const char* name;
    std::string uuid, shown;
  } rows[] = {
      {"empty", "", ""},
      {"eight", "12345678", "12345678"},
      {"nine", "123456789", "12345678\xE2\x80\xA6"},
      {"thirty-two", "0123456789abcdef0123456789abcdef", "01234567\xE2\x80\xA6"},
  };
  for (const Row& row : rows) EXPECT_EQ(shortUuid(row.uuid), row.shown) << row.name;
}

// "ACTIVE" depends on selection alone. "SIGN IN AGAIN" appears only when the account is expired
// and cannot refresh, and it is listed after "ACTIVE" when both apply.
TEST(AccountRows, TagsFollowSelectionAndRefresh) {
  struct Row {
    const char* name;
    bool selected, expired, canRefresh;
    std::vector<std::string> tags;
  } rows[] = {
      {"plain", false, false, false, {}},
      {"selected", true, false, true, {"ACTIVE"}},
      {"expired, refreshable", false, true, true, {}},
      {"expired, not refreshable", false, true, false, {"SIGN IN AGAIN"}},
      {"selected and not refreshable", true, true, false, {"ACTIVE", "SIGN IN AGAIN"}},
  };
  for (const Row& row : rows) {
    AccountInfo a;
    a.expired = row.expired;
    a.can_refresh = row.canRefresh;
    EXPECT_EQ(accountTags(a, row.selected), row.tags) << row.name;
  }
}

// Finds the page's widgets by repeating its layout arithmetic, so a change to padding, row height
// or button width on the page must be mirrored here.
class AccountsPage : public PageTest {
 protected:
  void page() { app().pageAccounts(); }
  // Twenty frames at 0.1 s each give two seconds of library clock before clicks are aimed or
  // stages checked.
  void settle() {
    for (int i = 0; i < 20; ++i) pageFrame([&] { page(); }, 0.1f);
  }
  // Row i's top, rows being 84 high, 12 apart plus the closing 1-pixel item.
  float rowTop(int i) const {
    // Example: with an item spacing of 4, row 1 starts at origin.y + 76 + 101. A click at
    // rowTop(i) + 42 lands halfway down the 84-high row.
    return origin.y + 76 + i * (84 + 12 + 1 + ImGui::GetStyle().ItemSpacing.y);
  }
  // Two equal buttons share the dialog width minus 28 pixels of margin on each side and a 10-pixel
  // gap. Example: a 400-wide dialog gives bw = 167, so button 1's centre is at Pos.x + 288.5, 46
  // pixels above the bottom edge.
  ImVec2 loginButton(int index) const {
    // ImGui returns null when no window of this name exists, so the sign-in must already have been
    // drawn.
    ImGuiWindow* w = ImGui::FindWindowByName("##login");
    const float bw = (w->Size.x - 56 - 10) / 2;
    return ImVec2(w->Pos.x + 28 + index * (bw + 10) + bw / 2, w->Pos.y + w->Size.y - 24 - 22);
  }
  ImVec2 loginClose() const {
    ImGuiWindow* w = ImGui::FindWindowByName("##login");
    return ImVec2(w->Pos.x + w->Size.x - 60 + 16, w->Pos.y + 20 + 16);
  }
  void click(ImVec2 p) { clickAt(p, [&] { page(); }); }
};

// "Use" on the second row changes the App's selection at once, and a single select_account command
// carries the new UUID.
TEST_F(AccountsPage, UseSelectsAtOnce) {
  Json s = state(Json::array(), {account("aaaa", "Alex"), account("bbbb", "Steve")},
                 {{"selected_account", "aaaa"}});
  start(s);
  settle();
  ASSERT_EQ(app().selectedAccountUuid, "aaaa");
  // 207 pixels left of the content's right edge is the "Use" button of row 1.
  click(ImVec2(origin.x + width - 207, rowTop(1) + 42));
  EXPECT_EQ(app().selectedAccountUuid, "bbbb");
  EXPECT_EQ(fake_core::only("select_account").text, R"({"cmd":"select_account","uuid":"bbbb"})");
}

TEST_F(AccountsPage, RemoveNamesTheAccount) {
  start(state(Json::array(), {account("aaaa", "Alex")}));
  settle();
  // 89 pixels from the right edge is the remove control, to the right of "Use".
  click(ImVec2(origin.x + width - 89, rowTop(0) + 42));
  const fake_core::Sent sent = fake_core::only("remove_account");
  EXPECT_EQ(sent.text, R"({"cmd":"remove_account","uuid":"aaaa"})");
  // The toast naming the account appears only after the OK reply, on the next frame.
  fake_core::replyOk(sent.id, nullptr);
  pageFrame([&] { page(); });
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"info: Removed Alex"});
}

// Finishing the frames without a crash is the whole check. The name mixes printf specifiers with
// ImGui ID separators.
TEST_F(AccountsPage, NamesWithHashesAndPercentDrawAsTyped) {
  // A name is drawn as text, never as a format string or an ID.
  start(state(Json::array(), {account("aaaa", "%s%n##x###y")}));
  settle();
  SUCCEED();
}

// The header's add button sends login_start once and opens the dialog at the idle stage.
TEST_F(AccountsPage, AddStartsTheSignIn) {
  start(state());
  settle();
  click(ImVec2(origin.x + width - 115, origin.y + 26));
  EXPECT_EQ(fake_core::count("login_start"), 1u);
  EXPECT_TRUE(app().login.modal.open);
  EXPECT_EQ(app().login.stage, LoginIdle);
}

// Stages advance only on login_status events. At the browser stage, the left button puts the
// event's URL on the clipboard.
TEST_F(AccountsPage, SignInFollowsEventsAndCopiesTheLink) {
  start(state());
  app().startLogin();
  settle();
  EXPECT_EQ(app().login.stage, LoginIdle);
  fake_core::queue({{"type", "login_status"}, {"stage", "browser"}, {"url", "https://login/x"}});
  settle();
  EXPECT_EQ(app().login.stage, LoginBrowser);
  click(loginButton(0));
  EXPECT_STREQ(ImGui::GetClipboardText(), "https://login/x");
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"info: Sign-in link copied"});
  fake_core::queue({{"type", "login_status"}, {"stage", "xbox"}});
  settle();
  EXPECT_EQ(app().login.stage, LoginXbox);
}

// Cancel closes the dialog and sends login_cancel. The later error reply to the original
// login_start is swallowed: no toast, and the stage stays put.
TEST_F(AccountsPage, CancelSendsLoginCancelAndIgnoresTheCancelledReply) {
  start(state());
  app().startLogin();
  fake_core::queue({{"type", "login_status"}, {"stage", "browser"}, {"url", "u"}});
  settle();
  click(loginButton(1));
  EXPECT_EQ(fake_core::count("login_cancel"), 1u);
  EXPECT_FALSE(app().login.modal.open);
  fake_core::replyError(fake_core::only("login_start").id, "Sign-in cancelled");
  settle();
  EXPECT_EQ(app().login.stage, LoginBrowser);
  EXPECT_TRUE(toastTexts().empty());
}

// Closing sends login_cancel from idle, browser and xbox but not after failure, and the dialog
// closes in every case.
TEST_F(AccountsPage, CloseCancelsOnlyBeforeSuccess) {
  struct Row {
    const char* name;
    int stage;
    size_t cancels;
  } rows[] = {
      {"idle", LoginIdle, 1}, {"browser", LoginBrowser, 1}, {"xbox", LoginXbox, 1},
      {"failed", LoginFailed, 0},
  };
  for (const Row& row : rows) {
    fake_core::reset();
    fake_core::setStarted(true);
    app().startLogin();
    app().login.stage = row.stage;
    settle();
    click(loginClose());
    EXPECT_EQ(fake_core::count("login_cancel"), row.cancels) << row.name;
    EXPECT_FALSE(app().login.modal.open) << row.name;
  }
}

// The right button after a failure sends a second login_start and returns to idle with the dialog
// still open.
TEST_F(AccountsPage, FailureOffersTryAgainFromTheStart) {
  start(state());
  app().startLogin();
  fake_core::replyError(fake_core::only("login_start").id, "Xbox Live refused the account");
  settle();
  EXPECT_EQ(app().login.stage, LoginFailed);
  EXPECT_EQ(app().login.error, "Xbox Live refused the account");
  click(loginButton(1));
  EXPECT_EQ(fake_core::count("login_start"), 2u);
  EXPECT_EQ(app().login.stage, LoginIdle);
  EXPECT_TRUE(app().login.modal.open);
}

// The dialog is still open at each frame up to 1.5 s after login.time and has closed by 1.7 s,
// without sending login_cancel.
TEST_F(AccountsPage, SuccessClosesAfterOnePointSixSeconds) {
  start(state());
  app().startLogin();
  fake_core::replyOk(fake_core::only("login_start").id, {{"name", "Alex"}, {"uuid", "aaaa"}});
  pageFrame([&] { page(); }, 0.1f);
  ASSERT_EQ(app().login.stage, LoginSignedIn);
  const double success = app().login.time;
  while (ImGui::GetTime() - success < 1.5) {
    pageFrame([&] { page(); }, 0.1f);
    ASSERT_TRUE(app().login.modal.open);
  }
  while (ImGui::GetTime() - success < 1.7) pageFrame([&] { page(); }, 0.1f);
  EXPECT_FALSE(app().login.modal.open);
  EXPECT_EQ(fake_core::count("login_cancel"), 0u);
}

}  // namespace
