// The fixed words of the sealed transfer file. Both ends of a transfer
// (the Mac's service and the cloud machine's) must use the same bytes.
#pragma once

#include <string_view>

namespace transfer_labels {

// The file's first 17 bytes.
inline constexpr std::string_view line = "vorn-transfer v1\n";
// The start of the HPKE info (16 bytes), and the direction that ends it.
inline constexpr std::string_view format = "vorn-transfer-v1";
inline constexpr std::string_view to_cloud = "to-cloud";
inline constexpr std::string_view to_mac = "to-mac";
// The exporter context of the chunk key (24 bytes).
inline constexpr std::string_view payload = "vorn-transfer-payload-v1";

static_assert(line.size() == 17 && format.size() == 16 && to_cloud.size() == 8 && to_mac.size() == 6 &&
              payload.size() == 24);

}  // namespace transfer_labels
