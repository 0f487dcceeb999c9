// Schannel: curl reads the file itself (CURLOPT_CAINFO, a UTF-8 path in
// curl's Unicode build) and checks the server's chain against it alone, so
// a handle with the extra authority trusts nothing else. Schannel in curl
// 7.88 matches the certificate's DNS names only: test servers are reached
// as "localhost", not by address.
#include <curl/curl.h>

#include "ctx/extra_ca.h"
#include "ctx/paths.h"

namespace tolvane {

struct ExtraCa::Held {
  std::string file;  // UTF-8
};

ExtraCa::ExtraCa(std::unique_ptr<Held> held) : held_(std::move(held)) {}
ExtraCa::~ExtraCa() = default;

Result<std::unique_ptr<ExtraCa>> ExtraCa::load(const std::string& file) {
  // Read here as well, so that a missing or empty file fails when the
  // client is built, as it does on the other systems, not at each request.
  auto text = read_file(path_from_utf8(file));
  if (!text) return Error("reading " + file + ": cannot open the certificate file");
  if (text->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    return Error("reading " + file + ": no certificate in it");
  return std::unique_ptr<ExtraCa>(new ExtraCa(std::make_unique<Held>(Held{file})));
}

void ExtraCa::apply(CURL* easy) const {
  curl_easy_setopt(easy, CURLOPT_CAINFO, held_->file.c_str());
  // A test authority names no revocation service, which Schannel counts as
  // a failed check; a certificate known to be revoked is still refused.
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

}  // namespace tolvane
