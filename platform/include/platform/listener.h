// A one-purpose TCP listener for a redirect coming back from the browser:
// bound to one host at a port the system picks, connections taken one at a
// time with bounded waits. Owned by one thread; closed when destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Connection {
 public:
  virtual ~Connection() = default;  // closes the connection
  enum class Read { Data, End, Failed, TimedOut };
  // Appends what one receive gives, at most `max` bytes, waiting at most `timeout`.
  virtual Read read_some(std::string& out, size_t max, std::chrono::milliseconds timeout) = 0;
  // Sends all bytes; failures are the caller's to ignore.
  virtual bool write_all(std::string_view bytes) = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;  // stops listening
  virtual uint16_t port() const = 0;
  // One incoming connection, or none when the wait ran out or accepting failed.
  virtual std::unique_ptr<Connection> accept(std::chrono::milliseconds timeout) = 0;
};

struct ListenResult {
  std::unique_ptr<Listener> listener;
  std::string error;  // when there is no listener: the last bind error, or why the host gave no address
};

// Resolves the host and binds port 0 on each of its addresses in turn; the
// first that binds is used.
ListenResult listen_on(const std::string& host);

}  // namespace platform
