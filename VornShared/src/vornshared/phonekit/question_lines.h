// Small lines around a question card's answers, each drawn from its
// fields alone: an option only the Mac can take, the warning of an
// offered request, what became of an answer, the note that sends the
// person to the Mac, and the capsule shown while an answer is confirmed
// or sent.
#pragma once

#include "vornshared/phonekit/palette.h"
#include "vornshared/relay/phone_answer.h"
#include "vornshared/relay/question_offer.h"

#include <string>

namespace VornShared {

// Not tappable; draws the same whatever `onMac` says.
struct OptionLine {
  QuestionOffer::Option option;
  bool faceID = false;
  bool onMac = true;
  views::Node body() const;
};

struct ClaimWarning {
  std::string text;
  views::Node body() const;
};

// The Mac's sentence in the app's language, a small note when `compact`,
// else a panel.
struct OutcomeLine {
  RelayStatus::Outcome outcome;
  bool compact = false;
  views::Node body() const;
};

// Draws the same whatever `question` says.
struct AnswerOnMacNote {
  bool question = true;
  views::Node body() const;
};

struct BusyLine {
  std::string text;
  bool faceID = false;
  views::Node body() const;
};

}  // namespace VornShared
