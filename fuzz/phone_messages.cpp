// An envelope's plaintext from a phone: any bytes, read strictly, and the
// signed bytes taken from what reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/wire/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = cloud::wire::Message::from_phone_json(text);
  if (!message) {
    (void)message.error().text();
    return 0;
  }
  (void)cloud::wire::task_signature_bytes("room", *message);
  (void)cloud::wire::back_signature_bytes("room", *message);
  (void)cloud::wire::answer_signature_bytes("room", *message);
  // What reads, written again, reads again.
  if (!cloud::wire::Message::from_json(message->to_json())) std::abort();
  return 0;
}
