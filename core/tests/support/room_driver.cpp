#include "support/room_driver.h"

#include <variant>

#include "base/json/encode.h"
#include "cloud/seal/seal.h"

namespace support {

std::expected<RoomDriver, std::string> RoomDriver::join(cloud::room::Room& room, const cloud::relay::Relay& relay) {
  const auto& identity = room.identity;
  if (auto opened = relay.open_room(identity.room, cloud::seal::sha256_hex(identity.owner_secret), false); !opened) {
    return std::unexpected(opened.error());
  }
  room.identity.opened = true;
  auto socket = relay.connect(identity.room, {{"op", "hello"}, {"who", "mac"}, {"secret", identity.owner_secret}});
  if (!socket) return std::unexpected(socket.error());
  RoomDriver driver(room, std::move(*socket));
  for (const auto& op : room.rejoin_ops()) {
    if (auto sent = driver.socket_.send(op); !sent) return std::unexpected(sent.error());
  }
  return driver;
}

std::expected<void, std::string> RoomDriver::send(const cloud::room::Outs& outs) {
  for (const auto& out : outs) {
    std::expected<void, std::string> sent;
    if (const auto* send = std::get_if<cloud::room::Send>(&out)) {
      sent = socket_.send_envelope(json::encode(send->envelope), send->push);
    } else {
      sent = socket_.send(std::get<cloud::room::Op>(out).op);
    }
    if (!sent) return sent;
  }
  return {};
}

bool RoomDriver::pump_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    auto frame = socket_.recv(std::chrono::milliseconds(50));
    if (!frame) return false;
    if (!*frame) continue;
    if (!send(room_->on_relay(**frame))) return false;
    if (!send(std::exchange(room_->queued, {}))) return false;
  }
  return true;
}

}  // namespace support
