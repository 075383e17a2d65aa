/*
 * Makes a self-signed certificate with its private key in memory, and writes the certificate out
 * as PEM text. The key and the empty certificate come first, then the serial number, and a single
 * chain of steps fills in and signs the rest. The first step that fails stops that chain, and the
 * caller gets a short error text in place of a half-made certificate.
 */
#include "certificate.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace services {
namespace {

// The certificate is given as both issuer and subject of the context, as it signs itself.
// X509_add_ext stores a copy, so the extension made here is freed whether or not it was added.
bool add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return added;
}

}  // namespace

std::string Certificate::pem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  if (!out || PEM_write_bio_X509(out.get(), cert.get()) != 1) return {};
  char* data = nullptr;
  long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

std::expected<Certificate, std::string> make_certificate() {
  Certificate made;
  made.key.reset(EVP_EC_gen("P-256"));
  made.cert.reset(X509_new());
  if (!made.key || !made.cert) return std::unexpected(std::string("can't make a key"));
  X509* cert = made.cert.get();
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) return std::unexpected(std::string("no random bytes"));
  // Keeps the serial below 2^63, so it fits eight bytes as a positive number.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  bool ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
  BN_free(number);
  X509_NAME* name = X509_get_subject_name(cert);
  // Version 2 is how X.509 writes v3, which extensions need. The start lies a minute back for
  // clocks that run slightly behind. Signing comes last because the signature covers every field
  // set before it.
  ok = ok && X509_set_version(cert, 2) == 1 && X509_gmtime_adj(X509_getm_notBefore(cert), -60) &&
       X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600) && X509_set_pubkey(cert, made.key.get()) == 1 &&
       X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                  reinterpret_cast<const unsigned char*>("Vorn loopback stand-in"), -1, -1, 0) == 1 &&
       X509_set_issuer_name(cert, name) == 1 && add_extension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
       add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1") && X509_sign(cert, made.key.get(), EVP_sha256()) > 0;
  if (!ok) return std::unexpected(std::string("can't sign the certificate"));
  return made;
}

}  // namespace services
