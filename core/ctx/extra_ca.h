// The extra certificate authority of HttpConfig::extra_ca_file (tests only:
// the authority of their loopback servers), held in the form the TLS library
// takes it. Loaded once when the client is built, then read-only; applied to
// easy handles on any thread. One body per TLS back end: OpenSSL (Linux)
// adds the certificates to each connection's store on top of the system's;
// Schannel (Windows) takes the file itself and then trusts only it.
#pragma once

#include <memory>
#include <string>

#include "ctx/result.h"

typedef void CURL;

namespace tolvane {

class ExtraCa {
 public:
  // Fails with "reading {file}: ..." when the file cannot be read or holds
  // no certificate.
  static Result<std::unique_ptr<ExtraCa>> load(const std::string& file);
  ~ExtraCa();
  ExtraCa(const ExtraCa&) = delete;
  ExtraCa& operator=(const ExtraCa&) = delete;

  // Sets the handle's options so that its TLS connections trust the authority.
  void apply(CURL* easy) const;

 private:
  struct Held;
  explicit ExtraCa(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

}  // namespace tolvane
