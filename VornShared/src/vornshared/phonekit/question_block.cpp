// The question block of every offer but a request: the step track and
// label, the agent's last words, the headline, the file, the command box,
// the review of a finished series, the risk label and the explanation.
#include "vornshared/phonekit/choices.h"
#include "vornshared/phonekit/explain_line.h"
#include "vornshared/phonekit/internal/question_parts.h"
#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/notes.h"
#include "vornshared/phonekit/risk_label.h"
#include "vornshared/phonekit/type.h"
#include "vornshared/runtime/bundle.h"
#include "vornshared/words/command_text.h"
#include "vornshared/words/localized.h"

namespace VornShared::QuestionParts {

using namespace views;
using Result = RelayStatus::Outcome::Result;

namespace {

// The words are taken by value and moved into the text node, so callers can pass a literal, a
// localized string or a copied field alike. A weight left out reaches phoneFont as nullopt.
Node coloured(std::string words, PhoneType type, Colour colour, std::optional<Weight> weight = std::nullopt) {
  return phoneFont(text(std::move(words)), type, weight).foreground(colour);
}

// The 13 of leading padding is wider than the 3-wide bar drawn behind it, which leaves 10 between
// the bar and the words.
Node lastSaid(const std::string& said) {
  // The bar is a layer, so it takes the height of the words beside it.
  return coloured(said, PhoneType::line, PhoneColour::secondary)
      .padding({0, 13, 0, 0})
      .background(capsule(PhoneColour::edge).frame({.width = 3}), {HAlign::leading, VAlign::top})
      .accessibilityLabel(L("Last message: %@", {said}))
      .id("last-said");
}

// Gives an empty list for a review that has been sent: the title is dropped, and the two lines
// after it belong to the question stage alone. The caller has to test for that before stacking the
// lines.
std::vector<Node> headline(const QuestionCardView& card, bool review) {
  std::vector<Node> lines;
  bool sent = card.outcome && card.outcome->result == Result::sent;
  // Only a sent outcome drops the title. A review with no outcome, or with a refused one, keeps
  // "Review your answers".
  if (!(review && sent)) {
    Node words = coloured(review ? L("Review your answers") : card.offer.shownHeadline(),
                          card.framed ? PhoneType::question : PhoneType::detailTitle, PhoneColour::text);
    words.traits |= Trait::header;
    lines.push_back(std::move(words));
  }
  if (card.offer.takesSeveral() && !review)
    lines.push_back(coloured(L("Pick any"), PhoneType::body, PhoneColour::secondary));
  if (card.offer.detail && !review) {
    Node detail = coloured(*card.offer.detail, PhoneType::body, PhoneColour::secondary);
    detail.environment.lineSpacing = 3;
    lines.push_back(std::move(detail));
  }
  return lines;
}

// The command is dereferenced unchecked, so call this only when the offer has one; questionBlock
// tests that first.
Node commandBox(const QuestionCardView& card) {
  const std::string& command = *card.offer.command;
  bool details = card.state->details;
  CommandText::Preview preview = CommandText::preview(command, 8, 600);
  // The visible text may be the shortened preview, but the accessibility label carries the whole
  // command either way. The id differs between the two forms.
  Node shown = coloured(details ? command : preview.text, PhoneType::code, PhoneColour::text)
                   .accessibilityLabel(L("Command: %@", {command}))
                   .id(details ? "command" : "command-line");
  std::vector<Node> parts{std::move(shown)};
  // This line shows only while the details are closed, because with them open the full command
  // already stands above it.
  if (auto more = CommandText::shortenedWords(preview); more && !details)
    parts.push_back(phoneFont(hstack({symbol("text.append").accessibilityHidden(), text(*more)}, 6), PhoneType::line,
                              Weight::semibold)
                        .foreground(PhoneColour::text)
                        .id("command-more"));
  Node chevron = symbol(details ? "chevron.up" : "chevron.right")
                     .font(systemFont(12, Weight::semibold))
                     .foreground(PhoneColour::tertiary)
                     .accessibilityHidden();
  Node label =
      phoneFont(hstack({text(details ? L("Hide details") : L("View details")), std::move(chevron)}, 4), PhoneType::line)
          .foreground(PhoneColour::secondary)
          .frame({.minHeight = 28})
          .hitRectangle();
  // The button holds the shared state and not the card, which is passed by reference. A tap flips
  // the flag, and the text, the chevron and the button's title follow when the box is built again.
  auto state = card.state;
  parts.push_back(button(std::move(label), [state] { state->details = !state->details; }).id("view-details"));
  Node box =
      vstack(std::move(parts), 10, HAlign::leading)
          .padding({14, 16, 14, 16})
          .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})
          .background(roundedRect(PhoneTokens::Radius::surface,
                                  card.framed ? PhoneColour::needsYouEdge.withOpacity(0.35) : PhoneColour::surface));
  // The box swaps its text with the swap spring whatever the motion settings.
  box.environment.motionStill = false;
  box.environment.reduceMotion = false;
  box.animation = Motion::swap;
  // The value differs only between open and closed, so other changes to the card leave it as it
  // is.
  box.animatedValue = details ? "details" : "preview";
  return box;
}

}  // namespace

// The order in which items are pushed is the order on screen. Each part that is absent is left out
// entirely, so it leaves no doubled gap in the stack.
Node questionBlock(const QuestionCardView& card) {
  const QuestionOffer& offer = card.offer;
  bool review = card.reviewStage();
  std::vector<Node> items;
  // A track needs at least two topics. With a single topic the label below still appears, as
  // "Question 1 of 1".
  if (offer.steps && offer.steps->topics.size() >= 2)
    items.push_back(StepTrack{offer.steps->topics, offer.steps->at, review}.body().padding({0, 0, 4, 0}));
  // The position counts from zero: with at = 0 and three topics the label reads "Question 1 of 3".
  // In the review the position is not shown.
  if (offer.steps) {
    auto count = static_cast<long long>(offer.steps->topics.size());
    items.push_back(coloured(review ? L("Review") : L("Question %lld of %lld", {offer.steps->at + 1, count}),
                             PhoneType::label, PhoneColour::secondary)
                        .id("question-step"));
  }
  if (offer.lastSaid && !review) items.push_back(lastSaid(*offer.lastSaid));
  if (auto lines = headline(card, review); !lines.empty())
    items.push_back(vstack(std::move(lines), 8, HAlign::leading));
  if (offer.file)
    items.push_back(CodeBlock{*offer.file, "doc.text", false, false}
                        .body()
                        .accessibilityLabel(L("File: %@", {*offer.file}))
                        .id("file"));
  // With a risk present the command goes to the risk label instead, which has its own control to
  // reveal it, so it is never offered in both places.
  if (offer.command && !offer.risk) items.push_back(commandBox(card));
  if (review) items.push_back(vstack(stepReview(card), 16, HAlign::leading).id("review"));
  // The reveal flag comes from the card's state, so an opened command stays open when this
  // short-lived label is built anew.
  if (offer.risk) items.push_back(RiskLabel{offer.risk, offer.command, card.state->showingCommand}.body());
  if (offer.explain) items.push_back(ExplainLine{offer.explain, Bundle::main()->preferred()}.body());
  return vstack(std::move(items), 16, HAlign::leading);
}

}  // namespace VornShared::QuestionParts
