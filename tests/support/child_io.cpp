/*
 * Splits the child's output into lines: read_line fills pending_ through the subclass's read_some
 * until a newline shows up or the output ends, then hands out one line.
 */
#include "support/child_io.h"

namespace testing_support {

std::optional<std::string> ChildIo::read_line() {
  size_t feed;
  while ((feed = pending_.find('\n')) == std::string::npos && !ended_) {
    char buffer[8192];
    const size_t n = read_some(buffer, sizeof buffer);
    if (n == 0) {
      ended_ = true;
    } else {
      pending_.append(buffer, n);
    }
  }
  if (feed == std::string::npos && pending_.empty()) return std::nullopt;
  std::string line = pending_.substr(0, feed);
  // With no newline the rest is the last line, so everything goes: for "ab\ncd", one call gives
  // "ab" and the next gives "cd".
  pending_.erase(0, feed == std::string::npos ? std::string::npos : feed + 1);
  if (feed != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace testing_support
