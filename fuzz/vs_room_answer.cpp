// What a paired phone sends the Mac room inside the room: the input is the
// sealed plaintext, sealed here from the room's one phone, and taken by the
// answer intake against a dialog, a talk request and a stop offer. No relay
// is open, so every reply fails to send and is only logged; the core
// answers yes to everything.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "memory_store.h"
#include "vornshared/relay/sealing.h"
#include "vornshared/room/mac_room.h"

namespace {

class YesCore final : public VornShared::PhoneAnswering {
 public:
  Result<void> answerFromPhone(std::string_view, std::string_view, std::int64_t) override { return {}; }
  Result<void> decideFromPhone(std::uint64_t, bool, std::string_view) override { return {}; }
  Result<std::map<std::int64_t, bool>> ticksFromPhone(std::string_view, std::string_view) override {
    return std::map<std::int64_t, bool>{{1, true}};
  }
  Result<bool> toggleFromPhone(std::string_view, std::string_view, std::int64_t) override { return true; }
  Result<void> submitFromPhone(std::string_view, std::string_view) override { return {}; }
};

VornShared::Entry asking() {
  VornShared::Entry entry;
  entry.paneId = "%1";
  entry.target = "w1";
  entry.kind = "claude";
  entry.needsYou = true;
  VornShared::Question question;
  question.id = "q1";
  for (std::int64_t key = 1; key <= 2; ++key) {
    VornShared::Choice choice;
    choice.key = key;
    choice.label = "Choice";
    choice.ticked = false;
    question.choices.push_back(choice);
  }
  question.ask = VornShared::Ask{{{"One", false}}, 0, true, {}};
  entry.question = question;
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::MemoryStore store;
  static YesCore core;
  static const hpke::Key phoneKey = hpke::derive_private("fuzz phone");
  static VornShared::MacRoom* room = [] {
    auto state = VornShared::MacRoomState::fresh();
    state.devices.push_back(
        {"d1", "Phone", *hpke::public_of(phoneKey), std::string(65, '\x04'), "", std::nullopt, 0, 0, 0});
    (void)state.save(store);
    auto made = VornShared::MacRoom::make(
        store, "http://127.0.0.1:9", "Mac", core, [] { return std::int64_t{100}; },
        [](const VornShared::PairingAsk&) { return false; });
    VornShared::TalkMessage request;
    request.id = 7;
    request.reason = "approval";
    (*made)->offer(std::vector<VornShared::Entry>{asking()}, {request}, false);
    return made->release();
  }();
  static const VornShared::MacRoom::Device device = room->devices()[0];
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto sealed =
      VornShared::Sealing::sealBytes(text, room->room(), "d1", "mac", 600, "id", room->macPublicKey(), &phoneKey);
  if (sealed) room->takeMessage(*sealed, device);
  return 0;
}
