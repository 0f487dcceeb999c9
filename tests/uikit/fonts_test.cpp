/*
 * Checks how font files are found: `fontFile` looks for a face's known file names through an
 * ordered list of folders and returns the first regular file it finds, or an empty path.
 * `fontFolders` builds that list, with the folder named by the environment variable placed first.
 * `systemFontFiles` fills a `FontFiles` record from the same search. Each test gets its own
 * temporary tree with three folders, built in `SetUp` and removed in `TearDown`.
 */
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "uikit/system_fonts.h"

namespace {

namespace fs = std::filesystem;

class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test so tests never share files, and it is removed
    // first to clear anything a run without teardown left behind.
    root_ = fs::temp_directory_path() /
            ("uikit-fonts-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    for (const char* dir : {"override", "open-sans", "dejavu"}) fs::create_directories(root_ / dir);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes a four-byte stub, not a real font, so these tests depend only on a file of that name
  // existing in that folder.
  fs::path touch(const char* dir, const char* name) {
    const fs::path p = root_ / dir / name;
    std::ofstream(p) << "font";
    return p;
  }
  // The order of this list is the search order: a file in an earlier folder wins over the same
  // face in a later one.
  std::vector<fs::path> folders() const {
    return {root_ / "override", root_ / "open-sans", root_ / "dejavu"};
  }

  fs::path root_;
};

// Bold has no file in open-sans, so the search for it goes on to the dejavu folder.
TEST_F(Fonts, SearchOrder) {
  touch("open-sans", "OpenSans-Regular.ttf");
  touch("open-sans", "OpenSans-Semibold.ttf");
  touch("dejavu", "DejaVuSans.ttf");
  touch("dejavu", "DejaVuSans-Bold.ttf");
  touch("dejavu", "DejaVuSansMono.ttf");
  touch("override", "consola.ttf");

  const struct {
    platform::FontFace face;
    const char* expected;
  } rows[] = {
      {platform::FontFace::Regular, "open-sans/OpenSans-Regular.ttf"},
      {platform::FontFace::Semibold, "open-sans/OpenSans-Semibold.ttf"},
      {platform::FontFace::Bold, "dejavu/DejaVuSans-Bold.ttf"},  // no Open Sans Bold here
      {platform::FontFace::Mono, "override/consola.ttf"},        // the override folder wins
      {platform::FontFace::Fallback, "dejavu/DejaVuSans.ttf"},
  };
  for (const auto& r : rows) {
    // Streaming the expected path names the failing row in the test output.
    EXPECT_EQ(platform::fontFile(r.face, folders()), root_ / r.expected) << r.expected;
  }
}

// The same file name in two folders resolves to whichever folder comes first in the list.
TEST_F(Fonts, OverrideFolderMayHoldEitherName) {
  touch("open-sans", "OpenSans-Regular.ttf");
  touch("override", "OpenSans-Regular.ttf");
  EXPECT_EQ(platform::fontFile(platform::FontFace::Regular, folders()),
            root_ / "override/OpenSans-Regular.ttf");
}

TEST_F(Fonts, NothingFoundIsEmpty) {
  // A directory with a font's file name is skipped, so nothing is found, and an empty folder list
  // also gives an empty path.
  fs::create_directories(root_ / "override" / "segoeui.ttf");  // a folder is not a font
  EXPECT_TRUE(platform::fontFile(platform::FontFace::Regular, folders()).empty());
  EXPECT_TRUE(platform::fontFile(platform::FontFace::Mono, {}).empty());
}

TEST_F(Fonts, EnvironmentNamesTheOverrideFolder) {
  setenv("TOLVANE_FONT_DIR", (root_ / "override").c_str(), 1);
  const auto list = platform::fontFolders();
  // The variable is unset before any assertion, so a failed assertion cannot leave it set for
  // later tests.
  unsetenv("TOLVANE_FONT_DIR");
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front(), root_ / "override");
  // A second call with the variable unset returns exactly one folder fewer, so the variable adds
  // one entry at the front.
  EXPECT_EQ(platform::fontFolders().size(), list.size() - 1) << "unset, no override folder";
}

TEST_F(Fonts, KitFilesComeFromTheSearch) {
  for (const char* name :
       {"segoeui.ttf", "seguisb.ttf", "segoeuib.ttf", "consola.ttf", "DejaVuSans.ttf"})
    touch("override", name);
  setenv("TOLVANE_FONT_DIR", (root_ / "override").c_str(), 1);
  const ui::FontFiles files = ui::systemFontFiles();
  unsetenv("TOLVANE_FONT_DIR");

  const struct {
    const char* cut;
    const std::string& actual;
    const char* expected;
  } rows[] = {
      {"regular", files.regular, "segoeui.ttf"},      {"semibold", files.semibold, "seguisb.ttf"},
      {"bold", files.bold, "segoeuib.ttf"},           {"mono", files.mono, "consola.ttf"},
      {"fallback", files.fallback, "DejaVuSans.ttf"},
  };
  // `FontFiles` holds strings, so the expected path is converted before comparing.
  for (const auto& r : rows)
    EXPECT_EQ(r.actual, (root_ / "override" / r.expected).string()) << r.cut;
}

}  // namespace
