// The stand-in Java of the process tests: started as "java.exe" with a mode
// as its first argument, it shows what it received and exits as told.
//   args        each argument after the mode, as the C runtime split it and
//               as CommandLineToArgvW splits the command line: one line
//               "crt <hex>" or "shell <hex>" per argument, the UTF-8 bytes in
//               hexadecimal
//   lines       fixed output with CR LF, LF and an unended last line on
//               standard output, and one CR LF line on standard error
//   long N      one line of N bytes "x" and a line feed
//   exit N      exits with N (a signed 32-bit number)
//   block       "ready" then blocks until it is ended from outside
//   cwd         its current folder in UTF-8
//   stdin       the number of bytes standard input held before its end
// Built with -municode: wmain gets the C runtime's own split.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

void put(HANDLE out, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (argc < 2) return 100;
  const std::wstring mode = argv[1];

  if (mode == L"args") {
    for (int i = 2; i < argc; ++i) put(out, "crt " + hex(utf8(argv[i])) + "\n");
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 2; split && i < count; ++i) put(out, "shell " + hex(utf8(split[i])) + "\n");
    LocalFree(split);
    return 0;
  }
  if (mode == L"lines") {
    put(out, "one\r\n\r\ntwo\nlast");
    put(err, "problem\r\n");
    return 0;
  }
  if (mode == L"long" && argc == 3) {
    put(out, std::string(static_cast<size_t>(std::wcstoul(argv[2], nullptr, 10)), 'x') + "\n");
    return 0;
  }
  if (mode == L"exit" && argc == 3) {
    ExitProcess(static_cast<UINT>(std::wcstol(argv[2], nullptr, 10)));
  }
  if (mode == L"block") {
    put(out, "ready\n");
    for (;;) WaitForSingleObject(GetCurrentProcess(), INFINITE);
  }
  if (mode == L"cwd") {
    wchar_t folder[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, folder);
    put(out, utf8(folder) + "\n");
    return 0;
  }
  if (mode == L"stdin") {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD n = 0;
    unsigned long total = 0;
    while (ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0) total += n;
    put(out, std::to_string(total) + "\n");
    return 0;
  }
  return 101;
}
