// The app library's decoding of the replies it reads itself (settings,
// chat, screen, routing, tools, suggestions, the away summary, a branch's
// state) and the words it makes from what agents and people wrote: why an
// agent asks, its notice, its island line, and the greeting after an absence.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vornkit/agents/agent_replies.h"
#include "vornkit/agents/why_asking.h"
#include "vornkit/attention/away_words.h"
#include "vornkit/attention/island.h"
#include "vornkit/attention/notification_plan.h"
#include "vornkit/attention/work_reminders.h"
#include "vornkit/settings/vorn_settings.h"

namespace {

// For records that nothing further is made from: the decoded result is dropped, so the decode
// itself is all that runs.
template <class T>
void decodes(const VornShared::Json& value) {
  (void)VornShared::decode<T>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A view over the input's own bytes, with no copy and no closing NUL, so readers must go by its
  // length. The three calls below take it before the JSON check, so text that isn't JSON reaches
  // them too; 200 bytes make the last argument of shortened 20.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)VornKit::WhyAsking::excerpt(text);
  (void)VornKit::WhyAsking::phrase(text);
  (void)VornKit::WhyAsking::shortened(text, size % 90);
  // The final false turns exceptions off: malformed text comes back as a discarded value, which
  // the next line must catch before a decode sees it.
  auto value = VornShared::Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return 0;
  decodes<VornKit::VornSettings>(value);
  // The record is moved into chatReply, so nothing may read chat after this call.
  if (auto chat = VornShared::decode<VornKit::ChatReplyWire>(value)) (void)VornKit::chatReply(std::move(*chat));
  decodes<VornKit::TerminalScreen>(value);
  decodes<VornKit::RoutePreview>(value);
  decodes<VornKit::SendOutcome>(value);
  decodes<VornKit::Providers>(value);
  decodes<VornKit::Suggestions>(value);
  decodes<VornKit::BranchState>(value);
  // The same value is tried as one type after another, and a refusal here only skips this block.
  // The count handed to spoken is the length of the waiting list, so the two agree.
  if (auto away = VornShared::decode<VornKit::AwaySummary>(value)) {
    (void)VornKit::AwayWords::title(*away);
    (void)VornKit::AwayWords::lead(*away);
    (void)VornKit::AwayWords::spoken(*away, static_cast<std::int64_t>(away->waiting.size()));
    (void)VornKit::AwayWords::ran(away->ran, away->stillWorking);
    for (const auto& finished : away->finished) {
      (void)VornKit::AwayWords::line(finished);
      (void)VornKit::AwayWords::files(finished.files, finished.changed);
    }
    (void)VornKit::Island::Back::of(*away, {});
  }
  if (auto entry = VornShared::decode<VornShared::Entry>(value)) {
    // Static, so the calendar is built at the first entry that decodes and shared by later inputs.
    static const VornKit::Calendar utc("UTC");
    // A fixed moment, 57 years of 365 days (20,805 days) after the epoch, which falls in December
    // 2026. With the real clock, the same input could give different words on another run.
    auto now = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 57);
    (void)VornKit::WhyAsking::sentence(*entry, now, utc, true);
    (void)VornKit::NotificationPlan::notice(*entry, false);
    (void)VornKit::Island::inboxLine(*entry, now);
    (void)VornKit::Island::headline({*entry}, std::nullopt, now);
    (void)VornKit::Island::tileLetter(VornKit::Island::stripName(*entry));
    // The question is optional and is dereferenced only when present; hints below takes the
    // optional itself, so it also runs without one.
    if (entry->question) (void)VornKit::Island::eyebrow(*entry->question);
    (void)VornKit::Island::hints(entry->question, 0);
  }
  return 0;
}
