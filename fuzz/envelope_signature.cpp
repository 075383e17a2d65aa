// A phone's signing key and signature over the bytes it signed: the base64
// key, a NUL, the base64 signature, a NUL, then the signed bytes (which
// hold NULs of their own); the key is also read as an X25519 public key
// in either alphabet.
#include <cstdint>
#include <string_view>

#include "cloud/seal/seal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  auto next = [&rest] {
    const auto nul = rest.find('\0');
    const auto part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return part;
  };
  const auto key = next();
  const auto signature = next();
  (void)cloud::seal::verify_p256(key, rest, signature);
  (void)cloud::seal::public_key(key);
  return 0;
}
