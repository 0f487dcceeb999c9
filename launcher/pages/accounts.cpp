// Page 3: the signed-in Microsoft accounts with their skin heads, and the
// sign-in dialog that follows the back end's stages ("login_status" events
// and the "login_start" reply).
#include <cfloat>
#include <cmath>

#include "account_rows.h"
#include "app.h"
#include "page_parts.h"
#include "platform/ui_texts.h"
#include "uikit/clock.h"
#include "uikit/icons.h"
#include "uikit/modal.h"
#include "uikit/theme.h"
#include "uikit/toasts.h"
#include "uikit/widgets.h"

namespace {

// drawLoginModal measures this from login.time, the same base as the success animation.
constexpr double kSignedInClose = 1.6;  // seconds the success stage stays up

// Centred text, wrapped at `wrap`; outside text, so never a format string.
void centredText(ImDrawList* dl, ImFont* font, float cx, float y, ImU32 color,
                 const std::string& text, float wrap) {
  const char* b = text.c_str();
  const char* e = b + text.size();
  // With FLT_MAX as wrap the text stays on one line and its measured width is used. Otherwise w is
  // capped at wrap, so the block is centred on cx even when one word runs wider.
  const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap, b, e);
  const float w = size.x < wrap ? size.x : wrap;
  dl->AddText(font, font->FontSize, ImVec2(cx - w / 2, y), color, b, e, wrap);
}

}  // namespace

std::string shortUuid(const std::string& uuid) {
  // Exactly 8 characters are shown whole; a 32-character uuid keeps its first 8 plus the suffix.
  if (uuid.size() >= 9) return uuid.substr(0, 8) + "\xE2\x80\xA6";
  return uuid;
}

std::vector<std::string> accountTags(const AccountInfo& account, bool selected) {
  std::vector<std::string> tags;
  if (selected) tags.push_back("ACTIVE");
  // An expired account that can still refresh gets no tag. A selected, expired, non-refreshable
  // one gets both tags, ACTIVE first.
  if (account.expired && !account.can_refresh) tags.push_back("SIGN IN AGAIN");
  return tags;
}

void App::pageAccounts() {
  const float s = ui::scale;
  const ui::Palette& P = ui::palette;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float x = start.x, y = start.y;
  const float w = ImGui::GetContentRegionAvail().x;
  const float now = static_cast<float>(ui::time());

  pageHeader("Accounts", platform::kAccountsSubtitle);
  // The add button sits over the header's right end, flush with the content width w.
  ImGui::SetCursorScreenPos(ImVec2(x + w - 230 * s, y + 6 * s));
  if (ui::button("Add Microsoft account", ImVec2(230 * s, 40 * s), ui::ButtonPrimary, ui::IconPlus))
    startLogin();

  const float listTop = y + 76 * s;
  ImGui::SetCursorScreenPos(ImVec2(x, listTop));
  if (accounts.empty()) {
    const ImVec2 c(x + w / 2, listTop + 110 * s);
    // The halo radius swings between 48*s and 54*s: the sine is mapped into 0..1 and advances at 2
    // radians per second.
    const float pulse = 48 * s + 6 * s * (std::sin(2 * now) * 0.5f + 0.5f);
    dl->AddCircleFilled(c, pulse, ui::colorU32(P.accent, 0.08f), 48);
    dl->AddCircleFilled(c, 40 * s, ui::colorU32(P.panel2), 48);
    ui::icon(dl, ui::IconPerson, c, 34 * s, ui::colorU32(P.accent));
    centredText(dl, ui::fonts.title, c.x, c.y + 66 * s, ui::colorU32(P.text), "No accounts yet",
                FLT_MAX);
    centredText(dl, ui::fonts.body, c.x, c.y + 102 * s, ui::colorU32(P.textDim),
                "Your browser opens to sign in, then you're sent back here.", FLT_MAX);
    // The drawing above moves no layout cursor; this item gives the cursor move a submitted item
    // before returning.
    ImGui::Dummy(ImVec2(1, 1));
    return;
  }

  // A copy: "Remove" or "Use" may lead to a state refresh, never within this
  // loop, but the row keeps its own values either way.
  const std::vector<AccountInfo> rows = accounts;
  for (size_t i = 0; i < rows.size(); ++i) {
    const AccountInfo& account = rows[i];
    const bool selected = account.uuid == selectedAccountUuid;
    // Each row's buttons share labels, so the uuid scopes their IDs and the selection animation's
    // ID per account.
    ImGui::PushID(account.uuid.c_str());
    // e is passed both to the slide (30*s right at 0, in place at 1) and as the colour factor of
    // fill, border and name.
    const float e = ui::stagger(pageChangedAt, static_cast<int>(i));
    // sel is kept under this row's ID and moves toward 1 when selected, 0 otherwise, so the
    // highlight fades rather than switching.
    const float sel = ui::anim(ImGui::GetID("##s"), selected ? 1.0f : 0.0f, 12);
    const float top = ImGui::GetCursorScreenPos().y;
    const float rx = x + 30 * s * (1 - e);
    const ImVec2 rmin(rx, top), rmax(rx + w, top + 84 * s);
    dl->AddRectFilled(rmin, rmax, ui::colorU32(P.panel, e), 16 * s);
    // The gradient and the ring are skipped once the fade is nearly gone.
    if (sel > 0.01f)
      ui::gradientRect(dl, rmin, rmax, ui::colorU32(P.accent, 0.16f * sel * e),
                       ui::colorU32(P.accent, 0.0f), 16 * s, false);
    dl->AddRect(rmin, rmax, ui::colorU32(ui::mix(P.veil, P.accent, 0.8f * sel), e), 16 * s, 0,
                1.0f);

    const ImVec2 ac(rx + 46 * s, top + 42 * s);
    if (sel > 0.01f) dl->AddCircle(ac, 26 * s, ui::colorU32(P.accent, sel), 40, 2 * s);
    drawAvatar(dl, ac, 22 * s, account);

    dl->AddText(ui::fonts.title, ui::fonts.title->FontSize, ImVec2(rx + 84 * s, top + 14 * s),
                ui::colorU32(P.text, e), account.name.c_str(),
                account.name.c_str() + account.name.size());
    // pen moves right by each tag's width plus an 8*s gap, so the id text starts after the last
    // tag.
    float pen = rx + 84 * s;
    for (const std::string& tag : accountTags(account, selected)) {
      ui::tag(dl, ImVec2(pen, top + 48 * s), tag.c_str(), tag == "ACTIVE" ? P.accent : P.amber);
      pen += ui::tagWidth(tag.c_str()) + 8 * s;
    }
    const std::string idText = "Microsoft  \xC2\xB7  " + shortUuid(account.uuid);
    dl->AddText(ui::fonts.small, ui::fonts.small->FontSize, ImVec2(pen + 4 * s, top + 51 * s),
                ui::colorU32(P.textFaint, e), idText.c_str(), idText.c_str() + idText.size());

    // The button group spans 100 + 8 + 90 + 8 + 130 = 336*s, which leaves a 24*s margin inside the
    // row's right edge.
    ImGui::SetCursorScreenPos(ImVec2(rx + w - 360 * s, top + 22 * s));
    if (ui::button("Skin##acct_skin", ImVec2(100 * s, 40 * s), ui::ButtonSecondary, ui::IconPerson))
      openSkinDialog(account);
    ImGui::SameLine(0, 8 * s);
    if (selected) {
      // The last argument draws "In use" as a button that cannot be pressed, so the selected row
      // shows its state with no action.
      ui::button("In use", ImVec2(90 * s, 40 * s), ui::ButtonGhost, ui::IconCheck, true);
    } else if (ui::button("Use", ImVec2(90 * s, 40 * s), ui::ButtonSecondary, ui::IconCheck)) {
      selectAccount(account.uuid);
    }
    ImGui::SameLine(0, 8 * s);
    if (ui::button("Remove", ImVec2(130 * s, 40 * s), ui::ButtonDanger, ui::IconSignOut))
      removeAccount(account.uuid, account.name);

    // Rows are 84*s tall with a 12*s gap, so each starts 96*s below the previous one.
    ImGui::SetCursorScreenPos(ImVec2(x, rmax.y + 12 * s));
    ImGui::Dummy(ImVec2(1, 1));
    ImGui::PopID();
  }
}

void App::drawLoginModal() {
  const float s = ui::scale;
  const ui::Palette& P = ui::palette;
  // Nothing is drawn while beginModal reports the dialog is not to be shown.
  if (!ui::beginModal(login.modal, "##login", ImVec2(480 * s, 400 * s))) return;
  // The open state is captured before any button below can clear login.modal.open; endModal gets
  // this earlier value.
  const bool kept = login.modal.open;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 wp = ImGui::GetWindowPos();
  const float d = ImGui::GetWindowWidth();
  const float wh = ImGui::GetWindowHeight();
  const ImVec2 c(wp.x + d / 2, wp.y + 110 * s);
  const float now = static_cast<float>(ui::time());

  ImGui::SetCursorPos(ImVec2(d - 28 * s - 32 * s, 20 * s));
  if (ui::iconButton("##lclose", ui::IconClose, 32 * s)) {
    // Only stages ordered before LoginSignedIn are cancelled in the back end; after success or
    // failure the close just hides the dialog.
    if (login.stage < LoginSignedIn) cancelLogin();
    login.modal.open = false;
  }

  const char* title = "";
  std::string text;
  switch (login.stage) {
    case LoginSignedIn: {
      // m runs from 0 to 1 over the first 0.5 s after login.time (twice the elapsed time, capped
      // at 1) before easing. At 0.25 s it is 0.5.
      const float m = ui::easeOutBack(
          static_cast<float>(std::fmin(1.0, 2 * (ImGui::GetTime() - login.time))));
      dl->AddCircleFilled(c, 34 * s * m, ui::colorU32(P.green, 0.2f), 48);
      dl->AddCircle(c, 34 * s * m, ui::colorU32(P.green), 48, 2.5f * s);
      ui::icon(dl, ui::IconCheck, c, 30 * s * m, ui::colorU32(P.green));
      title = "You're signed in";
      text = login.name;
      break;
    }
    case LoginFailed:
      dl->AddCircleFilled(c, 34 * s, ui::colorU32(P.red, 0.15f), 48);
      ui::icon(dl, ui::IconWarning, c, 30 * s, ui::colorU32(P.red));
      title = "Sign-in failed";
      text = login.error;
      break;
    case LoginXbox:
      ui::spinner(dl, c, 30 * s, 4 * s, ui::colorU32(P.accent));
      ui::icon(dl, ui::IconPerson, c, 22 * s, ui::colorU32(P.text));
      title = "Signing in to Xbox Live";
      text = "Getting your Minecraft profile...";
      break;
    // Covers LoginBrowser and every stage not listed. Three dots a third of a turn apart (2.094
    // rad) orbit at a 40*s radius, turning 2.2 rad per second.
    default: {
      const ImVec4 dots[3] = {P.accent, P.accent2, P.text};
      for (int i = 0; i < 3; ++i) {
        const float angle = i * 2.094f + 2.2f * now;
        dl->AddCircleFilled(ImVec2(c.x + 40 * s * std::cos(angle), c.y + 40 * s * std::sin(angle)),
                            5 * s, ui::colorU32(dots[i], 0.9f));
      }
      dl->AddCircleFilled(c, 24 * s + 3 * s * (std::sin(3 * now) * 0.5f + 0.5f),
                          ui::colorU32(P.accent, 0.25f), 40);
      ui::icon(dl, ui::IconExternal, c, 22 * s, ui::colorU32(P.text));
      title = login.stage == LoginBrowser ? "Finish signing in in your browser"
                                          : "Opening your browser";
      text =
          "Sign in with the Microsoft account that owns Minecraft. This window updates on its "
          "own.";
      break;
    }
  }
  centredText(dl, ui::fonts.title, c.x, wp.y + 172 * s, ui::colorU32(P.text), title, FLT_MAX);
  // The body text wraps 40*s inside each side of the dialog.
  centredText(dl, ui::fonts.body, c.x, wp.y + 212 * s, ui::colorU32(P.textDim), text, d - 80 * s);

  // Two buttons fill the width less 28*s margins and a 10*s gap. At d = 480*s each is (480 - 66) /
  // 2 = 207*s.
  const float bw = (d - 56 * s - 10 * s) / 2;
  if (login.stage == LoginBrowser || login.stage == LoginFailed) {
    ImGui::SetCursorPos(ImVec2(28 * s, wh - 24 * s - 44 * s));
    if (login.stage == LoginBrowser) {
      if (ui::button("Copy link", ImVec2(bw, 44 * s), ui::ButtonSecondary, ui::IconCopy)) {
        // login.url was stored from the "browser" stage of a login_status event.
        ImGui::SetClipboardText(login.url.c_str());
        ui::pushToast(ui::ToastInfo, "Sign-in link copied");
      }
      ImGui::SameLine(0, 10 * s);
      if (ui::button("Cancel", ImVec2(bw, 44 * s), ui::ButtonGhost)) {
        cancelLogin();
        login.modal.open = false;
      }
    } else {
      if (ui::button("Close", ImVec2(bw, 44 * s), ui::ButtonGhost)) login.modal.open = false;
      ImGui::SameLine(0, 10 * s);
      if (ui::button("Try again", ImVec2(bw, 44 * s), ui::ButtonPrimary, ui::IconRefresh))
        startLogin();
    }
  }
  // The success view closes itself once kSignedInClose has passed since login.time.
  if (login.stage == LoginSignedIn && ImGui::GetTime() - login.time >= kSignedInClose)
    login.modal.open = false;
  ui::endModal(kept);
}
