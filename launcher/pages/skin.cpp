// The skin dialog: the animated figure, the arm model, upload and reset. The
// upload's file chooser runs beside the frame loop; its result is taken on a
// later frame, by the dialog session that started it.
#include <cfloat>

#include "app.h"
#include "platform/skin_chooser.h"
#include "skin_view.h"
#include "uikit/clock.h"
#include "uikit/icons.h"
#include "uikit/modal.h"
#include "uikit/theme.h"
#include "uikit/widgets.h"

// Accepts only well-formed UTF-8. The lead byte fixes the continuation count, each continuation
// must match 10xxxxxx, and the value must not be overlong, above U+10FFFF or a surrogate. The
// empty string passes.
bool validUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    size_t n = 0;
    uint32_t cp = 0, min = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3, cp = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // The last continuation byte sits at i + n and must lie inside the text; a two-byte lead as
    // the final byte fails.
    if (i + n >= text.size()) return false;  // cut short
    for (size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // min rejects overlong forms: C0 80 decodes to 0, below 0x80, and fails.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

namespace {

// Returns the last account with this uuid, or nullptr when none matches.
const AccountInfo* findAccount(const std::vector<AccountInfo>& list, const std::string& uuid) {
  const AccountInfo* found = nullptr;
  for (const AccountInfo& a : list)
    if (a.uuid == uuid) found = &a;  // the last such entry
  return found;
}

}  // namespace

void App::drawSkinModal() {
  // A finished chooser is taken first, whether or not the dialog draws.
  if (skinChooser) {
    std::string path, error;
    const platform::SkinChooser::State state = skinChooser->poll(path, error);
    // Any finished state drops the chooser, which re-enables the buttons. The result applies only
    // if the same dialog opening is still showing; otherwise it is discarded. Finished states
    // other than Failed and Chosen change nothing.
    if (state != platform::SkinChooser::State::Running) {
      skinChooser.reset();
      if (skinChooserSession == skinSession && skinModal.open) {
        if (state == platform::SkinChooser::State::Failed) {
          skinError = error;
        } else if (state == platform::SkinChooser::State::Chosen) {
          if (validUtf8(path)) {
            uploadSkin(path);
          } else {
            skinError = "The chosen file's name is not valid UTF-8, so it cannot be uploaded.";
          }
        }
      }
    }
  }

  const float s = ui::scale;
  const ui::Palette& P = ui::palette;
  if (!ui::beginModal(skinModal, "##skin", ImVec2(680 * s, 500 * s))) return;
  // The open flag as it was on entry goes to endModal, even if the close button clears
  // skinModal.open below.
  const bool kept = skinModal.open;
  const AccountInfo* found = findAccount(accounts, skinUuid);
  const bool hasAccount = found != nullptr;
  // A copy is used for this frame. With no account, the defaults give an empty name and no skin
  // URL.
  const AccountInfo account = hasAccount ? *found : AccountInfo{};

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 wp = ImGui::GetWindowPos();
  const ImVec2 ws = ImGui::GetWindowSize();
  const ImVec2 p0(wp.x + 24 * s, wp.y + 24 * s), p1(wp.x + 274 * s, wp.y + ws.y - 24 * s);
  ui::gradientRect(dl, p0, p1, ui::colorU32(ui::mix(P.panel, P.accent, 0.25f)),
                   ui::colorU32(ui::mix(P.panel, P.accent2, 0.1f)), 18 * s, true);
  dl->AddRect(p0, p1, ui::colorU32(P.text, 0.08f), 18 * s);
  const float cx = (p0.x + p1.x) / 2;
  dl->AddEllipseFilled(ImVec2(cx, p1.y - 42 * s), 56 * s, 10 * s, IM_COL32(0, 0, 0, 70));
  // Shows the figure once the texture is available, a spinner while an account's skin URL has no
  // texture yet, and "Default skin" otherwise.
  const tex::Texture* t = hasAccount ? tex::get(backend, account.skin_url, true, 0) : nullptr;
  if (t) {
    const float px = 10.5f * s;
    drawSkinBody(dl, t, ImVec2(cx - 8 * px, p1.y - 44 * s - 32 * px), px, skinModel == 1,
                 static_cast<float>(ui::time()));
  } else if (hasAccount && !account.skin_url.empty()) {
    ui::spinner(dl, ImVec2(cx, (p0.y + p1.y) / 2), 18 * s, 3 * s, ui::colorU32(P.text));
  } else {
    const char* text = "Default skin";
    const ImVec2 size = ui::fonts.small->CalcTextSizeA(ui::fonts.small->FontSize, FLT_MAX, 0, text);
    dl->AddText(ui::fonts.small, ui::fonts.small->FontSize,
                ImVec2(cx - size.x / 2, (p0.y + p1.y) / 2 - size.y / 2), ui::colorU32(P.textDim),
                text);
  }

  // Right column width: the window less its 300-pixel left offset and a 28-pixel right margin.
  const float v = ws.x - 300 * s - 28 * s;
  ImGui::SetCursorScreenPos(ImVec2(wp.x + 300 * s, wp.y + 24 * s));
  ImGui::BeginGroup();
  ImGui::PushFont(ui::fonts.title);
  ImGui::TextUnformatted("Skin");
  ImGui::PopFont();
  // Inside a group the library measures this offset from the group's left.
  ImGui::SameLine(v - 28 * s);
  if (ui::iconButton("##skin_close", ui::IconClose, 32 * s)) skinModal.open = false;
  ImGui::PushStyleColor(ImGuiCol_Text, P.textDim);
  ImGui::TextUnformatted(account.name.c_str(), account.name.c_str() + account.name.size());
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(1, 10 * s));
  ui::fieldLabel("Arm model");
  static const char* const kModels[] = {"Classic", "Slim"};
  // The control writes a local int, which is then stored; 0 is Classic, 1 is Slim.
  int model = skinModel;
  ui::segmented("##skin_model", kModels, 2, model, v);
  skinModel = model;
  ImGui::PushStyleColor(ImGuiCol_Text, P.textFaint);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + v);
  ImGui::TextUnformatted(
      "Classic arms are 4 pixels wide, slim arms 3. The model is saved when you upload.");
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(1, 10 * s));
  // Off while a request or a chooser is out: one answer per click.
  const bool off = skinBusy || !hasAccount || skinChooser != nullptr;
  if (ui::button("Upload skin...##skin_up", ImVec2(v, 48 * s), ui::ButtonPrimary, ui::IconFolder,
                 off)) {
    std::string error;
    // On failure the chooser stays null and its error shows; on success any old error clears. The
    // recorded session ties the result to this opening.
    skinChooser = platform::startSkinChooser(error);
    skinChooserSession = skinSession;
    skinError = skinChooser ? std::string() : error;
  }
  ImGui::Dummy(ImVec2(1, 2 * s));
  if (ui::button("Reset to default##skin_reset", ImVec2(v, 44 * s), ui::ButtonGhost,
                 ui::IconRefresh, off))
    resetSkin();
  ImGui::Dummy(ImVec2(1, 6 * s));
  // While a request is out, the spinner shows in place of any error.
  if (skinBusy) {
    const ImVec2 c = ImGui::GetCursorScreenPos();
    ui::spinner(dl, ImVec2(c.x + 10 * s, c.y + 10 * s), 8 * s, 2.5f * s, ui::colorU32(P.accent));
    dl->AddText(ImVec2(c.x + 28 * s, c.y), ui::colorU32(P.textDim),
                "Talking to Minecraft services...");
    ImGui::Dummy(ImVec2(v, 20 * s));
  } else if (!skinError.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, P.red);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + v);
    ImGui::TextUnformatted(skinError.c_str(), skinError.c_str() + skinError.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::EndGroup();
  ui::endModal(kept);
}
