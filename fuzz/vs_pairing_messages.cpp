// The pairing and device records and the phone's requests as their readers
// meet them outside a message (a record inside a reply or a frame), and the
// same bytes as a relay message, written back when they read.
#include <cstdint>
#include <string_view>

#include "base/json/read.h"
#include "vornshared/relay/relay_json.h"
#include "vornshared/relay/relay_message.h"

namespace {

template <class... Records>
void readAll(const nlohmann::json& value) {
  (..., (void)VornShared::decode<Records>(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto message = VornShared::RelayMessage::from(text)) (void)VornShared::RelayMessage::from(message->json());
  auto parsed = json::parse(text);
  if (!parsed) return 0;
  auto value = VornShared::RelayJSON::readKeys(*parsed);
  if (!value) return 0;
  using namespace VornShared;
  readAll<PairRequest, PairOK, PairRefused, Revoke, Rekey, TaskStart, BringBackRequest, SignInRequest, SignInInput,
          SignInCancel>(*value);
  return 0;
}
