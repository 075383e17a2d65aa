/*
 * Joins an envelope's header fields with NUL bytes, so that "ab", "c" and "a", "bc" give different
 * bytes.
 */
#include "common/relay_labels.h"

namespace relay_labels {

std::string associated_data(uint32_t v, std::string_view room, std::string_view from, std::string_view to,
                            std::string_view id, uint64_t ttl_s) {
  std::string out = "v" + std::to_string(v);
  for (auto piece : {room, from, to, id}) {
    out += '\0';
    out += piece;
  }
  out += '\0';
  out += std::to_string(ttl_s);
  return out;
}

}  // namespace relay_labels
