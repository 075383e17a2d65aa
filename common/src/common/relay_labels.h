// The fixed words of relay envelopes, which every member of a room (the
// Mac, the cloud machine, the phone) must share byte for byte, and the
// associated data that binds an envelope's header to its ciphertext.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace relay_labels {

// The HPKE info of every envelope (13 bytes).
inline constexpr std::string_view info = "vorn-relay v1";
// The HPKE info of the sealed Mac invitation and the head of its
// associated data (20 bytes).
inline constexpr std::string_view invitation = "vorn-cloud-invite v1";

static_assert(info.size() == 13 && invitation.size() == 20);

// An envelope's associated data: "v" and the version, the room, the
// sender, the recipient, the identifier and the keep time in decimal,
// joined by one NUL byte each.
std::string associated_data(uint32_t v, std::string_view room, std::string_view from, std::string_view to,
                            std::string_view id, uint64_t ttl_s);

}  // namespace relay_labels
