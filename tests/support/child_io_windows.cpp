// The child on Windows: CreateProcessW with a UTF-16 command line quoted for
// the child's C runtime, an environment block, and anonymous pipes whose
// child ends alone are inheritable, and only by this child (a handle list).
#include <windows.h>

#include <utility>

#include "support/child_io.h"
#include "command_line.h"
#include "handles.h"  // the platform layer's quoting, UTF-8 and UTF-16
#include "wide.h"

namespace testing_support {
namespace {

using platform::Handle;
using platform::HandleList;
using platform::make_pipe;

tolvane::Error last_error() { return tolvane::Error(platform::system_message(GetLastError())); }

// The test's environment with the command's variables set over it, as the
// block CreateProcessW takes: "name=value" strings, each ending in NUL, and
// one more NUL. Names are compared case-blind, as Windows does.
std::optional<std::wstring> environment_block(const std::map<std::string, std::string>& extra) {
  std::vector<std::pair<std::wstring, std::wstring>> set;
  for (const auto& [name, value] : extra) {
    std::optional<std::wstring> wide_name = platform::widen_strict(name);
    std::optional<std::wstring> wide_value = platform::widen_strict(value);
    if (!wide_name || !wide_value) return std::nullopt;
    set.emplace_back(*wide_name, *wide_value);
  }
  auto is_set = [&](std::wstring_view entry) {
    // Entries such as "=C:=C:\..." (each drive's current folder) start with
    // their "=" and are kept.
    const std::wstring_view name = entry.substr(0, entry.find(L'=', 1));
    for (const auto& [n, v] : set) {
      if (CompareStringOrdinal(n.data(), static_cast<int>(n.size()), name.data(), static_cast<int>(name.size()),
                               TRUE) == CSTR_EQUAL)
        return true;
    }
    return false;
  };
  std::wstring block;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* e = own; e && *e; e += wcslen(e) + 1) {
    if (!is_set(e)) block.append(e).push_back(L'\0');
  }
  if (own) FreeEnvironmentStringsW(own);
  for (const auto& [name, value] : set) block.append(name).append(L"=").append(value).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

class WindowsChild final : public ChildIo {
 public:
  WindowsChild(Handle process, Handle input, Handle output)
      : process_(std::move(process)), input_(std::move(input)), output_(std::move(output)) {}
  ~WindowsChild() override {
    input_.reset();
    output_.reset();
    WaitForSingleObject(process_.get(), INFINITE);
  }

  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD n = 0;
      if (!WriteFile(input_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0)
        return false;
      bytes.remove_prefix(n);
    }
    return true;
  }

  void close_input() override { input_.reset(); }

  int wait() override {
    DWORD code = 0;
    if (WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process_.get(), &code))
      return -1;
    return static_cast<int>(code);
  }

 protected:
  size_t read_some(char* buffer, size_t size) override {
    for (;;) {
      DWORD n = 0;
      // A broken pipe is the end: the child and everything it passed its
      // output to are gone.
      if (!ReadFile(output_.get(), buffer, static_cast<DWORD>(size), &n, nullptr)) return 0;
      if (n > 0) return n;  // a zero-byte write arrives as an empty read, not the end
    }
  }

 private:
  Handle process_;
  Handle input_;
  Handle output_;
};

}  // namespace

tolvane::Result<std::unique_ptr<ChildIo>> ChildIo::start(const ChildCommand& command) {
  std::error_code ec;
  const std::wstring program = std::filesystem::absolute(command.program, ec).native();
  if (ec) return tolvane::Error(ec.message());
  const std::string shown = platform::narrow(program);
  if (program.find(L'"') != std::wstring::npos)
    return tolvane::Error("the program's path holds a quote").context("starting " + shown);
  // The program's name is read up to the next quote, without escapes.
  std::optional<std::wstring> quoted = platform::quoted_arguments(command.args);
  if (!quoted) return tolvane::Error("an argument is not text").context("starting " + shown);
  std::wstring line = L"\"" + program + L"\"";
  if (!command.args.empty()) line += L" " + *quoted;
  std::optional<std::wstring> environment = environment_block(command.env);
  if (!environment) return tolvane::Error("an environment variable is not UTF-8").context("starting " + shown);

  Handle in_read, in_write, out_read, out_write;
  if (!make_pipe(in_read, in_write, true) || !make_pipe(out_read, out_write, false))
    return last_error().context("starting " + shown);
  // The child writes its diagnostics where the test writes its own.
  Handle error;
  HANDLE own_error = GetStdHandle(STD_ERROR_HANDLE);
  if (own_error && own_error != INVALID_HANDLE_VALUE) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), own_error, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS))
      error.reset(copy);
  }
  std::vector<HANDLE> inherited = {in_read.get(), out_write.get()};
  if (error) inherited.push_back(error.get());
  HandleList handles(inherited);
  if (!handles.ok()) return last_error().context("starting " + shown);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in_read.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = error.get();
  startup.lpAttributeList = handles.get();
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                      environment->data(), nullptr, &startup.StartupInfo, &info))
    return last_error().context("starting " + shown);
  CloseHandle(info.hThread);
  // Only the child holds its ends now: its output ends when it does.
  return std::unique_ptr<ChildIo>(
      std::make_unique<WindowsChild>(Handle(info.hProcess), std::move(in_write), std::move(out_read)));
}

}  // namespace testing_support
