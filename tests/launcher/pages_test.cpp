// The shell and the pages drawn headless on the fake back end, ImGui's
// assertions throwing: each page over a few frames in each of its states,
// the state rules behind the controls, and the pure helpers as tables.
#include <cmath>
#include <functional>
#include <optional>

#include "app_harness.h"
#include "pages/page_parts.h"
#include "uikit/clock.h"
#include "uikit/probe.h"
#include "uikit/theme.h"
#include "uikit/widgets.h"

namespace {

// --- pure helpers ------------------------------------------------------------

TEST(PageHelpers, RelativeTime) {
  // A fixed now keeps the rows independent of the real clock; each stamp is given as an offset
  // back from it.
  const int64_t now = 1'700'000'000;
  struct Row {
    const char* name;
    int64_t t;
    const char* text;
  } rows[] = {
      {"never", 0, "Never played"},
      {"negative stamp", -5, "Never played"},
      {"in the future", now + 100, "Just now"},
      {"59 s", now - 59, "Just now"},
      {"90 s", now - 90, "1 min ago"},
      {"59 min", now - 3599, "59 min ago"},
      {"1 h", now - 3600, "1 h ago"},
      {"25 h", now - 25 * 3600, "Yesterday"},
      {"48 h", now - 48 * 3600, "2 days ago"},
  };
  // The rows pin the boundaries: a zero or negative stamp reads as never played, and a future
  // stamp as just now. 90 s rounds down to 1 min, 3599 s to 59 min, 25 h is Yesterday and 48 h is
  // 2 days.
  for (const Row& r : rows) EXPECT_EQ(relativeTime(r.t, now), r.text) << r.name;
}

TEST(PageHelpers, PlaytimeText) {
  struct Row {
    const char* name;
    uint64_t n;
    const char* text;
  } rows[] = {
      {"none", 0, "No playtime yet"},           {"one second", 1, "Under a minute"},
      {"59 s", 59, "Under a minute"},           {"one minute", 60, "1m"},
      {"59 min", 3599, "59m"},                  {"one hour", 3600, "1h 0m"},
      {"hours and minutes", 3 * 3600 + 7 * 60 + 5, "3h 7m"},
  };
  // 3·3600 + 7·60 + 5 = 11225 s: the leftover 5 seconds are dropped, giving 3h 7m. A whole hour
  // still prints its 0m.
  for (const Row& r : rows) EXPECT_EQ(playtimeText(r.n), r.text) << r.name;
}

TEST(PageHelpers, LoaderLabel) {
  struct Row {
    const char* name;
    const char* loader;
    const char* version;
    const char* text;
  } rows[] = {
      {"vanilla", "vanilla", "", "Vanilla"},
      {"fabric with version", "fabric", "0.15.11", "Fabric 0.15.11"},
      {"fabric latest", "fabric", "", "Fabric"},
      {"unknown loader", "quilt", "1", "Vanilla"},
  };
  for (const Row& r : rows) {
    InstanceInfo in;
    in.loader = r.loader;
    in.loader_version = r.version;
    // An unrecognised loader such as quilt falls back to Vanilla, and an empty loader version
    // prints the loader's name alone.
    EXPECT_EQ(loaderLabel(in), r.text) << r.name;
  }
}

TEST(PageHelpers, EasingCurves) {
  struct Row {
    const char* name;
    float (*curve)(float);
    float t, value;
  } rows[] = {
      {"in-out start", easeInOutCubic, 0, 0},
      {"in-out quarter", easeInOutCubic, 0.25f, 0.0625f},
      {"in-out half", easeInOutCubic, 0.5f, 0.5f},
      {"in-out three quarters", easeInOutCubic, 0.75f, 0.9375f},
      {"in-out clamped above", easeInOutCubic, 2, 1},
      {"in-out clamped below", easeInOutCubic, -1, 0},
      {"back start", easeOutBack, 0, 0},
      {"back overshoots", easeOutBack, 0.7f, 1 + 2.70158f * -0.027f + 1.70158f * 0.09f},
      {"back end", easeOutBack, 1, 1},
  };
  // The in-out curve is 4t³ below one half, so 0.25 gives 0.0625, and it is mirrored above, so
  // 0.75 gives 0.9375. The back-out row is written as 1 + 2.70158·(t−1)³ + 1.70158·(t−1)² with t−1
  // = −0.3, which is about 1.0802: past 1 before settling.
  for (const Row& r : rows) EXPECT_NEAR(r.curve(r.t), r.value, 1e-5f) << r.name;
}

class PageLayout : public ::testing::Test {
 protected:
  uitest::Headless headless;
};

TEST_F(PageLayout, SpacedTextWidthCountsEverySpacing) {
  ImFont* font = ui::fonts.small;
  const float a = font->GetCharAdvance('A');
  struct Row {
    const char* name;
    const char* text;
    float spacing, width;
  } rows[] = {
      {"empty", "", 3, 0},
      {"one letter", "A", 3, a + 3},
      {"three letters", "AAA", 2, 3 * (a + 2)},
      {"no spacing", "AA", 0, 2 * a},
      {"two-byte character counts once", "\xC2\xB7", 1, font->GetCharAdvance(0xB7) + 1},
  };
  // Spacing is added after every character, including the last, so three A with spacing 2 give
  // 3·(a+2). The two-byte row checks that a UTF-8 sequence gets one advance and one spacing, not
  // two.
  for (const Row& r : rows) EXPECT_FLOAT_EQ(spacedTextWidth(font, r.text, r.spacing), r.width) << r.name;
}

TEST_F(PageLayout, DockRestsAndMagnifies) {
  const float ones[kDockItems] = {1, 1, 1, 1, 1, 1, 1};
  // Seven items of 48, five gaps of 10, the 22 separator slot and 12 padding on each side: 336 +
  // 50 + 22 + 24 = 432.
  EXPECT_FLOAT_EQ(dockWidth(ones), 7 * 48 + 5 * 10 + 22 + 2 * 12);
  // Resting centres: item 0 half an item in from the padding; the account
  // item after the separator slot.
  const float left = (1280 - (7 * 48 + 5 * 10 + 22 + 24)) / 2.0f;
  // With a 1280 display, left = (1280 − 432)/2 = 424, so item 0 rests at 424 + 12 + 24 = 460.
  EXPECT_FLOAT_EQ(dockRestingCentre(0, 0, 1280), left + 12 + 24);
  // Each earlier item adds 48 + 10 = 58, and the separator slot adds 12 more than a gap: 424 + 12
  // + 348 + 12 + 24 = 820.
  EXPECT_FLOAT_EQ(dockRestingCentre(6, 0, 1280), left + 12 + 6 * 58 + 12 + 24);
  struct Row {
    const char* name;
    bool near;
    float mouse, centre, scale;
  } rows[] = {
      {"far away", false, 100, 100, 1},
      {"right over it", true, 100, 100, 1.42f},
      {"85 away", true, 185, 100, 1 + 0.42f * std::exp(-1.0f)},
      {"far along the dock", true, 1000, 100, 1},
  };
  // The scale peaks at 1.42 under the mouse and falls with distance, to 1 + 0.42/e ≈ 1.155 at 85
  // away. It is back to 1 far along the dock, and to exactly 1 when the mouse is not near it.
  for (const Row& r : rows)
    EXPECT_NEAR(dockTargetScale(r.near, r.mouse, r.centre), r.scale, 1e-4f) << r.name;
}

TEST_F(PageLayout, GridColumnsAndCardSizes) {
  struct Row {
    const char* name;
    float width;
    int columns;
    float cardWidth;
  } rows[] = {
      {"narrower than one card", 150, 1, 150},
      {"exactly one card", 220, 1, 220},
      {"just short of two", 457, 1, 457},
      {"two cards", 458, 2, 220},
      {"wide", 1116, 4, (1116 - 3 * 18) / 4.0f},
  };
  // A second column needs 2·220 + 18 = 458, so 457 keeps one card stretched to the full width.
  // 1116 fits four cards (934 wide, while five would need 1172), and they share what the three
  // gutters leave: (1116 − 54)/4 = 265.5.
  for (const Row& r : rows) {
    GridLayout g = gridLayout(r.width);
    EXPECT_EQ(g.columns, r.columns) << r.name;
    EXPECT_FLOAT_EQ(g.cardWidth, r.cardWidth) << r.name;
    // Height follows width: a 220 card is 84 + 136.4 = 220.4 tall.
    EXPECT_FLOAT_EQ(g.cardHeight, 84 + 0.62f * r.cardWidth) << r.name;
  }
}

TEST_F(PageLayout, SizeFieldTakesDigitsOnly) {
  std::string text;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    ui::textField("##w", text, "Width", 90, ImGuiInputTextFlags_CallbackCharFilter);
  };
  ImGuiIO& io = ImGui::GetIO();
  headless.frame(draw);
  // The field's top-left is at (100, 100), so (130, 110) lies inside it. Move, press and release
  // each take a frame so the field takes keyboard focus.
  io.AddMousePosEvent(130, 110);
  headless.frame(draw);
  io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
  headless.frame(draw);
  io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
  headless.frame(draw);
  // The library's decimal filter would keep "-", "+", "*", "/" and ".".
  io.AddInputCharactersUTF8("-5a+1*/.2 x");
  // Queued characters are consumed in a later frame, so two frames pass before the text is read.
  headless.frame(draw);
  headless.frame(draw);
  // Only the digits 5, 1 and 2 pass the filter, and they stay in their typed order.
  EXPECT_EQ(text, "512");
  EXPECT_EQ(parseSizeField(text), 512u);
}

TEST(PageHelpers, InstanceSearch) {
  InstanceInfo in;
  in.name = "Skyblock Fun";
  in.game_version = "1.20.4-Pre1";
  struct Row {
    const char* name;
    const char* query;
    bool shown;
  } rows[] = {
      {"empty query", "", true},
      {"name ignores case", "SKYBLOCK", true},
      {"part of the version", "20.4", true},
      {"version match keeps case: query lowered, version not", "Pre1", false},
      {"no match", "vanilla", false},
  };
  for (const Row& r : rows) EXPECT_EQ(instanceMatches(in, r.query), r.shown) << r.name;
}

TEST(PageHelpers, ConsoleFilter) {
  std::deque<LogLine> lines = {{"[Render thread/INFO]: Hello", 0},
                               {"[Render thread/ERROR]: Broken", 2},
                               {"Sound engine started", 0}};
  struct Row {
    const char* name;
    const char* filter;
    std::vector<int> shown;
  } rows[] = {
      {"empty shows all", "", {0, 1, 2}},
      {"lower case finds capitals", "error", {1}},
      {"upper case finds lower", "SOUND", {2}},
      {"shared word", "render thread", {0, 1}},
      {"nothing", "creeper", {}},
  };
  // Each row lists the positions in the deque of the lines shown.
  for (const Row& r : rows) EXPECT_EQ(filterLines(lines, r.filter), r.shown) << r.name;
}

TEST(PageHelpers, SizeFields) {
  struct Row {
    const char* name;
    const char* text;
    uint32_t value;
  } rows[] = {
      {"empty", "", 0},
      {"number", "1920", 1920},
      {"leading zeros", "0854", 854},
      {"largest", "4294967295", 4294967295u},
      {"too large", "4294967296", 0},
      {"negative", "-5", 0},
      {"plus sign", "+5", 0},
      {"decimal", "1.5", 0},
      {"letters", "abc", 0},
  };
  // Anything but plain decimal digits, and anything from 2³² up, gives 0, the same value as an
  // empty field. Leading zeros are accepted.
  for (const Row& r : rows) EXPECT_EQ(parseSizeField(r.text), r.value) << r.name;
}

TEST(PageHelpers, ClientModDescription) {
  const std::string head =
      "Adds the glass HUD (FPS, CPS, ping, keystrokes, coords, armor, potions) and installs "
      "Fabric API, Sodium, Lithium and FerriteCore in Fabric instances. Press Right Shift in game "
      "to edit the HUD. Supports ";
  // The version list is echoed as given and closed with a full stop; an empty list reads as no
  // versions.
  EXPECT_EQ(clientModDescription("1.20.1, 1.21"), head + "1.20.1, 1.21.");
  EXPECT_EQ(clientModDescription(""), head + "no versions in this build.");
}

// --- pages drawn -------------------------------------------------------------

Json instance(const char* id, const char* name, const char* loader = "vanilla") {
  // 4000 seconds of play read as 1h 6m.
  return {{"id", id},         {"name", name},       {"game_version", "1.20.4"}, {"loader", loader},
          {"icon", 3},        {"last_played", 1},   {"play_time_secs", 4000}};
}

Json account() {
  return {{"uuid", "u1"}, {"name", "Steve"}, {"skin_url", ""}, {"skin_variant", "classic"}};
}

class PagesTest : public AppTest {
 protected:
  // Frames with the clock moving, long enough for entrances to finish.
  void frames(int n = 40) {
    for (int i = 0; i < n; ++i) frame();
  }

  // A populated state: two instances (one a name with format and ID
  // characters), an account, the first instance selected.
  void startPopulated() {
    // The first name's '%s', '%n' and '##' check that pages show names as literal text. Used as a
    // format, they would be read as conversions; used as a label, the part after ## would be
    // hidden.
    start(state(Json::array({instance("a1", "100% Fun ##x %s %n"), instance("a2", "Modded", "fabric")}),
                Json::array({account()}),
                {{"selected_instance", "a1"}, {"selected_account", "u1"}}));
  }

  // The first window whose name starts with `prefix` and, when given,
  // also holds `part` (child windows are named "parent/child_ID").
  ImGuiWindow* window(const char* prefix, const char* part = "") {
    for (ImGuiWindow* w : GImGui->Windows) {
      const std::string_view name(w->Name);
      // rfind from position 0 is a starts-with test, and an empty part matches every name.
      if (name.rfind(prefix, 0) == 0 && name.find(part) != std::string_view::npos) return w;
    }
    return nullptr;
  }

  // Moves the mouse along a column of points in `area` until the item with
  // this ID is hovered; the point, or nothing.
  std::optional<ImVec2> find(const std::function<ImGuiID()>& id, ImVec2 from, ImVec2 to, float step = 4) {
    // Points are scanned row by row, every step pixels down and 16 across, with one frame drawn
    // per point, since the hovered ID is only updated by a frame.
    for (float y = from.y; y <= to.y; y += step)
      for (float x = from.x; x <= to.x; x += 16) {
        ImGui::GetIO().AddMousePosEvent(x, y);
        frame();
        // The nonzero check keeps an id of 0 from matching when nothing is hovered.
        if (GImGui->HoveredId != 0 && GImGui->HoveredId == id()) return ImVec2(x, y);
      }
    return std::nullopt;
  }

  // Move, press and release each get their own frame, so the item sees hover, then press, then
  // release.
  void click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(at.x, at.y);
    frame();
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    frame();
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    frame();
  }

  static ImGuiID idIn(ImGuiWindow* w, const char* label) { return w ? ImHashStr(label, 0, w->ID) : 0; }

  // The item with this label in the next frame, drawn in a window whose
  // name starts with `window`, as the item probe records it; nothing when
  // the frame had none.
  std::optional<ui::probe::Item> recorded(const std::string& label, const std::string& window) {
    // The recorder is installed for exactly one frame, so only what that frame drew is returned.
    ui::probe::Recorder recorder;
    recorder.install(ImGui::GetCurrentContext());
    frame();
    std::vector<ui::probe::Item> items = recorder.take();
    recorder.uninstall();
    for (ui::probe::Item& item : items)
      if (item.label == label && item.window.rfind(window, 0) == 0 && item.visible.GetArea() > 0)
        return std::move(item);
    return std::nullopt;
  }
};

TEST_F(PagesTest, EveryPageDrawsInEachState) {
  struct State {
    const char* name;
    std::function<void(App&)> set;
  } states[] = {
      {"empty", [](App&) {}},
      {"populated", [](App& a) { a.latestRelease = "1.21"; }},
      {"busy", [](App& a) {
         a.tasks["a1"] = TaskState{"Downloading", 3, 9, true, 0};
         a.tasks["a2"] = TaskState{"Preparing", 0, 0, true, 0};
       }},
      {"running", [](App& a) {
         a.running = {"a1"};
         a.startTimes["a1"] = unixNow() - 75;
         // The log line carries format and ID characters, like the instance name.
         a.appendLog("a1", {"[Render thread/ERROR]: 100% %s ##broken", LogError});
         a.appendLog("a1", {"plain", LogNormal});
       }},
      {"failed", [](App& a) {
         // This state is the editor for a new instance showing an error, again with format
         // characters.
         a.openEditor(nullptr);
         a.editor.error = "Disk full: 50% %s";
       }},
  };
  for (const State& st : states) {
    SCOPED_TRACE(st.name);
    if (std::string(st.name) == "empty")
      start(state());
    else
      startPopulated();
    st.set(app());
    // Pages 0 to 5, eight frames each; ImGui's assertions throw here, so a broken page fails as a
    // throw.
    for (int p = 0; p < 6; ++p) {
      SCOPED_TRACE(p);
      app().setPage(p);
      ASSERT_NO_THROW(frames(8));
    }
    // One test body runs every state, so the fixture is torn down and set up by hand to start each
    // state fresh.
    TearDown();
    SetUp();
  }
}

// Every item a page shows is reached by the mouse at its centre: no other
// window of the frame (the dock above all, whose window once reached 90
// above its panel) lies over it there. Each page is filled past the dock's
// strip, and the mouse is moved to each item in turn until the dock's
// magnification settles, as a user's hand would.
TEST_F(PagesTest, EveryItemTakesTheMouseAtItsCentre) {
  Json many = Json::array();
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i);
    // Ten instances alternate between the two loaders, and together with nine accounts and 200 log
    // lines they fill each page past the dock's strip.
    many.push_back(instance(("i" + n).c_str(), ("World " + n).c_str(), i % 2 ? "fabric" : "vanilla"));
  }
  Json accounts = Json::array({account()});
  for (int i = 2; i < 10; ++i) {
    Json a = account();
    a["uuid"] = "u" + std::to_string(i);
    a["name"] = "Player" + std::to_string(i);
    accounts.push_back(a);
  }
  start(state(many, accounts, {{"selected_instance", "i0"}, {"selected_account", "u1"}}));
  app().running = {"i0"};
  app().startTimes["i0"] = unixNow() - 75;
  for (int i = 0; i < 200; ++i) app().appendLog("i0", {"line " + std::to_string(i), LogNormal});

  ImGuiIO& io = ImGui::GetIO();
  for (int p = 0; p < 6; ++p) {
    SCOPED_TRACE(p);
    // The mouse starts off screen, so the dock rests while the page enters.
    io.AddMousePosEvent(-1000, -1000);
    app().setPage(p);
    frames(40);
    if (p == PageBrowse) {
      Json hits = Json::array();
      for (int i = 0; i < 20; ++i)
        hits.push_back({{"id", "p" + std::to_string(i)}, {"title", "Mod " + std::to_string(i)},
                        {"author", "a"}, {"downloads", 1234}});
      // Replies go to the latest search and list requests, the ones the page sent on opening; 20
      // hits fill the results.
      fake_core::replyOk(fake_core::sentOf("content_search").back().id, {{"hits", hits}, {"total", 40}});
      fake_core::replyOk(fake_core::sentOf("content_list").back().id, Json::array());
      frames(40);
      ASSERT_EQ(app().results.size(), 20u);
    }

    // A sheet scrolled to its end, so that its last rows stand in the strip.
    if (ImGuiWindow* sheet = window(("##root/##sheet" + std::to_string(p)).c_str())) {
      // Scrolling to ScrollMax puts the sheet's last rows at its bottom, next to the dock.
      ImGui::SetScrollY(sheet, sheet->ScrollMax.y);
      frames(4);
    }

    ui::probe::Recorder recorder;
    recorder.install(ImGui::GetCurrentContext());
    frame();
    const std::vector<ui::probe::Item> items = recorder.take();
    recorder.uninstall();

    int checked = 0, lowest = 0;
    for (const ui::probe::Item& item : items) {
      ImGuiWindow* own = ImGui::FindWindowByName(item.window.c_str());
      ASSERT_NE(own, nullptr) << item.window;
      // The library's implicit window registers its title bar each frame
      // and stays hidden while nothing is drawn in it.
      if (item.isWindow || !own->Active || own->Hidden) continue;
      ImRect shown = item.visible;
      shown.ClipWithFull(own->OuterRectClipped);  // a child's parents clip it too
      // Items clipped to less than a pixel in either direction cannot be reached and are skipped.
      if (shown.GetWidth() < 1 || shown.GetHeight() < 1) continue;
      // A child window is an item of its parent: the wheel must reach it
      // along its bottom edge too, where the page meets the dock's strip.
      const bool childWindow = std::any_of(GImGui->Windows.begin(), GImGui->Windows.end(),
                                           [&](const ImGuiWindow* w) { return w->ChildId == item.id; });
      std::vector<ImVec2> points = {shown.GetCenter()};
      if (childWindow) points.push_back(ImVec2(shown.GetCenter().x, shown.Max.y - 8));
      for (const ImVec2 at : points) {
        io.AddMousePosEvent(at.x, at.y);
        // Four frames of 0.1 s let the dock's magnification settle after the move.
        for (int i = 0; i < 4; ++i) frame(0.1f);
        // The item's own window or one of its children takes the mouse there.
        const ImGuiWindow* hovered = GImGui->HoveredWindow;
        const ImGuiWindow* up = hovered;
        while (up && up != own) up = up->ParentWindow;
        EXPECT_TRUE(up == own) << "\"" << item.label << "\" of " << item.window << " at (" << at.x
                               << ", " << at.y << ") is under " << (hovered ? hovered->Name : "no window");
        // Only page items count toward the lowest point reached, not the dock's own.
        if (item.window != "##dock") lowest = std::max(lowest, static_cast<int>(at.y));
      }
      ++checked;
    }
    // More than five items must have been checked, so a page that drew almost nothing does not
    // pass.
    EXPECT_GT(checked, 5);
    // The page reached down into the dock's strip (its panel starts 90
    // above the display's bottom; its window reached 180 above it).
    EXPECT_GT(lowest, io.DisplaySize.y - 180) << "the page ends above the strip";
  }
}

TEST_F(PagesTest, DialogsDrawWithOutsideText) {
  startPopulated();
  app().versions = {{"1.21", "release", "2024-06-13"}, {"24w14a", "snapshot", "2024-04-03"}};
  app().latestRelease = "1.21";
  // One loader version carries '##' to check that it too is shown as text.
  app().fabricLoaders["1.20.4"] = {{"0.15.11", true}, {"0.16.0##x", false}};
  app().openEditor(app().selectedInstance());
  app().editor.loaderChoice = 1;
  ASSERT_NO_THROW(frames(20));
  // The editor is closed before the delete dialog opens with the formatted name.
  app().editor.modal.open = false;
  app().deleteDialog = {};
  app().deleteDialog.id = "a1";
  app().deleteDialog.name = "100% Fun ##x %s %n";
  app().deleteDialog.modal.open = true;
  ASSERT_NO_THROW(frames(20));
  // Last comes the editor for a new instance while the version list is still loading and empty.
  app().versionsLoading = true;
  app().versions.clear();
  app().openEditor(nullptr);
  ASSERT_NO_THROW(frames(10));
}

TEST_F(PagesTest, CurrentDockItemDoesNotRestampThePageTime) {
  startPopulated();
  frames(5);
  app().setPage(PageSettings);
  const double stamped = app().pageChangedAt;
  frames(30);
  // The Settings item: far from the mouse all items rest, so its resting
  // centre is where it is.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Items sit 20 + 11 above the display's bottom; 24 more is a resting item's centre.
  ImGui::GetIO().AddMousePosEvent(dockRestingCentre(5, vp->Pos.x, vp->Size.x), vp->Size.y - 20 - 11 - 24);
  frames(60);  // the magnification settles
  // The settled item 5 centre: panel left + padding + items before it.
  float scales[kDockItems];
  const float mx = dockRestingCentre(5, vp->Pos.x, vp->Size.x);
  // These are the scales the dock settles to with the mouse at item 5's resting centre.
  for (int i = 0; i < kDockItems; ++i) scales[i] = dockTargetScale(true, mx, dockRestingCentre(i, vp->Pos.x, vp->Size.x));
  float x = (vp->Size.x - dockWidth(scales)) / 2 + 12;
  // Items 0 to 4 each add their scaled width and a gap of 10. The separator slot comes only before
  // item 6, so it is not counted.
  for (int i = 0; i < 5; ++i) x += 48 * scales[i] + 10;
  const float B = 48 * scales[5];
  // Items grow upward from the same bottom line, so a centre is half the scaled size above it.
  click(ImVec2(x + B / 2, vp->Size.y - 20 - 11 - B / 2));
  EXPECT_EQ(app().page, PageSettings);
  // Clicking the page already shown leaves the stamp where setPage put it.
  EXPECT_EQ(app().pageChangedAt, stamped);
  // The Home item next to it changes the page and stamps the time.
  float hx = (vp->Size.x - dockWidth(scales)) / 2 + 12;
  const float B0 = 48 * scales[0];
  // Item 0 starts right after the left padding; its size uses the scales settled for item 5.
  click(ImVec2(hx + B0 / 2, vp->Size.y - 20 - 11 - B0 / 2));
  frames(60);
  EXPECT_EQ(app().page, PageHome);
  EXPECT_GT(app().pageChangedAt, stamped);
}

TEST_F(PagesTest, SheetRisesUnlessReduceMotion) {
  startPopulated();
  frames(5);
  app().setPage(PageInstances);
  frame();
  ImGuiWindow* sheet = window("##root/##sheet1");
  ASSERT_NE(sheet, nullptr);
  // On its first frame the sheet sits nearly 60 below its rest at 52 + 6 = 58.
  EXPECT_GT(sheet->Pos.y, 52 + 6 + 50);  // nearly 60 below its place
  frames(60);
  EXPECT_FLOAT_EQ(sheet->Pos.y, 52 + 6);

  app().settings.reduce_motion = true;
  app().setPage(PageConsole);
  frame();
  ImGuiWindow* console = window("##root/##sheet4");
  ASSERT_NE(console, nullptr);
  // With reduce_motion the sheet is at its rest on its first frame.
  EXPECT_FLOAT_EQ(console->Pos.y, 52 + 6);
}

TEST_F(PagesTest, PlayButtonIsInertWhileATaskRuns) {
  startPopulated();
  const InstanceInfo hero = *app().selectedInstance();
  auto draw = [&] {
    ImGui::GetIO().DeltaTime = uitest::Headless::kDt;
    ImGui::NewFrame();
    ui::beginFrame(uitest::Headless::kDt, false);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    // The button spans (100, 100) to (352, 170), so the click at (226, 135) is its centre.
    app().drawPlayButton(&hero, ImVec2(252, 70));
    ImGui::End();
    ImGui::Render();
  };
  auto clickButton = [&] {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(226, 135);
    draw();
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    draw();
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    draw();
  };
  struct Row {
    const char* name;
    bool running, task;
    const char* sent;  // the command the click sends, or nullptr
  } rows[] = {
      {"idle plays", false, false, "launch"},
      {"running stops", true, false, "kill"},
      {"busy ignores the click", false, true, nullptr},
      {"busy and running ignores it too", true, true, nullptr},
  };
  // The host window must exist for a frame before it takes the mouse.
  draw();  // the host window exists before the first click
  draw();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    app().running.clear();
    if (r.running) app().running.insert(hero.id);
    app().tasks.clear();
    if (r.task) app().tasks[hero.id] = TaskState{"Downloading", 0, 0, true, 0};
    // Commands accumulate across rows, so each row compares against counts taken just before its
    // click.
    const size_t launches = fake_core::count("launch"), kills = fake_core::count("kill");
    ASSERT_NO_THROW(clickButton());
    const bool launched = fake_core::count("launch") > launches, killed = fake_core::count("kill") > kills;
    EXPECT_EQ(launched, r.sent && std::string(r.sent) == "launch");
    EXPECT_EQ(killed, r.sent && std::string(r.sent) == "kill");
  }
}

TEST_F(PagesTest, VersionChangeBringsBackLatestStable) {
  startPopulated();
  app().settings.reduce_motion = true;
  app().versions = {{"1.20.4", "release", "2023-12-07"}, {"1.20.1", "release", "2023-06-12"}};
  app().fabricLoaders["1.20.4"] = {{"0.15.11", true}};
  app().fabricLoaders["1.20.1"] = {{"0.15.11", true}};
  // instances[1] is the Fabric instance a2.
  app().openEditor(&app().instances[1]);  // the Fabric one
  app().editor.work.loader_version = "0.15.11";
  frames(30);
  ImGuiWindow* list = window("##editor/", "/##versions");
  ASSERT_NE(list, nullptr);
  // A version's row hashes "##v" under an ID pushed with the version text, in the list's window.
  auto rowId = [&] { return ImHashStr("##v", 0, ImHashStr("1.20.1", 0, list->ID)); };
  auto at = find(rowId, ImVec2(list->Pos.x + 40, list->Pos.y), ImVec2(list->Pos.x + 40, list->Pos.y + 120));
  ASSERT_TRUE(at.has_value());
  click(*at);
  EXPECT_EQ(app().editor.work.game_version, "1.20.1");
  // An empty loader version is the state loaderLabel shows as plain Fabric, with no version.
  EXPECT_EQ(app().editor.work.loader_version, "");
}

TEST_F(PagesTest, SaveWaitsForAVersion) {
  start(state());
  app().settings.reduce_motion = true;
  app().openEditor(nullptr);  // no latest release known: no version chosen
  frames(10);
  ImGuiWindow* ed = ImGui::FindWindowByName("##editor");
  ASSERT_NE(ed, nullptr);
  // Found while enabled; then the same spot is clicked without a version.
  app().editor.work.game_version = "1.20.4";
  auto createId = [&] { return ImHashStr("Create", 0, ed->ID); };
  const float footerY = ed->Pos.y + ed->Size.y - 24 - 22;
  auto at = find(createId, ImVec2(ed->Pos.x + ed->Size.x - 200, footerY), ImVec2(ed->Pos.x + ed->Size.x - 40, footerY));
  ASSERT_TRUE(at.has_value());
  const ImVec2 create = *at;
  app().editor.work.game_version.clear();
  // Without a version the click sends no create_instance and leaves the editor idle.
  click(create);
  EXPECT_EQ(fake_core::count("create_instance"), 0u);
  EXPECT_FALSE(app().editor.busy);
  app().editor.work.game_version = "1.20.4";
  click(create);
  // With a version the same click makes the editor busy.
  EXPECT_TRUE(app().editor.busy);
}

TEST_F(PagesTest, ClearKeepsTheTab) {
  startPopulated();
  app().settings.reduce_motion = true;
  app().appendLog("a1", {"hello", LogNormal});
  app().consoleTab = "a1";
  app().setPage(PageConsole);
  frames(5);
  ImGuiWindow* sheet = window("##root/##sheet4");
  ASSERT_NE(sheet, nullptr);
  auto clearId = [&] { return ImHashStr("Clear", 0, sheet->ID); };
  const float right = sheet->Pos.x + sheet->Size.x - 38;
  auto at = find(clearId, ImVec2(right - 210 + 104 + 20, sheet->Pos.y + 100),
                 ImVec2(right - 210 + 104 + 20, sheet->Pos.y + 220));
  ASSERT_TRUE(at.has_value());
  click(*at);
  // Clearing empties the tab's lines but keeps its entry in the console map.
  ASSERT_TRUE(app().console.count("a1"));
  EXPECT_TRUE(app().console["a1"].empty());
  frames(3);
  EXPECT_EQ(app().consoleTab, "a1");
  // The tab is still drawn: its ID is hovered at the tab row.
  auto tabId = [&] { return ImHashStr("##tab", 0, ImHashStr("a1", 0, sheet->ID)); };
  EXPECT_TRUE(find(tabId, ImVec2(sheet->Pos.x + 50, sheet->Pos.y + 100), ImVec2(sheet->Pos.x + 50, sheet->Pos.y + 150))
                  .has_value());
}

TEST_F(PagesTest, SettingsControlsArmTheTimerAndButtonsDoNot) {
  // A tall display fits every settings row without scrolling.
  ImGui::GetIO().DisplaySize = ImVec2(1280, 2000);
  startPopulated();
  app().settings.reduce_motion = true;
  app().setPage(PageSettings);
  frames(5);
  ImGuiWindow* sheet = window("##root/##sheet5");
  ASSERT_NE(sheet, nullptr);
  const float left = sheet->Pos.x + 38, W = std::min(900.0f, sheet->Size.x - 76);
  // Controls sit 60% across the content, which starts 38 in and is at most 900 wide.
  const float cx = left + 0.6f * W + 12;
  struct Row {
    const char* name;
    const char* id;
    bool arms;
  } rows[] = {
      {"toggle", "##minl", true},
      {"Reload versions", "Reload versions", false},
      {"Open folder", "Open folder", false},
      {"reduce motion toggle", "##rm", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    app().settingsChangedAt = -1;
    auto at = find([&] { return ImHashStr(r.id, 0, sheet->ID); }, ImVec2(cx, sheet->Pos.y + 60),
                   ImVec2(cx, sheet->Pos.y + sheet->Size.y), 6);
    ASSERT_TRUE(at.has_value());
    // The stamp is reset again after the search, so only the click itself can arm it.
    app().settingsChangedAt = -1;
    click(*at);
    EXPECT_EQ(app().settingsChangedAt >= 0, r.arms);
  }
  // Each toggle was clicked exactly once, so both end off.
  EXPECT_FALSE(app().settings.minimize_on_launch);
  EXPECT_TRUE(app().settings.reduce_motion == false);
}

// The folder buttons sent "open_folder" without a reply handler: with no
// opener on the system the back end's refusal was never shown.
TEST_F(PagesTest, FolderButtonsShowTheOpenersFailure) {
  ImGui::GetIO().DisplaySize = ImVec2(1280, 2000);
  const char* kRefusal = "could not start xdg-open: No such file or directory";
  struct Row {
    const char* name;
    int page;
    // The clicks that reach the button: label, and the window it is drawn in.
    std::vector<std::pair<const char*, const char*>> clicks;
    const char* sent;
  } rows[] = {
      {"home's folder button", PageHome, {{"##hero_folder", "##root/##home"}},
       R"({"cmd":"open_folder","target":"instance","id":"a1"})"},
      {"card menu's Open folder", PageInstances,
       {{"##menu", "##root/##sheet1"}, {"        Open folder", "##Popup_"}},
       R"({"cmd":"open_folder","target":"instance","id":"a1"})"},
      {"settings' Open folder", PageSettings, {{"Open folder", "##root/##sheet5"}},
       R"({"cmd":"open_folder","target":"data"})"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    startPopulated();
    app().settings.reduce_motion = true;
    app().setPage(r.page);
    frames(10);
    // Clicks run in order: for the card menu, the first opens the popup and the second picks its
    // entry. Each item is recorded in a fresh frame, since the popup only exists after the
    // previous click.
    for (const auto& [label, window] : r.clicks) {
      const std::optional<ui::probe::Item> item = recorded(label, window);
      ASSERT_TRUE(item.has_value()) << label;
      click(item->visible.GetCenter());
    }
    const auto sent = fake_core::sentOf("open_folder");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json, Json::parse(r.sent));
    // The back end refuses, and the refusal must come back as an error toast.
    fake_core::replyError(sent[0].id, kRefusal);
    frame();
    EXPECT_EQ(toastTexts(), std::vector<std::string>{std::string("error: ") + kRefusal});
    TearDown();
    SetUp();
    // The tall display is set again after the reset, as at the start.
    ImGui::GetIO().DisplaySize = ImVec2(1280, 2000);
  }
}

// The editor's error wrapped 28 too far right and ran under "Cancel".
TEST_F(PagesTest, EditorErrorWrapsLeftOfTheButtons) {
  start(state());
  app().settings.reduce_motion = true;
  app().openEditor(nullptr);
  app().editor.work.game_version = "1.20.4";
  app().editor.error =
      "could not write /home/someone/.local/share/TolvaneLauncher/instances/0123456789ab/"
      "instance.json.part: No space left on device (the disk holding the data folder is full)";
  frames(10);
  const std::optional<ui::probe::Item> cancel = recorded("Cancel", "##editor");
  ASSERT_TRUE(cancel.has_value());
  ImGuiWindow* ed = ImGui::FindWindowByName("##editor");
  ASSERT_NE(ed, nullptr);
  // The error's glyphs: the only text drawn in red.
  const ImU32 red = ImGui::ColorConvertFloat4ToU32(ui::palette.red);
  // Vertices in the palette's red are the error's glyphs, and their extremes bound the drawn text.
  float right = 0, top = FLT_MAX, bottom = 0;
  for (const ImDrawVert& v : ed->DrawList->VtxBuffer) {
    if (v.col != red) continue;
    right = std::max(right, v.pos.x);
    top = std::min(top, v.pos.y);
    bottom = std::max(bottom, v.pos.y);
  }
  ASSERT_GT(right, 0) << "no error drawn";
  // More than two line heights means the error was wrapped onto at least three lines.
  EXPECT_GT(bottom - top, 2 * ImGui::GetTextLineHeight()) << "a long error wraps over lines";
  // Wrapped at G - 260 from the dialog's left edge, G being its content width.
  const float G = ed->Size.x - 2 * 28;
  // G is the dialog's width less 28 padding on each side; half a pixel allows for rounding.
  EXPECT_LE(right, ed->Pos.x + G - 260 + 0.5f);
  ImFont* semi = ui::fonts.semibold;
  const float label = semi->CalcTextSizeA(semi->FontSize, FLT_MAX, 0, "Cancel").x;
  // The Cancel label's left edge is its button's centre less half the semibold label's width.
  EXPECT_LT(right, cancel->rect.GetCenter().x - label / 2) << "clear of the Cancel label";
}

TEST_F(PagesTest, SettingsControlsWaitForTheBlock) {
  // Only init runs here, with no state started, unlike the other tests.
  ASSERT_TRUE(app().init());
  app().settings.reduce_motion = true;
  app().setPage(PageSettings);
  frames(5);
  ImGuiWindow* sheet = window("##root/##sheet5");
  ASSERT_NE(sheet, nullptr);
  const float left = sheet->Pos.x + 38, W = std::min(900.0f, sheet->Size.x - 76);
  // A click on the disabled toggle changes nothing and arms nothing.
  const float x = left + 0.6f * W + 12;
  auto at = find([&] { return ImHashStr("##minl", 0, sheet->ID); }, ImVec2(x, sheet->Pos.y + 60),
                 ImVec2(x, sheet->Pos.y + 400), 6);
  ASSERT_TRUE(at.has_value());
  click(*at);
  // The click on the disabled toggle leaves minimize_on_launch at true and the timer unarmed.
  EXPECT_TRUE(app().settings.minimize_on_launch);
  EXPECT_LT(app().settingsChangedAt, 0);
}

TEST_F(PagesTest, WithoutAnAccountTheDockOffersSignIn) {
  // The state holds one instance and no account.
  start(state(Json::array({instance("a1", "One")})));
  frames(5);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float mx = dockRestingCentre(6, vp->Pos.x, vp->Size.x);
  ImGui::GetIO().AddMousePosEvent(mx, vp->Size.y - 20 - 11 - 24);
  frames(60);
  float scales[kDockItems];
  for (int i = 0; i < kDockItems; ++i) scales[i] = dockTargetScale(true, mx, dockRestingCentre(i, vp->Pos.x, vp->Size.x));
  float x = (vp->Size.x - dockWidth(scales)) / 2 + 12;
  for (int i = 0; i < 6; ++i) x += 48 * scales[i] + 10;
  // The separator slot before item 6 is 22 wide, 12 more than the gap of 10 already added.
  x += 22 - 10;
  const float B = 48 * scales[6];
  click(ImVec2(x + B / 2, vp->Size.y - 20 - 11 - B / 2));
  EXPECT_EQ(app().page, PageHome);
  EXPECT_EQ(fake_core::count("login_start"), 1u);
  // The click sends login_start once and opens the login dialog, while the page stays Home.
  EXPECT_TRUE(app().login.modal.open);
}

}  // namespace
