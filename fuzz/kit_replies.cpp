// The app library's decoding of the replies it reads itself (settings,
// chat, screen, routing, tools, suggestions) and the words it makes from
// what agents and people wrote: why an agent asks, and its notice.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent_replies.h"
#include "notification_plan.h"
#include "vorn_settings.h"
#include "why_asking.h"

namespace {

template <class T>
void decodes(const VornShared::Json& value) {
  (void)VornShared::decode<T>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)VornKit::WhyAsking::excerpt(text);
  (void)VornKit::WhyAsking::phrase(text);
  (void)VornKit::WhyAsking::shortened(text, size % 90);
  auto value = VornShared::Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return 0;
  decodes<VornKit::VornSettings>(value);
  if (auto chat = VornShared::decode<VornKit::ChatReplyWire>(value)) (void)VornKit::chatReply(std::move(*chat));
  decodes<VornKit::TerminalScreen>(value);
  decodes<VornKit::RoutePreview>(value);
  decodes<VornKit::SendOutcome>(value);
  decodes<VornKit::Providers>(value);
  decodes<VornKit::Suggestions>(value);
  if (auto entry = VornShared::decode<VornShared::Entry>(value)) {
    static const VornKit::Calendar utc("UTC");
    auto now = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 57);
    (void)VornKit::WhyAsking::sentence(*entry, now, utc, true);
    (void)VornKit::NotificationPlan::notice(*entry, false);
  }
  return 0;
}
