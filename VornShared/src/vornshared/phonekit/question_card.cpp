/*
 * Builds the card from top to bottom: a request's text and warning or the question block, then the
 * answer controls with a busy line, then the outcome, with a header above it all when framed.
 * Everything is decided anew at each call of body from the card's inputs and its shared state. The
 * outcome steers the controls: none or a refused one keeps them, another result removes them. An
 * offer only the Mac can take shows a note in their place before the outcome is even looked at.
 */
#include "vornshared/phonekit/question_card.h"

#include "vornshared/phonekit/buttons.h"
#include "vornshared/phonekit/cards.h"
#include "vornshared/phonekit/internal/question_parts.h"
#include "vornshared/phonekit/notes.h"
#include "vornshared/phonekit/question_lines.h"
#include "vornshared/phonekit/rows.h"
#include "vornshared/phonekit/type.h"
#include "vornshared/room/mac_room.h"
#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornShared {

using namespace views;
using Option = QuestionOffer::Option;
using Result = RelayStatus::Outcome::Result;

// The given ticks and typed words only seed the state, which the default member initializer has
// already created. Copies of the card share that one state through its pointer, so a tick made
// through one copy is seen by the others.
QuestionCardView::QuestionCardView(QuestionOffer offer, std::optional<RelayStatus::Outcome> outcome,
                                   std::optional<Busy> busy, std::optional<std::string> notSent, bool framed,
                                   bool showsOutcome, std::vector<std::int64_t> ticked,
                                   std::map<std::int64_t, std::string> typed,
                                   std::function<void(const Option&)> onAnswer,
                                   std::function<void(const PhonePick&)> onPick)
    : offer(std::move(offer)),
      outcome(std::move(outcome)),
      busy(busy),
      notSent(std::move(notSent)),
      framed(framed),
      showsOutcome(showsOutcome),
      onAnswer(std::move(onAnswer)),
      onPick(std::move(onPick)) {
  state->ticked = std::move(ticked);
  state->typed = std::move(typed);
}

// A refused outcome counts as waiting, which brings the answer controls back for another try and
// keeps "Needs you" in the header.
bool QuestionCardView::waiting() const { return !outcome || outcome->result == Result::refused; }

bool QuestionCardView::reviewStage() const { return offer.steps && offer.steps->reviewing(); }

namespace {

// A request is titled by its headline, another offer by the agent's title or, without one, its
// name. The same joined parts serve both the subtitle and the accessibility label.
Node header(const QuestionCardView& card) {
  const QuestionOffer& offer = card.offer;
  std::string title = card.request() ? offer.shownHeadline() : offer.agent.title.value_or(offer.agent.name);
  std::vector<std::string> parts;
  // Skips a part that is already listed, so a project with the agent's own name appears once.
  // Order is kept: "Needs you", name, project. The title is not compared.
  auto add = [&parts](const std::string& part) {
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
  };
  if (card.waiting()) add(L("Needs you"));
  add(offer.agent.name);
  if (offer.agent.project) add(*offer.agent.project);
  Node titleText = phoneLineLimit(phoneFont(text(title), PhoneType::rowTitle).foreground(PhoneColour::text), 2);
  Node subtitle = phoneLineLimit(phoneFont(text(joined(parts, " · ")), PhoneType::line)
                                     .foreground(card.waiting() ? PhoneColour::needsYou : PhoneColour::secondary),
                                 1);
  Node stack = hstack({LogoTile{card.request() ? "request" : offer.agent.kind}.body(),
                       vstack({std::move(titleText), std::move(subtitle)}, 2, HAlign::leading)
                           .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})},
                      12);
  return std::move(stack).accessibilityLabel(title + ", " + joined(parts, " · "));
}

// The detail may be absent; the text node is then empty but still present under its id.
Node requestHead(const QuestionCardView& card) {
  std::vector<Node> parts{phoneFont(text(card.offer.detail.value_or("")), PhoneType::body)
                              .foreground(PhoneColour::text)
                              .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})
                              .id("request-text")};
  if (card.offer.warning) parts.push_back(ClaimWarning{*card.offer.warning}.body());
  return vstack(std::move(parts), 10, HAlign::leading);
}

// The prompt's last piece after " asks ", the whole prompt without one, or "agent".
std::string addressee(const std::optional<std::string>& prompt) {
  // The search runs from the end, so earlier matches are passed over: in "A asks B asks C" the
  // last match starts at 8, and 8 + 6 = 14 is where "C" begins. A prompt that ends in " asks "
  // gives an empty string.
  if (!prompt) return L("agent");
  const std::string asks = " asks ";
  auto at = prompt->rfind(asks);
  return at == std::string::npos ? *prompt : prompt->substr(at + asks.size());
}

// An option of any kind other than send is drawn as Decline. The Face ID mark takes the place of
// the checkmark or cross, so it is tested first.
Node requestButton(const QuestionCardView& card, const Option& option) {
  bool send = option.kind == Option::Kind::send;
  bool faceId = MacRoom::needsSignature(card.offer, option);
  std::string title = send ? L("Send to %@", {addressee(card.offer.prompt)}) : L("Decline");
  Node label = hstack({symbol(faceId ? "faceid" : send ? "checkmark" : "xmark").accessibilityHidden(), text(title)}, 6);
  using K = PhoneButtonStyle::Kind;
  PhoneButtonStyle style(send ? K::primary : K::secondary, send, false, PhoneButtonStyle::Size::secondary);
  // The callback, the option and the busy flag are copied into the button, so its action does not
  // depend on the card outliving it. The flag is the one from this build.
  auto onAnswer = card.onAnswer;
  bool busy = card.busy.has_value();
  return button(style.body(std::move(label), false),
                [onAnswer, option, busy] {
                  // The action tests busy itself, besides the disabled mark, and an unset callback
                  // makes the tap do nothing.
                  if (!busy && onAnswer) onAnswer(option);
                })
      .accessibilityLabel(send ? L("Send") : L("Decline"))
      .accessibilityHint(QuestionParts::faceIdHint(faceId))
      .id("answer-" + std::to_string(option.key))
      .disabled(busy);
}

Node requestRow(const QuestionCardView& card) {
  std::vector<Node> buttons;
  for (const Option& option : card.offer.choices) buttons.push_back(requestButton(card, option));
  return vstack({hstack(std::move(buttons), 10), PhoneFootnote{L("Edit and Always allow are on your Mac"),
                                                               "laptopcomputer", false, PhoneColour::secondary}
                                                     .body()},
                10, HAlign::leading);
}

// Busy states come before the failure note, so a message left from an earlier try stays hidden
// while a new one is confirmed or sent. With neither, there is no line.
std::optional<Node> busyLine(const QuestionCardView& card) {
  if (card.busy == QuestionCardView::Busy::confirming)
    return BusyLine{L("Confirm with Face ID…"), true}.body().id("confirming");
  if (card.busy == QuestionCardView::Busy::sending) return BusyLine{L("Sending…"), false}.body().id("sending");
  if (card.notSent)
    return NotePanel{*card.notSent, "exclamationmark.triangle", PhoneNote::Tone::problem}
        .body()
        .accessibilityLabel(*card.notSent)
        .id("not-sent");
  return std::nullopt;
}

// The Mac-only test comes first, so that note stays even after an outcome has arrived. For other
// offers, nothing returned means the question no longer waits.
std::optional<Node> answerSlot(const QuestionCardView& card) {
  if (card.offer.phone == QuestionOffer::Phone::macOnly) return AnswerOnMacNote{true}.body();
  bool sentReview = card.reviewStage() && card.outcome && card.outcome->result == Result::sent;
  if (sentReview || !card.waiting()) return std::nullopt;
  std::vector<Node> parts{card.request() ? requestRow(card) : QuestionParts::answerArea(card)};
  if (auto line = busyLine(card)) parts.push_back(std::move(*line));
  return vstack(std::move(parts), 16, HAlign::leading);
}

}  // namespace

Node QuestionCardView::body() const {
  std::vector<Node> column{request() ? requestHead(*this) : QuestionParts::questionBlock(*this)};
  if (auto answer = answerSlot(*this)) column.push_back(std::move(*answer));
  // A review that was sent gets no outcome line, even with showsOutcome set. It is the same case
  // in which the question block drops the review title.
  bool sentReview = reviewStage() && outcome && outcome->result == Result::sent;
  if (showsOutcome && outcome && !sentReview) column.push_back(OutcomeLine{*outcome, false}.body());
  if (!framed) return vstack(std::move(column), 16, HAlign::leading);
  // The frame adds only the header, 12 above the column; the column itself is built the same with
  // or without it.
  return vstack({header(*this), vstack(std::move(column), 16, HAlign::leading)}, 12, HAlign::leading);
}

}  // namespace VornShared
