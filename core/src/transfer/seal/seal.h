// The sealed transfer file: what the transfer service stores is only
// ciphertext, bound to one transfer and one direction. An HPKE (auth mode)
// key agreement exports the key of a chunked ChaCha20-Poly1305 stream:
//   "vorn-transfer v1\n" | encapsulated key (32) | chunks of 65,536 bytes + 16-byte tag
// The last chunk's nonce marks it last, so a file cut at a chunk boundary
// is told apart ("truncated") from a changed one ("tampered").
// Opening removes its output on any failure: no partly opened file stays.
// Sealing shares the file's 4 MiB blocks between two threads it starts
// and joins before it returns (each with its own cipher context, one lock
// held only to count what was sealed); the reporter is called on the
// caller's thread alone.
//
//   transfer::seal::Keys keys{own_private, peer_public};
//   auto sealed = seal::seal_file(plain, sealed_path, transfer_id, /*to_mac=*/false, keys, reporter);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/transfer.h"

namespace transfer::seal {

inline constexpr uint64_t chunk = 65536;
inline constexpr uint64_t tag = 16;
inline constexpr uint64_t header = 49;

// The caller's key material: its own X25519 private key and the other
// side's public key. The own key is wiped when the value goes.
struct Keys {
  std::array<uint8_t, 32> own{};
  std::array<uint8_t, 32> peer{};
  ~Keys();
};

// The HPKE info of one transfer and direction.
std::string info(std::string_view transfer_id, bool to_mac);
// The sealed length of a plain file of `plain` bytes.
uint64_t sealed_length(uint64_t plain);
// The largest plain length whose sealed file stays within `sealed` bytes.
uint64_t largest_plain(uint64_t sealed);

// Both give the sealed file's length.
Result<uint64_t> seal_file(const fs::path& plain, const fs::path& sealed, std::string_view transfer_id, bool to_mac,
                           const Keys& keys, Reporter& reporter);
Result<uint64_t> open_file(const fs::path& sealed, const fs::path& plain, std::string_view transfer_id, bool to_mac,
                           const Keys& keys, Reporter& reporter);

}  // namespace transfer::seal
