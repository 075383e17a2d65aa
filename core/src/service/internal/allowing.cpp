/*
 * Turns standing allowances into what the app reads: a failure with a code and a sentence when one
 * is refused, and changed keys in an entry's JSON when one covers it or could.
 */
#include "service/internal/allowing.h"

#include <fmt/format.h>

#include <variant>

#include "answering/screen.h"

namespace service::allowing {

using namespace answering;

namespace {

constexpr auto kShownFor = std::chrono::seconds(60);

std::string_view sentence(allow::Refusal refusal) {
  switch (refusal) {
    case allow::Refusal::not_a_request:
      return "There's nothing to allow in this question. Answer it as usual.";
    case allow::Refusal::unsure:
      return "Vorn can't read this question well enough to allow it. Answer it in its terminal.";
    case allow::Refusal::risky:
      return "Risky requests can't be allowed for a session. Answer this one yourself.";
    case allow::Refusal::no_plain_yes:
      return "This question has no plain Yes for Vorn to press. Answer it as usual.";
    case allow::Refusal::elsewhere:
      return "This agent runs outside Vorn, so Vorn can't answer it by itself.";
  }
  // Reached only by a value without a case above; a new reason left out of the switch would give
  // the app an empty message.
  return "";
}

}  // namespace

Failure allowing_failure(std::string_view target, const inbox::AllowRefusal& refusal) {
  // The refusal is either about the claim on the question or about the allowance itself. A claim
  // refusal other than `answered` is reported as stale.
  if (const auto* claim = std::get_if<inbox::Refusal>(&refusal))
    return *claim == inbox::Refusal::answered ? answered(target) : stale(target);
  const auto reason = std::get<allow::Refusal>(refusal);
  return {std::string(allow::word(reason)), std::string(sentence(reason))};
}

// Expects `object` to hold the entry's own keys already, since it overwrites or erases some of
// them. A covered entry gets no "can_allow", even if its question would qualify.
void describe(const inbox::Entry& entry, nlohmann::json& object, clocks::Steady now) {
  if (entry.covered()) {
    object["question"] = nullptr;
    object["reported"] = "working";
  } else if (entry.question && allow::allowable(*entry.question, entry.origin)) {
    const auto same = allow::Same::of(*entry.question, entry.cwd);
    object["can_allow"] = {{"what", allow::word(allow::what_of(same))}, {"words", same.words()}};
  }
  if (entry.allowed && now - entry.allowed->when >= kShownFor) object.erase("allowed");
}

}  // namespace service::allowing
