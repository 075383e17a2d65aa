// The phones paired with this Mac as the cloud side needs them: listed with
// their keys so the cloud machine can register each one, handed the
// machine's offer one at a time, and told when a machine's room is gone.
// The Mac room is the one implementation.
#pragma once

#include "vornshared/relay/cloud_wire.h"
#include "vornshared/room/mac_room_error.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

// What the cloud machine is told of one phone.
struct CloudPhoneKeys {
  std::string deviceName;
  std::string hpkeKey;     // standard base64
  std::string signingKey;  // standard base64
  std::optional<std::string> pushToken;
  std::optional<std::string> pushEnv;
  bool operator==(const CloudPhoneKeys&) const = default;
};

struct CloudRoomPhone {
  std::string deviceId;
  CloudPhoneKeys keys;
  bool operator==(const CloudRoomPhone&) const = default;
};

class CloudPhoneRoom {
 public:
  virtual ~CloudPhoneRoom() = default;
  // In the room's device order; never a push token or environment.
  virtual std::vector<CloudRoomPhone> phones() = 0;
  // To the one paired phone with that id; fails when there is none or the send fails.
  virtual std::expected<void, MacRoomFailure> offer(const HostOffer& offer, std::string_view deviceId) = 0;
  // Every paired phone; one that can't be reached doesn't stop the others.
  virtual void removed(std::string_view room) = 0;
};

}  // namespace VornShared
