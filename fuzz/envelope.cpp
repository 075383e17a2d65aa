// A relay envelope as it arrives: its JSON read (keys missing, doubled or
// of the wrong type), then opened at the room with fixed keys in both
// modes, so the base64, the encapsulated key and the AEAD see the input.
#include <cstdint>
#include <string_view>

#include "cloud/seal/seal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto room = *cloud::seal::KeyPair::from_private_b64("cnJycnJycnJycnJycnJycnJycnJycnJycnJycnJycnI=");
  static const auto device = *cloud::seal::KeyPair::from_private_b64("ZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGQ=");
  auto envelope = json::read<cloud::seal::Envelope>(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!envelope) return 0;
  (void)cloud::seal::open(*envelope, room);
  (void)cloud::seal::open(*envelope, room, device.public_key());
  return 0;
}
