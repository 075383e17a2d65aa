// A fresh self-signed certificate for the stand-ins: a P-256 key made at
// start (nothing is built in), valid only for the address 127.0.0.1, for
// a week. Tests trust the PEM text explicitly.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <expected>
#include <memory>
#include <string>

namespace services {

struct Certificate {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
  std::string pem() const;  // the certificate only, never the key
};

std::expected<Certificate, std::string> make_certificate();

}  // namespace services
