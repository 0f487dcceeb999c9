// Where the UI's fonts come from on Windows.
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(Fonts, TheSystemFolderIsTheFixedOneAfterTheOverride) {
  platform_test::TempFolder temp;
  const wchar_t* set = _wgetenv(L"TOLVANE_FONT_DIR");
  const std::wstring before = set ? set : L"";
  // An empty value counts as no override, leaving only the fixed system folder.
  _wputenv_s(L"TOLVANE_FONT_DIR", L"");
  EXPECT_EQ(platform::fontFolders(), std::vector<fs::path>{L"C:/Windows/Fonts"});
  _wputenv_s(L"TOLVANE_FONT_DIR", temp.path().c_str());
  const std::vector<fs::path> folders = platform::fontFolders();
  // The old value is put back before the second check, so a failing check cannot leave the
  // override set for later tests.
  _wputenv_s(L"TOLVANE_FONT_DIR", before.c_str());
  EXPECT_EQ(folders, (std::vector<fs::path>{temp.path(), L"C:/Windows/Fonts"}));
}

TEST(Fonts, SegoeUiAndConsolasAreTheFilesWindowsInstalls) {
  platform_test::TempFolder temp;
  // The files are placeholders holding the text "font"; each face must map to its file by name
  // within the folders it is given, here only the temporary one.
  for (const char* name : {"segoeui.ttf", "seguisb.ttf", "segoeuib.ttf", "consola.ttf", "seguisym.ttf"})
    std::ofstream(temp / name) << "font";
  const struct {
    platform::FontFace face;
    const char* file;
  } rows[] = {
      {platform::FontFace::Regular, "segoeui.ttf"}, {platform::FontFace::Semibold, "seguisb.ttf"},
      {platform::FontFace::Bold, "segoeuib.ttf"},   {platform::FontFace::Mono, "consola.ttf"},
      {platform::FontFace::Fallback, "seguisym.ttf"},
  };
  for (const auto& r : rows) EXPECT_EQ(platform::fontFile(r.face, {temp.path()}), temp / r.file) << r.file;
}

}  // namespace
