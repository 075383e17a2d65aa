// Runs a room as the cloud host will: joins its relay room as the owner
// over a relay-standin socket, sends the room's outs and hands it every
// frame the relay delivers, for tests that play the Macs and phones as
// members of the same room.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "cloud/relay/relay.h"
#include "cloud/room/room.h"

namespace support {

class RoomDriver {
 public:
  // Opens the room on the relay, joins it as "mac" and registers the
  // devices the first join lists.
  static std::expected<RoomDriver, std::string> join(cloud::room::Room& room, const cloud::relay::Relay& relay);

  // Puts each out on the socket, in order.
  std::expected<void, std::string> send(const cloud::room::Outs& outs);
  // Feeds the room each frame and sends what it returns, then what its
  // calls queued, until `done` holds; false when `limit` passed first or
  // the socket failed.
  bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

 private:
  RoomDriver(cloud::room::Room& room, cloud::relay::Socket socket) : room_(&room), socket_(std::move(socket)) {}
  cloud::room::Room* room_;
  cloud::relay::Socket socket_;
};

}  // namespace support
