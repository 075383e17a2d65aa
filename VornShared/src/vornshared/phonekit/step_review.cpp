// The step review summary: one row per topic with the answer given to it,
// or "Skipped", under an "Answers sent" block once the Mac sent them.
#include "vornshared/phonekit/cleared_illustration.h"
#include "vornshared/phonekit/internal/question_parts.h"
#include "vornshared/phonekit/rows.h"
#include "vornshared/phonekit/status.h"
#include "vornshared/phonekit/type.h"
#include "vornshared/words/localized.h"

namespace VornShared::QuestionParts {

using namespace views;

namespace {

// An empty answer is the only sign of a skipped topic. This one test picks the wording, weight and
// colour of the second line, the mark and the spoken label, so they can't disagree.
Node topicRow(const std::string& topic, const std::string& answer) {
  bool skipped = answer.empty();
  Node said =
      skipped ? phoneFont(text(L("Skipped")), PhoneType::rowTitle, Weight::regular).foreground(PhoneColour::secondary)
              : phoneFont(text(answer), PhoneType::rowTitle, Weight::medium).foreground(PhoneColour::text);
  Node texts = vstack({phoneFont(text(topic), PhoneType::line).foreground(PhoneColour::secondary), std::move(said)},
                      PhoneTokens::Size::rowLineGap, HAlign::leading)
                   .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}});
  // The mark is hidden from accessibility, so the label on the row has to say the state: topic
  // "Scope" with answer "Small" reads "Scope, Small", and with an empty answer the word for
  // "Skipped" follows the comma.
  return hstack(
             {StatusMark{skipped ? StatusMark::State::idle() : StatusMark::State::done(), 22}.body(), std::move(texts)},
             PhoneTokens::Size::rowGap)
      .padding({10, 16, 10, 16})
      .frame({.maxWidth = infinity,
              .minHeight = PhoneTokens::Size::rowMinHeight,
              .alignment = {HAlign::leading, VAlign::center}})
      .hitRectangle()
      .accessibilityLabel(topic + ", " + (skipped ? L("Skipped") : answer));
}

}  // namespace

std::vector<Node> stepReview(const QuestionCardView& card) {
  const auto& steps = card.offer.steps;
  std::vector<std::string> topics = steps ? steps->topics : std::vector<std::string>{};
  // Steps can be there without a review; the list is then empty and each topic reads as skipped.
  std::vector<std::string> answers = steps && steps->review ? *steps->review : std::vector<std::string>{};
  std::vector<Node> parts;
  // Any other outcome, or none yet, leaves the rows without the block above them.
  if (card.outcome && card.outcome->result == RelayStatus::Outcome::Result::sent)
    parts.push_back(vstack({ClearedIllustration{}.body().frame({.height = 104}),
                            phoneFont(text(L("Answers sent")), PhoneType::header, Weight::semibold)
                                .foreground(PhoneColour::text)
                                .id("answers-sent")},
                           10)
                        .frame({.maxWidth = infinity, .alignment = {HAlign::center, VAlign::center}}));
  std::vector<Node> rows;
  // Topics set the number of rows and answers are matched by position: with 3 topics and 2 answers
  // the third row gets an empty answer, and an answer past the last topic is dropped.
  for (std::size_t i = 0; i < topics.size(); ++i) {
    // Dividers go between rows only, so 3 topics make 5 nodes.
    if (i > 0) rows.push_back(SurfaceDivider{}.body());
    rows.push_back(topicRow(topics[i], i < answers.size() ? answers[i] : std::string()));
  }
  parts.push_back(PhoneSurface{std::move(rows)}.body());
  return parts;
}

}  // namespace VornShared::QuestionParts
