// Errors as values: one Result<T> for the whole back end. An Error is a chain
// of context messages around a cause; each layer adds one frame naming its
// action and object. Used from every thread; values are plain copies.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tolvane {

// What a caller may branch on. Most errors are Other; the network layer
// marks the kinds that change what the caller does next.
enum class ErrorKind {
  Other,
  Offline,   // no connection could be made (DNS, refused, unreachable)
  Status,    // the server answered with a status outside 200-299
  Timeout,   // the exchange took longer than its limit
  NotFound,  // a local file or record is missing
  Checksum,  // downloaded bytes did not match their digest
  BadPath,   // a name from outside would leave its folder
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Other)
      : kind_(kind), frames_{std::move(message)} {}

  // Wraps this error in one more context frame (outermost first).
  Error context(std::string frame) && {
    frames_.insert(frames_.begin(), std::move(frame));
    return std::move(*this);
  }
  Error context(std::string frame) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(frame));
  }

  ErrorKind kind() const { return kind_; }
  int status() const { return status_; }
  Error& with_status(int status) {
    status_ = status;
    return *this;
  }
  const std::vector<std::string>& frames() const { return frames_; }
  // The innermost message: the cause without its contexts.
  const std::string& cause() const { return frames_.back(); }

  // The chain joined by ": ", outermost first: the text that leaves the back end.
  std::string text() const {
    std::string out;
    for (size_t i = 0; i < frames_.size(); ++i) {
      if (i) out += ": ";
      out += frames_[i];
    }
    return out;
  }

 private:
  ErrorKind kind_ = ErrorKind::Other;
  int status_ = 0;
  std::vector<std::string> frames_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

  // Adds a context frame to a failure; a success passes through.
  Result context(std::string frame) && {
    if (!ok()) return std::move(*this).error().context(std::move(frame));
    return std::move(*this);
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::move(error)) {}

  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { return *err_; }
  Error&& error() && { return std::move(*err_); }

  Result context(std::string frame) && {
    if (!ok()) return std::move(*err_).context(std::move(frame));
    return std::move(*this);
  }

 private:
  std::optional<Error> err_;
};

using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace tolvane

// Early return of a failure, keeping the value otherwise:
//   TRY(auto text, read_file(path));
#define TOLVANE_CONCAT_(a, b) a##b
#define TOLVANE_CONCAT(a, b) TOLVANE_CONCAT_(a, b)
#define TRY_IMPL_(tmp, decl, expr) \
  auto tmp = (expr);               \
  if (!tmp.ok()) return std::move(tmp).error(); \
  decl = std::move(tmp).value()
#define TRY(decl, expr) TRY_IMPL_(TOLVANE_CONCAT(try_tmp_, __LINE__), decl, expr)
// Early return of a failed Status.
#define TRY_STATUS(expr)                                          \
  do {                                                            \
    auto try_status_ = (expr);                                    \
    if (!try_status_.ok()) return std::move(try_status_).error(); \
  } while (0)
