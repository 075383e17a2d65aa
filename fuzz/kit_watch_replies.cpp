// The app library's decoding of the replies about split goals, review
// sends, today's spend and the talk book, and the words it makes from them:
// a draft's checks and edits, review texts, overlap texts, and the
// excerpts and lines of the agents' conversations.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vornkit/agents/overlap_watch.h"
#include "vornkit/agents/talk_words.h"
#include "vornkit/tasks/conductor_draft.h"
#include "vornkit/tasks/review.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)VornKit::TalkWords::excerpt(text);
  auto value = VornShared::Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return 0;
  // Held constant so that the texts which depend on the time come out the same each time an input
  // is replayed.
  auto now = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 57);
  if (auto split = VornShared::decode<VornShared::ConductorSplit>(value)) {
    VornKit::ConductorDraft draft(*split, "goal");
    (void)draft.whyNot();
    (void)draft.firstBranch();
    // The indexes come from the input's length, not from the draft's: 12 bytes give toggleWait(0,
    // 5) and drop(2). They may therefore lie past the end of a short draft. The edits build on
    // each other: drop works on the draft as toggleWait left it, and add on what drop left.
    draft.toggleWait(0, static_cast<std::ptrdiff_t>(size % 7));
    draft.drop(static_cast<std::ptrdiff_t>(size % 5));
    draft.add();
  }
  (void)VornShared::decode<VornKit::ConductorList>(value);
  // Only a line that yields a spot is put into words; the others are passed over.
  if (auto diff = VornShared::decode<VornShared::TaskFileDiff>(value))
    for (const auto& hunk : diff->hunks)
      for (const auto& line : hunk.lines)
        if (auto spot = VornKit::ReviewSpot::of(line, diff->path)) (void)VornKit::ReviewWords::place(*spot);
  // The order of the test matters: review must hold a value before its optional paths can be
  // looked at.
  if (auto review = VornShared::decode<VornKit::ReviewOutcome>(value); review && review->paths)
    (void)VornKit::ReviewWords::changed(*review->paths);
  if (auto overlap = VornShared::decode<VornShared::Overlap>(value)) {
    (void)VornKit::OverlapWords::line(*overlap);
    // The agents come from the overlap itself, so card is asked only about agents the overlap
    // names.
    for (const auto& agent : overlap->agents) (void)VornKit::OverlapWords::card(*overlap, agent);
  }
  (void)VornShared::decode<VornKit::TalkStarted>(value);
  if (auto thread = VornShared::decode<VornShared::TalkThread>(value)) {
    (void)VornKit::TalkWords::outcome(*thread);
    (void)VornKit::TalkWords::summary(*thread);
    (void)VornKit::TalkWords::turns(*thread, 6);
    (void)VornKit::TalkWords::folds(*thread, now);
  }
  // Not an alternative to the thread above: both decodes run on the same value, whatever the other
  // gave.
  if (auto message = VornShared::decode<VornShared::TalkMessage>(value)) {
    (void)VornKit::TalkWords::subtitle(*message, now);
    (void)VornKit::TalkWords::meta(*message, "10:00");
    (void)VornKit::TalkWords::when(*message, std::nullopt, true);
  }
  // Zero tells libFuzzer that the input was handled and may join the corpus; refused input returns
  // the same.
  return 0;
}
