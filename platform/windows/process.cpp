// Child processes on Windows: CreateProcessW from an argument vector quoted
// for the child's C runtime, output through anonymous pipes, exit code and
// kill through the process handle this object holds (so they reach this
// process and no later one with the same id).
#include "platform/process.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <utility>

#include "command_line.h"
#include "handles.h"
#include "wide.h"

namespace platform {
namespace {

std::string last_error() { return system_message(GetLastError()); }

// The program's name and its arguments as one command line. The name is read
// up to the next quote, with no escapes, so it is always quoted and may hold
// no quote (no Windows path does); the arguments follow as the child's
// runtime splits them (command_line.h).
std::optional<std::wstring> command_line(const std::wstring& program,
                                         const std::vector<std::string>& args,
                                         std::string& error) {
  if (program.find(L'"') != std::wstring::npos) {
    error = "the program's path holds a double quote";
    return std::nullopt;
  }
  std::optional<std::wstring> quoted = quoted_arguments(args);
  if (!quoted) {
    error = "an argument is not text (invalid UTF-8 or a NUL byte)";
    return std::nullopt;
  }
  std::wstring line = L"\"" + program + L"\"";
  if (!args.empty()) line += L" " + *quoted;
  return line;
}

bool is_regular_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A bare name is looked for in each absolute folder of PATH, with ".exe"
// added when it has no extension, as CreateProcessW would add it. Unlike
// CreateProcessW's own search this skips the launcher's folder, the current
// folder and the system folders: the interface promises PATH alone.
std::optional<std::wstring> search_path(const std::filesystem::path& name) {
  const std::filesystem::path file = name.has_extension() ? name : std::filesystem::path(name) += L".exe";
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring entry = path.substr(start, end - start);
    start = end + 1;
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"')
      entry = entry.substr(1, entry.size() - 2);
    const std::filesystem::path folder(entry);
    if (entry.empty() || !folder.is_absolute()) continue;
    const std::wstring candidate = (folder / file).native();
    if (is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// CreateProcessW hands a file that is not a program image, such as a .bat
// or .cmd script, to cmd.exe, which reads the arguments by its own rules
// (%, &, | and ^ included); the quoting above is made for the C runtime
// only. So only a real program image ("MZ") is started.
bool is_program_image(const std::wstring& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  char magic[2] = {};
  DWORD got = 0;
  return ReadFile(file.get(), magic, sizeof magic, &got, nullptr) && got == 2 && magic[0] == 'M' &&
         magic[1] == 'Z';
}

class PipeReader final : public OutputPipe {
 public:
  explicit PipeReader(Handle pipe) : pipe_(std::move(pipe)) {}

  // The bytes are passed on as they came: a line of a Windows program ends
  // in CR LF, and the CR stays in the line for the caller to trim.
  Read read_line(std::string& line) override {
    line.clear();
    for (;;) {
      if (pos_ == len_) {
        DWORD n = 0;
        if (!ReadFile(pipe_.get(), buf_, sizeof buf_, &n, nullptr)) {
          const DWORD error = GetLastError();
          if (error == ERROR_BROKEN_PIPE) return line.empty() ? Read::End : Read::Line;
          return Read::Failed;
        }
        // A writer's zero-byte write arrives as an empty read: not the end.
        if (n == 0) continue;
        pos_ = 0;
        len_ = n;
      }
      const char* start = buf_ + pos_;
      const void* feed = std::memchr(start, '\n', len_ - pos_);
      const size_t take =
          feed ? static_cast<size_t>(static_cast<const char*>(feed) - start) + 1 : len_ - pos_;
      line.append(start, take);
      pos_ += take;
      if (feed) return Read::Line;
    }
  }

 private:
  Handle pipe_;
  char buf_[8192];  // one read's worth; bytes after a line feed wait for the next call
  size_t pos_ = 0;
  size_t len_ = 0;
};

class WindowsChild final : public Child {
 public:
  WindowsChild(Handle process, DWORD pid, Handle wake, Handle out, Handle err)
      : process_(std::move(process)),
        pid_(pid),
        wake_(std::move(wake)),
        out_(std::move(out)),
        err_(std::move(err)) {}

  std::optional<uint32_t> id() const override {
    if (pid_ == 0) return std::nullopt;
    return static_cast<uint32_t>(pid_);
  }

  std::unique_ptr<OutputPipe> take_stdout() override { return take(out_); }
  std::unique_ptr<OutputPipe> take_stderr() override { return take(err_); }

  Waited wait_or_wake() override {
    const HANDLE both[2] = {process_.get(), wake_.get()};
    const DWORD r = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    // A failed wait is reported as the end; wait() then blocks until the
    // real end, which is still reported.
    return r == WAIT_OBJECT_0 + 1 ? Waited::Woken : Waited::Exited;
  }

  // A manual-reset event stays set: every later wait_or_wake is woken too.
  void wake() override { SetEvent(wake_.get()); }

  std::optional<int32_t> wait() override {
    const DWORD r = WaitForSingleObject(process_.get(), INFINITE);
    collected_ = true;
    DWORD code = 0;
    if (r != WAIT_OBJECT_0 || !GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
    return static_cast<int32_t>(code);
  }

  // Exit code 1, as the task manager's "End task" leaves it. The handle
  // keeps the process object, so the id cannot pass to another process
  // while it is held.
  bool kill() override {
    if (collected_) return false;
    return TerminateProcess(process_.get(), 1) != 0;
  }

 private:
  static std::unique_ptr<OutputPipe> take(Handle& pipe) {
    if (!pipe) return nullptr;
    return std::make_unique<PipeReader>(std::move(pipe));
  }

  Handle process_;
  DWORD pid_;
  Handle wake_;
  Handle out_;
  Handle err_;
  std::atomic<bool> collected_{false};
};

}  // namespace

SpawnResult spawn_child(const ProcessCommand& command) {
  auto fail = [](std::string error) { return SpawnResult{nullptr, std::move(error)}; };

  std::wstring program;
  if (!command.program.has_parent_path()) {
    std::optional<std::wstring> found = search_path(command.program);
    if (!found) return fail(system_message(ERROR_FILE_NOT_FOUND));
    program = *found;
  } else {
    std::error_code ec;
    program = std::filesystem::absolute(command.program, ec).native();
    if (ec) return fail(ec.message());
  }
  if (!is_regular_file(program)) return fail(system_message(ERROR_FILE_NOT_FOUND));
  if (!is_program_image(program)) return fail(system_message(ERROR_BAD_EXE_FORMAT, narrow(program)));

  std::string error;
  std::optional<std::wstring> line = command_line(program, command.args, error);
  if (!line) return fail(error);

  Handle out_read, out_write, err_read, err_write;
  if (!make_pipe(out_read, out_write, false) || !make_pipe(err_read, err_write, false))
    return fail(last_error());
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr));
  if (!null_in) return fail(last_error());
  Handle wake(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!wake) return fail(last_error());

  HandleList handles({null_in.get(), out_write.get(), err_write.get()});
  if (!handles.ok()) return fail(last_error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_in.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = handles.get();

  const std::wstring& folder = command.working_dir.native();
  auto start = [&](DWORD extra, PROCESS_INFORMATION& info) {
    // CREATE_NO_WINDOW: a console program such as java.exe gets its console
    // without a window. No environment block: the child gets the launcher's.
    return CreateProcessW(program.c_str(), line->data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | extra, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo,
                          &info) != 0;
  };
  PROCESS_INFORMATION info{};
  // A launcher started inside a job (by a terminal or a tool) would take the
  // game down with it when the job closes; the game leaves the job where the
  // job allows that, and stays in it where it does not.
  BOOL in_job = FALSE;
  bool started = IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) && in_job &&
                 start(CREATE_BREAKAWAY_FROM_JOB, info);
  if (!started && !start(0, info)) return fail(system_message(GetLastError(), narrow(program)));
  CloseHandle(info.hThread);
  // The child holds its own ends now; the pipes end when it (and any
  // process it passed them to) is gone.
  out_write.reset();
  err_write.reset();
  return SpawnResult{std::make_unique<WindowsChild>(Handle(info.hProcess), info.dwProcessId,
                                                    std::move(wake), std::move(out_read),
                                                    std::move(err_read)),
                     {}};
}

}  // namespace platform
