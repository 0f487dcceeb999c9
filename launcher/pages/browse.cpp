// Page 2: Modrinth mods and resource packs, discovered and installed into an
// instance, and the instance's own content with enable switches. Replies are
// matched by the search serial and the installed key, so a late one for an
// older search, target or kind changes nothing.
#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <set>

#include "app.h"
#include "browse_rules.h"
#include "imgui_internal.h"
#include "page_parts.h"
#include "texture_cache.h"
#include "uikit/clock.h"
#include "uikit/icons.h"
#include "uikit/theme.h"
#include "uikit/toasts.h"
#include "uikit/widgets.h"

namespace {

// pageBrowse holds a new search until queryEditedAt is this far in the past.
constexpr double kSearchDebounce = 0.35;  // seconds after the last keystroke

// The clamp keeps an out-of-range value from indexing past the tables: kind 5 reads as index 1,
// sort -2 as index 0.
const char* kindText(int kind) { return kBrowseKinds[std::clamp(kind, 0, 1)]; }
const char* sortText(int sort) { return kBrowseSorts[std::clamp(sort, 0, 3)]; }

// The pointer is into list and lasts only until that vector is replaced, which is why pageBrowse
// copies the result.
const InstanceInfo* findInstance(const std::vector<InstanceInfo>& list, const std::string& id) {
  for (const InstanceInfo& in : list)
    if (in.id == id) return &in;
  return nullptr;
}

ImTextureID textureId(const tex::Texture& t) {
  // The texture's numeric id is widened to a pointer-sized integer to fit ImTextureID, which the
  // OpenGL3 renderer reads back.
  return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id));
}

void drawText(ImDrawList* dl, ImFont* font, ImVec2 pos, ImU32 color, const std::string& text,
              const ImVec4* clip = nullptr, float wrap = 0) {
  // A wrap of 0 draws without wrapping; a null clip leaves the draw list's clip rectangle in
  // force.
  dl->AddText(font, font->FontSize, pos, color, text.c_str(), text.c_str() + text.size(), wrap,
              clip);
}

}  // namespace

int fallbackArt(std::string_view name) {
  // h is cut to 8 bits at each step and the result to 0..7, so one name always picks the same art.
  uint32_t h = 37;
  for (char c : name) h = ((h ^ static_cast<uint8_t>(c)) * 179u) & 0xFFu;
  return static_cast<int>(h & 7u);
}

std::string downloadsText(uint64_t count) {
  char buffer[32];
  if (count < 1000) {
    // Counts below 1000 print exactly; above that one decimal is used: 1500 gives "1.5K", 2345678
    // gives "2.3M".
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(count));
  } else if (count < 1000000) {
    std::snprintf(buffer, sizeof buffer, "%.1fK", static_cast<double>(count) / 1000);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1fM", static_cast<double>(count) / 1000000);
  }
  return buffer;
}

std::string searchKey(int kind, int sort, const std::string& query, const std::string& gameVersion) {
  // pageBrowse compares this key with browseLastKey; a change in kind, sort, query or the target's
  // game version starts a new search.
  return std::string(kindText(kind)) + "|" + sortText(sort) + "|" + query + "|" + gameVersion;
}

void App::browseSearch(bool reset) {
  const InstanceInfo* target = findInstance(instances, browseTarget);
  // The callback keeps this serial; onSearchResults drops any reply whose serial is no longer the
  // latest.
  const int64_t serial = ++searchSerial;
  // A reset empties results first, so the offset sent below is 0. Load more keeps them, and the
  // next page is fetched from results.size().
  if (reset) {
    results.clear();
    searchTotal = 0;
  }
  searching = true;
  backend.send("content_search",
               Json{{"kind", kindText(browseKind)},
                    {"query", browseQuery},
                    {"sort", sortText(browseSort)},
                    {"game_version", target ? target->game_version : std::string()},
                    {"offset", results.size()}},
               [this, serial](bool ok, const Json& data, const std::string& error) {
                 onSearchResults(serial, ok, data, error);
               });
}

void App::onSearchResults(int64_t serial, bool ok, const Json& data, const std::string& error) {
  // A stale reply changes nothing, not even searching, which stays true for the newer search still
  // in flight.
  if (serial != searchSerial) return;
  searching = false;
  if (!ok) {
    // On failure the existing results stay, and clearing searching lets Load more reappear.
    ui::pushToast(ui::ToastError, error);
    return;
  }
  if (const Json* hits = member(data, "hits"); hits && hits->is_array()) {
    for (const Json& h : *hits) {
      SearchHit hit;
      hit.id = readString(h, "id");
      hit.title = readString(h, "title");
      hit.author = readString(h, "author");
      hit.description = readString(h, "description");
      hit.icon_url = readString(h, "icon_url");
      hit.downloads = readUint64(h, "downloads", 0);
      results.push_back(std::move(hit));
    }
  }
  // searchTotal decides whether pageBrowse shows Load more.
  searchTotal = readInt32(data, "total", 0);
}

void App::browseLoadInstalled() {
  if (browseTarget.empty()) return;
  // installedKey is set when the request goes out, so pageBrowse's check does not resend the
  // request each frame while it is pending.
  installedKey = browseTarget + "|" + kindText(browseKind);
  const std::string key = installedKey;
  backend.send("content_list", Json{{"id", browseTarget}, {"kind", kindText(browseKind)}},
               [this, key](bool ok, const Json& data, const std::string& error) {
                 onContentList(key, ok, data, error);
               });
}

void App::onContentList(const std::string& key, bool ok, const Json& data, const std::string&) {
  // A reply for an earlier target or kind is ignored.
  if (key != installedKey) return;
  installedContent.clear();
  // The list is cleared before the check, so a failed or malformed reply leaves it empty rather
  // than stale.
  if (!ok || !data.is_array()) return;
  for (const Json& e : data) {
    ContentEntry entry;
    entry.file = readString(e, "file");
    entry.title = readString(e, "title");
    entry.icon_url = readString(e, "icon_url");
    entry.project_id = readString(e, "project_id");
    entry.version = readString(e, "version");
    entry.enabled = readBool(e, "enabled", true);
    installedContent.push_back(std::move(entry));
  }
}

void App::browseInstall(const SearchHit& hit) {
  // While the id is in installing, its card shows a spinner; onContentInstalled erases it on
  // success and on failure.
  installing.insert(hit.id);
  // Plain copies are captured because hit may refer into results, which a new search can replace
  // before the reply.
  const std::string project = hit.id, title = hit.title;
  backend.send("content_install",
               Json{{"id", browseTarget}, {"kind", kindText(browseKind)}, {"project", hit.id}},
               [this, project, title](bool ok, const Json& data, const std::string& error) {
                 onContentInstalled(project, title, ok, data, error);
               });
}

void App::onContentInstalled(const std::string& project, const std::string& title, bool ok,
                             const Json& data, const std::string& error) {
  installing.erase(project);
  if (!ok) {
    ui::pushToast(ui::ToastError, error);
    return;
  }
  size_t n = 0;
  // The installed array holds the project and its dependencies: 3 entries give "+ 2 dependencies".
  // A missing array counts as 0 and gives the plain message.
  if (const Json* list = member(data, "installed"); list && list->is_array()) n = list->size();
  if (n < 2) {
    ui::pushToast(ui::ToastSuccess, "Installed " + title);
  } else {
    ui::pushToast(ui::ToastSuccess,
                  "Installed " + title + " + " + std::to_string(n - 1) + " dependencies");
  }
  // The reload makes the card show Installed through installedIds.
  browseLoadInstalled();
}

void App::browseToggle(ContentEntry& entry, bool enabled) {
  // The switch flips at once; the reply reloads the list, so the back end's state wins if the call
  // failed.
  entry.enabled = enabled;
  backend.send("content_toggle",
               Json{{"id", browseTarget},
                    {"kind", kindText(browseKind)},
                    {"file", entry.file},
                    {"enabled", enabled}},
               [this](bool ok, const Json&, const std::string& error) {
                 if (!ok) ui::pushToast(ui::ToastError, error);
                 browseLoadInstalled();
               });
}

void App::browseRemove(const ContentEntry& entry) {
  // The title is copied because entry lives in installedContent, which the reload clears.
  const std::string title = entry.title;
  backend.send("content_remove",
               Json{{"id", browseTarget}, {"kind", kindText(browseKind)}, {"file", entry.file}},
               [this, title](bool ok, const Json&, const std::string& error) {
                 if (ok) {
                   ui::pushToast(ui::ToastInfo, "Removed " + title);
                 } else {
                   ui::pushToast(ui::ToastError, error);
                 }
                 browseLoadInstalled();
               });
}

void App::pageBrowse() {
  const float s = ui::scale;
  const ui::Palette& P = ui::palette;
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // A missing or vanished target falls back to the selected instance; if that is absent too,
  // hasTarget is false below.
  if (browseTarget.empty() || !findInstance(instances, browseTarget))
    browseTarget = selectedInstanceId;
  // A copy: an editor or a refresh must not leave the page on a stale pointer.
  const InstanceInfo* found = findInstance(instances, browseTarget);
  const bool hasTarget = found != nullptr;
  const InstanceInfo target = hasTarget ? *found : InstanceInfo{};

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float K = ImGui::GetContentRegionAvail().x;
  pageHeader("Browse", "Mods and resource packs from Modrinth, installed straight into an instance.");

  // The instance picker. Names are drawn as text, never as labels: "##" in a
  // name would hide text or change the item's ID.
  {
    ImGui::SetCursorScreenPos(ImVec2(origin.x + K - 260 * s, origin.y + 6 * s));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12 * s, 10 * s));
    ImGui::SetNextItemWidth(260 * s);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float frameH = ImGui::GetFrameHeight();
    const std::string preview =
        hasTarget ? target.name + "  (" + target.game_version + ")" : "Pick an instance";
    // The combo gets an empty preview; the name is drawn over it by hand.
    const bool open = ImGui::BeginCombo("##br_inst", "", 0);
    // The clip ends one frame height short of the right edge, keeping the text off the combo's
    // arrow square.
    const ImVec4 clip(at.x, at.y, at.x + 260 * s - frameH, at.y + frameH);
    drawText(dl, ImGui::GetFont(), ImVec2(at.x + 12 * s, at.y + 10 * s),
             ui::colorU32(hasTarget ? P.text : P.textDim), preview, &clip);
    if (open) {
      ImDrawList* pl = ImGui::GetWindowDrawList();
      for (const InstanceInfo& in : instances) {
        ImGui::PushID(in.id.c_str());
        const ImVec2 p = ImGui::GetCursorScreenPos();
        // The label is ID-only, and the PushID above makes each instance's ID unique; the visible
        // text is drawn at p afterwards.
        if (ImGui::Selectable("##pick", in.id == browseTarget, 0,
                              ImVec2(0, ImGui::GetTextLineHeight())))
          browseTarget = in.id;
        const std::string label = in.name + "  (" + in.game_version +
                                  (in.loader == "fabric" ? ", Fabric)" : ")");
        drawText(pl, ImGui::GetFont(), p, ui::colorU32(P.text), label);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::PopStyleVar();
  }

  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + 76 * s));
  if (instances.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, P.textDim);
    ImGui::TextUnformatted("Create an instance first, then come back to add mods and packs.");
    ImGui::PopStyleColor();
    if (ui::button("Create instance##br_create", ImVec2(180 * s, 42 * s), ui::ButtonPrimary,
                   ui::IconPlus))
      openEditor(nullptr);
    return;
  }

  static const char* const kKindLabels[] = {"Mods", "Resource packs"};
  static const char* const kViewLabels[] = {"Discover", "Installed"};
  static const char* const kSortLabels[] = {"Relevance", "Downloads", "Newest", "Updated"};
  int kind = browseKind, view = browseView;
  ui::segmented("##br_kind", kKindLabels, 2, kind, 300 * s);
  browseKind = kind;
  ImGui::SameLine(0, 10 * s);
  ui::segmented("##br_view", kViewLabels, 2, view, 220 * s);
  browseView = view;
  if (browseView == 0) {
    ImGui::SameLine(0, 10 * s);
    // The field gets what remains after 300 + 220 + 150 and three 10*s gaps, 700*s in all, with
    // 10*s spare and a 160*s floor.
    if (searchField("##br_q", browseQuery, "      Search Modrinth", std::max(K - 710 * s, 160 * s), 19))
      queryEditedAt = ImGui::GetTime();
    ImGui::SameLine(0, 10 * s);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12 * s, 10 * s));
    ImGui::SetNextItemWidth(150 * s);
    if (ImGui::BeginCombo("##br_sort", kSortLabels[std::clamp(browseSort, 0, 3)])) {
      for (int i = 0; i < 4; ++i)
        if (ImGui::Selectable(kSortLabels[i], i == browseSort)) browseSort = i;
      ImGui::EndCombo();
    }
    ImGui::PopStyleVar();
  }
  ImGui::Dummy(ImVec2(1, 6 * s));

  // Built the same way as in browseLoadInstalled, so a change of target or kind sends exactly one
  // list request.
  if (browseTarget + "|" + kindText(browseKind) != installedKey) browseLoadInstalled();

  // The same flag disables every Install button below.
  const bool banner = needsFabric(browseKind, target.loader);
  if (banner) {
    const ImVec2 b = ImGui::GetCursorScreenPos();
    const ImVec2 be(b.x + K, b.y + 64 * s);
    dl->AddRectFilled(b, be, ui::colorU32(P.amber, 0.12f), 14 * s);
    dl->AddRect(b, be, ui::colorU32(P.amber, 0.35f), 14 * s, 0, 1.0f);
    ui::icon(dl, ui::IconWarning, ImVec2(b.x + 30 * s, b.y + 32 * s), 18 * s, ui::colorU32(P.amber));
    drawText(dl, ui::fonts.semibold, ImVec2(b.x + 54 * s, b.y + 12 * s), ui::colorU32(P.text),
             "Mods need Fabric");
    drawText(dl, ui::fonts.small, ImVec2(b.x + 54 * s, b.y + 36 * s), ui::colorU32(P.textDim),
             target.name + " is a vanilla instance. Switch it to Fabric to add mods.");
    ImGui::SetCursorScreenPos(ImVec2(be.x - 160 * s, b.y + 12 * s));
    if (ui::button("Edit instance##br_fab", ImVec2(146 * s, 40 * s), ui::ButtonSecondary,
                   ui::IconPencil) &&
        hasTarget)
      openEditor(found);
    ImGui::SetCursorScreenPos(ImVec2(b.x, be.y + 12 * s));
    ImGui::Dummy(ImVec2(1, 1));
  }

  if (browseView == 1) {
    if (installedContent.empty()) {
      ImGui::Dummy(ImVec2(1, 30 * s));
      ImGui::PushStyleColor(ImGuiCol_Text, P.textDim);
      ImGui::TextUnformatted(browseKind == 1 ? "No resource packs in this instance yet."
                                             : "No mods in this instance yet.");
      ImGui::PopStyleColor();
      return;
    }
    // Toggling or removing never changes the list within this loop: replies
    // arrive at the next frame's drain.
    for (size_t i = 0; i < installedContent.size(); ++i) {
      ContentEntry& entry = installedContent[i];
      ImGui::PushID(entry.file.c_str());
      const float e = ui::stagger(pageChangedAt, static_cast<int>(i));
      const ImVec2 c = ImGui::GetCursorScreenPos();
      const ImVec2 r(c.x + 20 * s * (1 - e), c.y);
      const ImVec2 re(r.x + K, r.y + 64 * s);
      // Disabled entries get half the panel opacity and 0.45 text opacity.
      const float on = entry.enabled ? 1.0f : 0.5f;
      const float tf = entry.enabled ? 1.0f : 0.45f;
      dl->AddRectFilled(r, re, ui::colorU32(P.panel, on * e), 14 * s);
      dl->AddRect(r, re, ui::colorU32(P.veil, e), 14 * s, 0, 1.0f);
      const ImVec2 i0(r.x + 12 * s, r.y + 12 * s), i1(r.x + 52 * s, r.y + 52 * s);
      // The fallback art is drawn while no texture is returned, picked from the file name.
      if (const tex::Texture* t = tex::get(backend, entry.icon_url, false, 128)) {
        dl->AddImageRounded(textureId(*t), i0, i1, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
                            10 * s);
      } else {
        ui::instanceArt(dl, i0, i1, fallbackArt(entry.file), 10 * s, 0);
      }
      drawText(dl, ui::fonts.semibold, ImVec2(r.x + 66 * s, r.y + 12 * s),
               ui::colorU32(P.text, tf), entry.title);
      const std::string sub =
          entry.version.empty() ? entry.file : entry.version + "  \xC2\xB7  " + entry.file;
      // The clip stops 140*s short of the right edge, leaving room for the switch and the remove
      // button.
      const ImVec4 clip(r.x, r.y, re.x - 140 * s, re.y);
      drawText(dl, ui::fonts.small, ImVec2(r.x + 66 * s, r.y + 36 * s),
               ui::colorU32(P.textFaint, tf), sub, &clip);
      ImGui::SetCursorScreenPos(ImVec2(r.x + K - 120 * s, r.y + 20 * s));
      bool enabled = entry.enabled;
      // The switch edits a local copy; browseToggle writes it to entry and sends it.
      if (ui::toggle("##br_en", enabled)) browseToggle(entry, enabled);
      ui::tooltip(entry.enabled ? "Enabled" : "Disabled");
      ImGui::SetCursorScreenPos(ImVec2(r.x + K - 56 * s, r.y + 14 * s));
      if (ui::iconButton("##br_rm", ui::IconTrash, 36 * s, "Remove", true)) browseRemove(entry);
      ImGui::SetCursorScreenPos(ImVec2(c.x, re.y + 10 * s));
      ImGui::Dummy(ImVec2(1, 1));
      ImGui::PopID();
    }
    return;
  }

  // Discover.
  const std::string key =
      searchKey(browseKind, browseSort, browseQuery, hasTarget ? target.game_version : "");
  // A changed key searches at once unless a query edit is pending. Typed at t = 10.0 s, the search
  // starts on the first frame after 10.35 s. Kind or sort changes with queryEditedAt at -1 search
  // right away.
  if (key != browseLastKey &&
      (queryEditedAt < 0 || ImGui::GetTime() - queryEditedAt > kSearchDebounce)) {
    browseLastKey = key;
    // Resetting to -1 keeps later kind or sort changes from being held by an old edit.
    queryEditedAt = -1;
    browseSearch(true);
  }

  // Entries without a project id cannot match a card, so they are left out.
  std::set<std::string> installedIds;
  for (const ContentEntry& entry : installedContent)
    if (!entry.project_id.empty()) installedIds.insert(entry.project_id);

  const float t = static_cast<float>(ui::time());
  if (results.empty()) {
    ImGui::Dummy(ImVec2(1, 10 * s));
    if (searching) {
      // Placeholders fill three rows of the same column count. Each card pulses with a phase 0.5
      // behind the previous one.
      const int c = std::max(1, static_cast<int>(K / (420 * s)));
      const float w = (K - (c - 1) * 14 * s) / c;
      const ImVec2 at = ImGui::GetCursorScreenPos();
      for (int i = 0; i < 3 * c; ++i) {
        const float p = 0.5f + 0.3f * (0.5f + 0.5f * std::sin(4 * t - 0.5f * i));
        const ImVec2 m(at.x + (w + 14 * s) * (i % c), at.y + 132 * s * (i / c));
        dl->AddRectFilled(m, ImVec2(m.x + w, m.y + 118 * s), ui::colorU32(P.panel, p), 16 * s);
        dl->AddRectFilled(ImVec2(m.x + 16 * s, m.y + 16 * s), ImVec2(m.x + 80 * s, m.y + 80 * s),
                          ui::colorU32(P.line, p), 14 * s);
        dl->AddRectFilled(ImVec2(m.x + 96 * s, m.y + 22 * s), ImVec2(m.x + 0.6f * w, m.y + 36 * s),
                          ui::colorU32(P.line, p), 6 * s);
      }
    } else {
      ImGui::PushStyleColor(ImGuiCol_Text, P.textDim);
      ImGui::TextUnformatted("Nothing found. Try a different search.");
      ImGui::PopStyleColor();
    }
    return;
  }

  // Columns fit at least 420*s each, counting one 14*s gap. At K = 1246*s: 1260 / 420 gives 3
  // columns of (1246 - 28) / 3 = 406*s.
  const int cols = std::max(1, static_cast<int>((K + 14 * s) / (420 * s)));
  const float w = (K - (cols - 1) * 14 * s) / cols;
  const float h = 118 * s;
  // Install may be clicked below; the list itself only changes at a reply.
  for (size_t x = 0; x < results.size(); ++x) {
    const SearchHit& hit = results[x];
    // Every card but the first of a row continues the current line.
    if (x % cols != 0) ImGui::SameLine(0, 14 * s);
    ImGui::PushID(hit.id.c_str());
    // The index wraps at 24, so cards deep in a long list appear no later than the 24th.
    const float e = ui::stagger(pageChangedAt, static_cast<int>(x % 24));
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Overlap is allowed so the Install button drawn over this card's invisible button can still
    // take the click.
    ImGui::SetNextItemAllowOverlap();
    ImGui::InvisibleButton("##br_card", ImVec2(w, h));
    // The hover lift is kept while another item, such as the pressed Install button, is active.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const float hv = ui::anim(ImGui::GetID("##br_hv"), hovered ? 1.0f : 0.0f, 14);
    // The card slides up 16*s as e reaches 1 and rises a further 3*s when fully hovered.
    const float dy = 16 * s * (1 - e) - 3 * s * hv;
    const ImVec2 m(pos.x, pos.y + dy), M(pos.x + w, pos.y + h + dy);
    ui::softShadow(dl, m, M, 16 * s, (8 + 10 * hv) * s,
                   IM_COL32(0, 0, 0, static_cast<int>((60 + 70 * hv) * e)));
    dl->AddRectFilled(m, M, ui::colorU32(ui::mix(P.panel, P.panel2, hv), e), 16 * s);
    dl->AddRect(m, M, ui::colorU32(ui::mix(P.veil, P.accent, 0.4f * hv), e), 16 * s, 0, 1.0f);
    const ImVec2 i0(m.x + 16 * s, m.y + 16 * s), i1(m.x + 82 * s, m.y + 82 * s);
    if (const tex::Texture* tx = tex::get(backend, hit.icon_url, false, 128)) {
      dl->AddImageRounded(textureId(*tx), i0, i1, ImVec2(0, 0), ImVec2(1, 1),
                          ui::colorU32(ImVec4(1, 1, 1, 1), e), 14 * s);
    } else {
      ui::instanceArt(dl, i0, i1, fallbackArt(hit.id), 14 * s, 0);
    }
    const ImVec4 clip(m.x + 98 * s, m.y, M.x - 130 * s, M.y);
    drawText(dl, ui::fonts.semibold, ImVec2(m.x + 98 * s, m.y + 14 * s), ui::colorU32(P.text, e),
             hit.title, &clip);
    drawText(dl, ui::fonts.small, ImVec2(m.x + 98 * s, m.y + 36 * s),
             ui::colorU32(P.textFaint, e), "by " + hit.author, &clip);
    drawText(dl, ui::fonts.small, ImVec2(m.x + 98 * s, m.y + 58 * s),
             ui::colorU32(P.textDim, e), hit.description, &clip, clip.z - clip.x);
    ui::icon(dl, ui::IconExternal, ImVec2(M.x - 112 * s, M.y - 22 * s), 12 * s,
             ui::colorU32(P.textFaint, e));
    drawText(dl, ui::fonts.small, ImVec2(M.x - 100 * s, M.y - 30 * s),
             ui::colorU32(P.textFaint, e), downloadsText(hit.downloads));

    ImGui::SetCursorScreenPos(ImVec2(M.x - 122 * s, m.y + 16 * s));
    // A running install shows the spinner before an installed project shows Installed; only
    // otherwise is Install offered.
    if (installing.count(hit.id)) {
      const ImVec2 a = ImGui::GetCursorScreenPos();
      dl->AddRectFilled(a, ImVec2(a.x + 106 * s, a.y + 38 * s), ui::colorU32(P.accent, 0.2f),
                        10 * s);
      ui::spinner(dl, ImVec2(a.x + 22 * s, a.y + 19 * s), 7 * s, 2.2f * s, ui::colorU32(P.accent));
      drawText(dl, ui::fonts.small,
               ImVec2(a.x + 36 * s, a.y + 19 * s - ui::fonts.small->FontSize / 2),
               ui::colorU32(P.text), "Installing");
    } else if (installedIds.count(hit.id)) {
      ui::button("Installed##br_done", ImVec2(106 * s, 38 * s), ui::ButtonGhost, ui::IconCheck,
                 true);
    } else if (ui::button("Install##br_go", ImVec2(106 * s, 38 * s), ui::ButtonPrimary,
                          ui::IconPlus, banner)) {
      // browseInstall gets a copy, not an element of results.
      const SearchHit copy = hit;
      browseInstall(copy);
    }
    // The cursor returns to the card's corner and a card-sized Dummy is placed, so the layout
    // advances by the card whatever the buttons did.
    ImGui::SetCursorScreenPos(pos);
    ImGui::Dummy(ImVec2(w, h));
    ImGui::PopID();
    // A short spacer follows the last card of each row and of the list.
    if ((x + 1) % cols == 0 || x + 1 == results.size()) ImGui::Dummy(ImVec2(1, 2 * s));
  }

  // Load more appears while fewer results are held than the reported total; a negative total
  // counts as 0.
  if (results.size() < static_cast<size_t>(std::max(0, searchTotal))) {
    ImGui::Dummy(ImVec2(1, 6 * s));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(at.x + (K - 180 * s) / 2, at.y));
    if (searching) {
      const ImVec2 c = ImGui::GetCursorScreenPos();
      ui::spinner(dl, ImVec2(c.x + 90 * s, c.y + 20 * s), 10 * s, 2.5f * s,
                  ui::colorU32(P.accent));
      ImGui::Dummy(ImVec2(180 * s, 40 * s));
    } else if (ui::button("Load more##br_more", ImVec2(180 * s, 42 * s), ui::ButtonSecondary,
                          ui::IconRefresh)) {
      // Without a reset, the next page is requested from results.size() and appended.
      browseSearch(false);
    }
  }
  ImGui::Dummy(ImVec2(1, 20 * s));
}
