// The app side's decoding of the service's replies and its translation of
// the service's texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "models/inbox_list.h"
#include "client/json_decode.h"
#include "words/words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = VornShared::Json::parse(text.begin(), text.end(), nullptr, false);
  if (!value.is_discarded()) (void)VornShared::decode<VornShared::InboxList>(value);
  (void)VornShared::CoreWords::say(text);
  return 0;
}
