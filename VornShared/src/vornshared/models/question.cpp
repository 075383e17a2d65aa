/*
 * Picks a question's headline; a prompt that is present but empty still wins.
 */
#include "vornshared/models/question.h"

#include "vornshared/words/localized.h"

namespace VornShared {

std::string Question::headline() const {
  if (prompt) return *prompt;
  if (subject) return *subject;
  return L("Waiting for an answer");
}

}  // namespace VornShared
