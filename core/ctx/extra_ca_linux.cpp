// OpenSSL: the certificates are parsed once and added to the store of each
// TLS context curl makes, next to the system's authorities.
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <vector>

#include "ctx/extra_ca.h"

namespace tolvane {

// Owns the certificates parsed by load and frees each one when the ExtraCa is destroyed.
struct ExtraCa::Held {
  std::vector<X509*> certs;
  ~Held() {
    for (X509* c : certs) X509_free(c);
  }
  // Called by curl for each new TLS context; user is the pointer apply registered, so this ExtraCa
  // must outlive every handle it was applied to.
  static CURLcode add_to_context(CURL*, void* ssl_ctx, void* user) {
    auto* self = static_cast<const Held*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    for (X509* c : self->certs) X509_STORE_add_cert(store, c);
    return CURLE_OK;
  }
};

ExtraCa::ExtraCa(std::unique_ptr<Held> held) : held_(std::move(held)) {}
ExtraCa::~ExtraCa() = default;

Result<std::unique_ptr<ExtraCa>> ExtraCa::load(const std::string& file) {
  BIO* bio = BIO_new_file(file.c_str(), "r");
  if (!bio) return Error("reading " + file + ": cannot open the certificate file");
  auto held = std::make_unique<Held>();
  // Reads until PEM_read_bio_X509 returns null, at end of file or at the first block it cannot
  // parse; certificates read before that are kept.
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
    held->certs.push_back(cert);
  BIO_free(bio);
  // A readable file with no parsable certificate fails here rather than at the first request.
  if (held->certs.empty()) return Error("reading " + file + ": no certificate in it");
  return std::unique_ptr<ExtraCa>(new ExtraCa(std::move(held)));
}

void ExtraCa::apply(CURL* easy) const {
  // The callback and its data are set together; the data is the raw Held pointer, not a copy.
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Held::add_to_context);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, held_.get());
}

}  // namespace tolvane
