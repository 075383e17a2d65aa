// The tests' way into the room: its own senders, for a message sent by hand,
// and whether it holds pushes back. Each runs on the room's queue and blocks
// until done, as the room's operations do.
#pragma once

#include "vornshared/room/mac_room.h"

#include <optional>
#include <vector>

namespace VornShared {

struct MacRoomPeer {
  // It takes the room's next number, saved before anything is sent (a failed
  // save fails the send with nothing sent), and seals it for that phone alone.
  static std::expected<void, MacRoomFailure> send(MacRoom& room, const RelayMessage::Body& body,
                                                  const MacRoom::Device& device,
                                                  const std::optional<PushNotice>& push = std::nullopt) {
    return room.queue_->sync([&] { return room.sendNow(body, device, push); });
  }

  // The same message to each phone given, in that order: their numbers are
  // taken together in one save before any is sent; a phone it can't be
  // sealed or sent for doesn't hold back the others, and the first such
  // failure is the result.
  static std::expected<void, MacRoomFailure> send(MacRoom& room, const RelayMessage::Body& body,
                                                  const std::vector<MacRoom::Device>& devices,
                                                  const std::optional<PushNotice>& push = std::nullopt) {
    std::vector<MacRoom::Outgoing> messages;
    for (const auto& device : devices) messages.push_back({body, device, push});
    return room.queue_->sync([&] { return room.sendNow(messages); });
  }

  static bool holdingPushes(MacRoom& room) {
    return room.queue_->sync([&] { return room.holdingPushes_; });
  }
};

}  // namespace VornShared
