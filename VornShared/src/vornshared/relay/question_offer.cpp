/*
 * Derives the headline and the tick rule from an offer's fields; a present prompt is used as it
 * stands, even an empty one.
 */
#include "vornshared/relay/question_offer.h"

#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <algorithm>

namespace VornShared {

std::string QuestionOffer::headline() const {
  if (prompt) return *prompt;
  return L("%@ is waiting for an answer", {agent.name});
}

std::string QuestionOffer::shownHeadline() const {
  if (kind == Kind::request) return CoreWords::say(headline());
  return headline();
}

// One tick choice is enough; no choices gives false.
bool QuestionOffer::takesSeveral() const {
  return std::ranges::any_of(choices, [](const Option& o) { return o.takes == Option::Takes::tick; });
}

}  // namespace VornShared
