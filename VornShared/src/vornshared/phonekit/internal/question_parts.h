// The parts of QuestionCardView's body, each drawn from the card: the
// question block, the answer area and its ticks mode, the step review, and
// what those share (a typed-answer row, the "Answer on your Mac" section,
// the tidied typed answer).
#pragma once

#include "vornshared/phonekit/question_card.h"

#include <optional>
#include <string>
#include <vector>

namespace VornShared::QuestionParts {

views::Node questionBlock(const QuestionCardView& card);
views::Node answerArea(const QuestionCardView& card);
views::Node tickedAnswers(const QuestionCardView& card);
// The review of a finished series: "Answers sent" once sent, then a row per topic.
std::vector<views::Node> stepReview(const QuestionCardView& card);

// A field for an option's typed answer; `sends`: with its own Send button,
// else its words go with Submit.
views::Node typedRow(const QuestionCardView& card, const QuestionOffer::Option& option, bool sends);
views::Node onMacSection(const std::vector<QuestionOffer::Option>& options);
// The option's typed words tidied into one line; none when blank.
std::optional<std::string> typedAnswer(const QuestionCardView::State& state, std::int64_t key);
// The sentence of what the relay would refuse in the option's typed words.
std::optional<std::string> typedProblem(const QuestionCardView::State& state, std::int64_t key);
// "Confirms with Face ID" when `needed`, else nothing.
std::string faceIdHint(bool needed);
// Every control of the answer area is off, and the area dimmed, while busy.
views::Node dimmedWhileBusy(views::Node area, const QuestionCardView& card);

}  // namespace VornShared::QuestionParts
