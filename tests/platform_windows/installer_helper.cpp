// The stand-in program of the installer-topic tests, copied to wherever a
// test needs a program of its own (a launcher, an uninstaller):
//   record OUT ARGS...   writes its current folder and then each argument,
//                        one UTF-8 line each, to OUT (whole, by a rename)
//   hold                 runs until it is ended from outside
//   remove-self [FILE]   removes FILE, by default its own file, as the
//                        uninstaller does at its end, and exits
//   own OUT              writes the path of its own file to OUT
// Built with -municode: wmain gets the arguments in UTF-16.
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/self_removal.h"
#include "wide.h"  // the platform layer's UTF-16 to UTF-8

namespace {

// Written beside the file and renamed into place: a test that waits for the
// file sees it whole.
int write_whole(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::path partial = file;
  partial += L".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return 3;
  }
  return MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"record" && argc >= 3) {
    std::string text = platform::narrow(std::filesystem::current_path().native()) + "\n";
    for (int i = 3; i < argc; ++i) text += platform::narrow(argv[i]) + "\n";
    return write_whole(argv[2], text);
  }
  if (mode == L"hold") {
    Sleep(INFINITE);
    return 0;
  }
  if (mode == L"remove-self") {
    platform::remove_self_after_exit(argc >= 3 ? std::filesystem::path(argv[2])
                                               : platform::own_program_file());
    return 0;
  }
  if (mode == L"own" && argc >= 3) {
    return write_whole(argv[2], platform::narrow(platform::own_program_file().native()));
  }
  return 2;
}
