// The files the transfer keeps for itself but reads back as outside input:
// a received-project record and a send base.
#include <cstdint>
#include <string_view>

#include "transfer/changes/changes.h"
#include "transfer/unpack/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto record = transfer::unpack::parse_record(text)) (void)transfer::unpack::written(*record);
  if (auto base = transfer::changes::parse_base(text)) (void)transfer::changes::to_json(*base);
  return 0;
}
