// A received sealed transfer file, opened with fixed keys: the header, the
// chunk count and every tag check.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/hpke.h"
#include "transfer/seal/seal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string sealed = "/tmp/fuzz-transfer-sealed-" + std::to_string(getpid());
  static const std::string plain = sealed + ".plain";
  if (FILE* f = std::fopen(sealed.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  transfer::seal::Keys keys;
  keys.own = hpke::derive_private("cloud");
  keys.peer = *hpke::public_of(hpke::derive_private("mac"));
  auto reporter = transfer::Reporter::quiet();
  (void)transfer::seal::open_file(sealed, plain, "t-1", false, keys, reporter);
  return 0;
}
