// The app side's decoding of the service's replies, the words made from
// what they hold, and its translation of the service's texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/conductor_run.h"
#include "vornshared/models/conductor_split.h"
#include "vornshared/models/conductor_words.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/models/live_step.h"
#include "vornshared/models/spend.h"
#include "vornshared/models/task.h"
#include "vornshared/room/phone_replies.h"
#include "vornshared/words/command_text.h"
#include "vornshared/words/words.h"

namespace {

using namespace VornShared;

void words(const InboxList& list) {
  for (const auto& entry : list.entries) {
    (void)LiveStep::line(entry, Date{}, false);
    // Both the question and its command are optional, and the order of the tests keeps an absent
    // question from being dereferenced.
    if (entry.question && entry.question->command) {
      (void)CommandText::preview(*entry.question->command, 8, 600);
      (void)CommandText::answerReason(entry.target, *entry.question->command);
    }
  }
}

void words(const std::vector<ConductorRun>& runs) {
  for (const auto& run : runs) {
    (void)ConductorWords::summary(run);
    for (const auto& part : run.parts) (void)ConductorWords::line(part);
    for (const auto& project : run.projects) (void)ConductorWords::together(project);
  }
}

void words(const SpendToday& today) {
  for (const auto& row : today.agents) {
    (void)SpendWords::line(row);
    (void)SpendWords::detail(row);
  }
  (void)SpendWords::totalDetail(today.total);
  // Without a limit both limit sentences are skipped, while the price date below is still put into
  // words.
  if (today.limit) {
    (void)SpendWords::limit(*today.limit);
    (void)SpendWords::warning(*today.limit, today.total.tokens.total);
  }
  (void)SpendWords::asOf(today.pricesAsOf);
}

template <class T>
void read(const Json& value) {
  auto decoded = decode<T>(value);
  // The test is made per type at compile time: a T with no matching overload of words is only
  // decoded. The overloads must stay above this template, because argument-dependent lookup does
  // not search this unnamed namespace; one added below would be passed over without an error.
  if constexpr (requires { words(*decoded); })
    if (decoded) words(*decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // With exceptions turned off, malformed text comes back as a discarded value instead of a throw
  // that would end the run.
  auto value = Json::parse(text.begin(), text.end(), nullptr, false);
  // Nothing in the input says which reply it is, so each type is tried on the same value. Input
  // such as "{" is not JSON and goes straight to the two calls on raw text.
  if (!value.is_discarded()) {
    read<InboxList>(value);
    read<ConductorSplit>(value);
    read<ConductorStarted>(value);
    read<std::vector<ConductorRun>>(value);
    read<ConductorChanges>(value);
    read<TaskStarted>(value);
    read<TaskRecap>(value);
    read<Restored>(value);
    read<SpendToday>(value);
    read<PhoneReplies::Toggled>(value);
    read<PhoneReplies::Changes>(value);
    read<PhoneReplies::Plan>(value);
    read<PhoneReplies::Done>(value);
    read<PhoneReplies::CoreDiff>(value);
  }
  (void)CoreWords::say(text);
  (void)CommandText::preview(text, 4, 300);
  return 0;
}
