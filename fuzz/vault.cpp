// The vault's keychain item as it may be found: any bytes. What reads is
// written and read again as the same vault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/store/vault.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto vault = cloud::store::Vault::from_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!vault) return 0;
  (void)vault->key_pair();
  if (cloud::store::Vault::from_text(vault->text()) != vault) std::abort();
  return 0;
}
