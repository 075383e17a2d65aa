// The app's reading of a repeated reply against the one before: two reply
// lines, split at the first newline. Whenever the reading says the second
// differs only in the clock's numbers, decoding it whole must give the
// first's decoding with those numbers put in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "vornshared/client/timed_reply.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/inbox_list.h"

namespace {

using namespace VornShared;

constexpr std::string_view kId = "7";

// The list a reply line decodes to, as the client reads it; to request 7
// only, or to any.
std::optional<InboxList> inbox(std::string_view line, bool toSeven) {
  auto reply = Json::parse(line.begin(), line.end(), nullptr, false);
  if (reply.is_discarded() || !reply.is_object() || !reply.contains("result") || reply.contains("error")) return {};
  const Json id = reply.value("id", Json());
  if (!id.is_string() || (toSeven && id != kId)) return std::nullopt;
  auto list = decode<InboxList>(reply["result"]);
  return list ? std::optional(std::move(*list)) : std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto split = text.find('\n');
  if (split == std::string_view::npos) return 0;
  const std::string_view before = text.substr(0, split), now = text.substr(split + 1);
  const auto numbers = TimedReply(std::string(before), inboxTimedPlaces).numbersIn(now, kId);
  auto was = inbox(before, false);
  if (!numbers || !was) return 0;
  for (const auto& number : *numbers) putInTimed(*was, number);
  if (inbox(now, true) != was) std::abort();
  return 0;
}
