/*
 * Produces desktop-entry text and writes it to disk. exec_value quotes and escapes each Exec
 * argument, then passes the whole line through escape_string, so the two escapings stack. render
 * joins the already escaped pairs, and write_whole lands the text through a temporary sibling and
 * a rename.
 */
#include "desktop_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::desktop_entry {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() {
  return {errno, std::system_category()};
}

// The characters that oblige an Exec argument to be quoted.
bool needs_quotes(std::string_view arg) {
  // An empty argument is quoted so that it stays one argument, written as two double quotes,
  // instead of vanishing.
  if (arg.empty()) return true;
  return arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

std::string exec_argument(std::string_view arg, bool quote) {
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    // Example: quoted, a$b becomes "a\$b"; escape_string later doubles that backslash, so the file
    // holds "a\\$b".
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

}  // namespace

std::string escape_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        // Only a space at index 0 becomes \s: " x" gives "\sx", while "a b" stays as it is.
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string exec_value(const std::string& program, const std::vector<std::string>& args) {
  std::string line = exec_argument(program, true);
  for (const std::string& arg : args) {
    line += ' ';
    line += exec_argument(arg, needs_quotes(arg));
  }
  return escape_string(line);
}

std::string render(const Keys& keys) {
  std::string text = "[Desktop Entry]\n";
  for (const auto& [key, value] : keys) {
    text += key;
    text += '=';
    text += value;
    text += '\n';
  }
  return text;
}

std::error_code write_whole(const fs::path& file, std::string_view text, fs::perms mode) {
  fs::path temp = file;
  // For "Tolvane.desktop" the sibling is "Tolvane.tmp", in the same folder, so the rename stays on
  // one file system.
  temp.replace_extension("tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return last_error();
  std::error_code error;
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0 && !error) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = last_error();
    } else {
      data += n;
      left -= static_cast<size_t>(n);
    }
  }
  // fchmod is not reduced by the umask, so the file gets exactly `mode` rather than the 0600 given
  // to open.
  if (!error && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) error = last_error();
  // A close failure counts only when no earlier step failed, so the first error is the one
  // returned.
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error && ::rename(temp.c_str(), file.c_str()) != 0) error = last_error();
  if (error) ::unlink(temp.c_str());
  return error;
}

}  // namespace platform::desktop_entry
