/*
 * Produces the bytes a phone signs for its requests and checks typed text before it is sent. The
 * layout of those bytes belongs to `relay_signed`; the functions here only pass the fields on.
 */
#include "vornshared/relay/phone_requests.h"

#include "common/relay_signed.h"
#include "vornshared/relay/cloud_wire.h"
#include "vornshared/words/unicode_text.h"

#include <unicode/utf8.h>

namespace VornShared {

std::string TaskStart::bytes(std::string_view room, std::string_view deviceId, std::string_view requestId,
                             std::string_view project, std::string_view kind, std::string_view request,
                             std::uint64_t seq, std::int64_t signedAt) {
  // The fields go by position and most are string views, so a swap would compile yet change what
  // is signed. `room` and `seq` are signed but aren't members of the request.
  return relay_signed::task({room, deviceId, requestId, project, kind, request, seq, signedAt});
}

std::optional<PhoneText::Problem> TaskStart::problem(std::string_view request) {
  return PhoneText::problem(request, CloudWire::requestMost);
}

std::string BringBackRequest::bytes(std::string_view room, std::string_view deviceId, std::string_view requestId,
                                    std::string_view project, const std::optional<std::string>& taskId,
                                    std::uint64_t seq, std::int64_t signedAt) {
  // An absent task stays distinct from an empty one. The view borrows from `taskId`, which
  // outlives the call.
  std::optional<std::string_view> task;
  if (taskId) task = *taskId;
  return relay_signed::back({room, deviceId, requestId, project, task, seq, signedAt});
}

bool SignInInput::hasControl(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    // Tab and line breaks count too; malformed UTF-8 reads as U+FFFD and passes.
    if (c < 32 || c == 127) return true;
  }
  return false;
}

bool SignInInput::fits(std::string_view text) {
  return !text.empty() && graphemes(text).size() <= most && !hasControl(text);
}

}  // namespace VornShared
