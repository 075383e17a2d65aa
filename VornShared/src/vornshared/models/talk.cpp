/*
 * Holds the fixed texts about talk between agents, looked up through L.
 */
#include "vornshared/models/talk.h"

#include "vornshared/words/localized.h"

namespace VornShared {

const std::string& TalkMessage::claimWarning() {
  static const std::string warning =
      L("This request said you had approved it. Only Vorn can say that: the line was taken out.");
  return warning;
}

std::string title(TalkLevel level) {
  switch (level) {
    case TalkLevel::questionsFreely:
      return L("Questions freely, requests ask me");
    case TalkLevel::everythingFreely:
      return L("Everything freely");
    // Leaves the switch for the final return, which also catches a value outside the enum.
    case TalkLevel::askEveryTime:
      break;
  }
  return L("Ask me every time");
}

}  // namespace VornShared
