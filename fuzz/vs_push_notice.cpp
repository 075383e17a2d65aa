// What the phone's notification side is handed: a push payload opened
// with a fixed pairing as a question's notice and as a move notice, the
// same bytes as a saved pairing and as an opened move notice, and a
// notice's text cleaned.
#include <cstdint>
#include <map>
#include <string_view>

#include "base/json/read.h"
#include "memory_store.h"
#include "vornshared/phone/phone.h"

namespace {

// The saved pairing in memory, with the relay corpus's keys, so that its
// sealed notices open.
using Store = fuzzing::MemoryStore;

Store& pairedStore() {
  static Store store = [] {
    Store made;
    VornShared::PhoneSession::State state{"0123456789abcdef0123456789abcdef",
                                          *hpke::public_of(hpke::derive_private("fixture room key")),
                                          std::nullopt,
                                          "d2",
                                          "token",
                                          "https://relay.example",
                                          hpke::derive_private("fixture phone key"),
                                          1,
                                          0};
    (void)state.save(made);
    return made;
  }();
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto payload = json::parse(text)) {
    (void)VornShared::PhoneSession::openNotice(*payload, pairedStore());
    (void)VornShared::PhoneSession::openMoveNotice(*payload, pairedStore());
  }
  if (auto notice = VornShared::MoveNotice::read(text)) (void)VornShared::MovePush::words(*notice);
  if (auto state = VornShared::PhoneSession::State::read(text))
    (void)VornShared::PhoneSession::State::read(state->json());
  (void)VornShared::PushNotice::clean(text);
  return 0;
}
