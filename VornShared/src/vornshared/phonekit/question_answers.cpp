// The answer area of a question card, in its allow/deny pair, list and
// review modes (ticks are question_ticks.cpp), with the typed-answer row
// and the "Answer on your Mac" section the modes share.
#include "vornshared/phonekit/buttons.h"
#include "vornshared/phonekit/figures.h"
#include "vornshared/phonekit/internal/question_parts.h"
#include "vornshared/phonekit/notes.h"
#include "vornshared/phonekit/question_lines.h"
#include "vornshared/phonekit/rows.h"
#include "vornshared/phonekit/type.h"
#include "vornshared/room/mac_room.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/unicode_text.h"

#include <algorithm>

namespace VornShared::QuestionParts {

using namespace views;
using Option = QuestionOffer::Option;
using Kind = Option::Kind;
using K = PhoneButtonStyle::Kind;

namespace {

std::string keyText(std::int64_t key) { return std::to_string(key); }

// A button that answers with `option`, showing `shown` and the Face ID
// mark where the Mac will ask for a signature, else `symbolName`.
Node answerButton(const QuestionCardView& card, const Option& option, const std::string& shown, K kind,
                  std::optional<std::string> symbolName = std::nullopt) {
  // The answer depends on both the offer and the option, so each button asks for itself, and
  // buttons on one card may differ.
  bool faceId = MacRoom::needsSignature(card.offer, option);
  std::vector<Node> label;
  // Replaces whatever symbol the caller chose, so a review's paperplane gives way to the Face ID
  // mark.
  if (faceId) symbolName = "faceid";
  if (symbolName) label.push_back(symbol(*symbolName).accessibilityHidden());
  label.push_back(text(shown));
  // The handler and busy flag are copied into the closure, since `card` is only a reference and
  // may be gone when the button is tapped.
  auto onAnswer = card.onAnswer;
  bool busy = card.busy.has_value();
  // The spoken label joins the shown words with the option's own, so someone hearing "Allow once"
  // also hears what the Mac calls that choice.
  return button(
             PhoneButtonStyle(kind, true, false, PhoneButtonStyle::Size::main).body(hstack(std::move(label), 8), false),
             [onAnswer, option, busy] {
               if (!busy && onAnswer) onAnswer(option);
             })
      .accessibilityLabel(L("%@, %@", {shown, option.label}))
      .accessibilityHint(faceIdHint(faceId))
      .id("answer-" + keyText(option.key))
      .disabled(busy);
}

// The pair's allow and deny options, when the offer is answered that way.
std::optional<std::pair<Option, Option>> pairOf(const QuestionOffer& offer) {
  // Only a dialog with side effects and no steps can be a pair. It also needs both an answer and a
  // decline option; otherwise the result is none and answerArea falls through to the list.
  if (!offer.sideEffects || offer.kind != QuestionOffer::Kind::dialog || offer.steps) return std::nullopt;
  auto first = [&](Kind kind) {
    return std::find_if(offer.choices.begin(), offer.choices.end(), [kind](const Option& o) { return o.kind == kind; });
  };
  // The first option of each kind wins; further ones of the same kind become extra buttons in
  // pairMode. The pair holds copies, not iterators into the offer.
  auto allow = first(Kind::answer), deny = first(Kind::decline);
  if (allow == offer.choices.end() || deny == offer.choices.end()) return std::nullopt;
  return std::pair{*allow, *deny};
}

Node pairMode(const QuestionCardView& card, const Option& allow, const Option& deny) {
  std::vector<Node> buttons{answerButton(card, allow, L("Allow once"), K::primary),
                            answerButton(card, deny, L("Deny"), K::secondary)};
  std::vector<Option> onMac;
  for (const Option& o : card.offer.choices) {
    // Compared by key, because `allow` and `deny` are copies of the options.
    if (o.key == allow.key || o.key == deny.key) continue;
    if (o.kind != Kind::onMac)
      buttons.push_back(o.takes == Option::Takes::text ? typedRow(card, o, true)
                                                       : answerButton(card, o, o.label, K::secondary));
    else if (!o.takes)
      onMac.push_back(o);
  }
  std::vector<Node> parts{vstack(std::move(buttons), 10, HAlign::center)};
  if (!onMac.empty()) parts.push_back(onMacSection(onMac));
  return vstack(std::move(parts), 16, HAlign::leading);
}

// Tapping a row sends nothing. It stores the key in the card's shared state, and listMode's
// Continue button sends the option that key names when the card is next built.
Node pickRow(const QuestionCardView& card, const Option& option) {
  bool picked = card.state->picked == option.key;
  auto state = card.state;
  Node row = button(PhoneRowButtonStyle{}.body(PlainRow{option.label, option.note, PhoneColour::secondary, true,
                                                        std::nullopt, KeyBadge{option.key, picked}.body()}
                                                   .body(),
                                               false),
                    [state, key = option.key] { state->picked = key; })
                 .accessibilityLabel(L("%lld, %@", {option.key, option.label}))
                 .accessibilityValue(option.note.value_or(""))
                 .id("pick-" + keyText(option.key))
                 .disabled(card.busy.has_value());
  if (picked) row.traits |= Trait::selected;
  return row;
}

Node listMode(const QuestionCardView& card) {
  std::vector<Option> plain, typed, onMac;
  for (const Option& o : card.offer.choices) {
    // Text options are sorted out first, whatever their kind, so each gets a typed row and none
    // can be picked as a plain row.
    if (o.takes == Option::Takes::text)
      typed.push_back(o);
    else
      (o.kind == Kind::onMac ? onMac : plain).push_back(o);
  }
  std::vector<Node> parts;
  if (!plain.empty())
    parts.push_back(SurfaceRows(plain, &Option::key, [&](const Option& o) { return pickRow(card, o); }).body());
  for (const Option& o : typed) parts.push_back(typedRow(card, o, true));
  // Continue serves the pickable rows only. A list with nothing but typed options has none, as
  // each typed row brings its own Send.
  if (!plain.empty()) {
    // The stored key is looked up again among the current choices, so a key that is no longer
    // offered leaves `chosen` empty and Continue disabled.
    auto picked = std::find_if(card.offer.choices.begin(), card.offer.choices.end(), [&](const Option& o) {
      return card.state->picked == o.key && o.kind != Kind::onMac && !o.takes;
    });
    std::optional<Option> chosen;
    if (picked != card.offer.choices.end()) chosen = *picked;
    // The Face ID mark follows the pick: it can appear or go as the person moves between rows.
    bool faceId = chosen && MacRoom::needsSignature(card.offer, *chosen);
    std::vector<Node> label;
    if (faceId) label.push_back(symbol("faceid").accessibilityHidden());
    label.push_back(text(L("Continue")));
    auto onAnswer = card.onAnswer;
    bool busy = card.busy.has_value();
    parts.push_back(button(PhoneButtonStyle(K::primary, true, false, PhoneButtonStyle::Size::main)
                               .body(hstack(std::move(label), 8), false),
                           [onAnswer, chosen, busy] {
                             if (chosen && !busy && onAnswer) onAnswer(*chosen);
                           })
                        .accessibilityHint(faceIdHint(faceId))
                        .id("continue")
                        .disabled(!chosen || busy));
  }
  if (!onMac.empty()) parts.push_back(onMacSection(onMac));
  return vstack(std::move(parts), 16, HAlign::leading);
}

Node reviewMode(const QuestionCardView& card) {
  const auto& choices = card.offer.choices;
  // The first answer option is the one that sends the review; it alone gets the primary style and
  // the paperplane. With no such option all buttons are secondary.
  auto send = std::find_if(choices.begin(), choices.end(), [](const Option& o) { return o.kind == Kind::answer; });
  std::vector<Node> buttons;
  std::vector<Option> onMac;
  for (const Option& o : choices) {
    if (o.kind == Kind::onMac) {
      onMac.push_back(o);
      continue;
    }
    bool primary = send != choices.end() && o.key == send->key;
    buttons.push_back(primary ? answerButton(card, o, o.label, K::primary, "paperplane")
                              : answerButton(card, o, o.label, K::secondary));
  }
  std::vector<Node> parts{vstack(std::move(buttons), 10, HAlign::center)};
  if (!onMac.empty()) parts.push_back(onMacSection(onMac));
  return vstack(std::move(parts), 16, HAlign::leading);
}

// Whether a typed answer to the option would have to be signed.
bool typedNeedsFaceId(const QuestionCardView& card, const Option& option) {
  // Runs the real check with "x" as a sample text, so the mark can be shown before anything is
  // typed. A pick that the check does not take counts as needing no signature.
  PickCheck check = MacRoom::check(PhonePick::typed(option.key, "x"), card.offer);
  const auto* take = std::get_if<PickCheck::take>(&check.value);
  return take && take->signed_;
}

}  // namespace

// An empty hint stands for none, so callers can pass the result on without a test.
std::string faceIdHint(bool needed) { return needed ? L("Confirms with Face ID") : std::string(); }

// Half opacity shows that an answer is under way, and disabling the whole area also covers rows
// that do not test the busy flag themselves.
Node dimmedWhileBusy(Node area, const QuestionCardView& card) {
  area.opacity = card.busy ? 0.5 : 1;
  return std::move(area).disabled(card.busy.has_value());
}

// A key with no entry is treated like empty text, and text of only spaces and tabs, such as "   ",
// gives none. What comes back is the tidied text, not the raw typing, so checks and sending work
// on the same words.
std::optional<std::string> typedAnswer(const QuestionCardView::State& state, std::int64_t key) {
  auto entry = state.typed.find(key);
  std::string tidy = PhoneText::tidy(entry == state.typed.end() ? std::string() : entry->second);
  if (tidy.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  return tidy;
}

// None means either nothing typed yet or words that pass, so a caller about to send must also test
// typedAnswer, as typedRow does.
std::optional<std::string> typedProblem(const QuestionCardView::State& state, std::int64_t key) {
  auto words = typedAnswer(state, key);
  if (!words) return std::nullopt;
  if (auto problem = PhoneText::problem(*words)) return PhoneText::sentence(*problem);
  return std::nullopt;
}

// One text option as an editable capsule. With `sends` it has its own Send button and return
// submits; without it, return only ends typing and the words stay in the state under the option's
// key.
Node typedRow(const QuestionCardView& card, const Option& option, bool sends) {
  auto state = card.state;
  auto onPick = card.onPick;
  bool busy = card.busy.has_value();
  std::int64_t key = option.key;
  // Hands the typed words on when they pass the relay's rules; a problem
  // stays on the card as its sentence.
  auto send = [state, onPick, busy, key] {
    // Reads the state when called, not when the row was built, so it sees the edit that was stored
    // a moment before. `busy`, by contrast, is the value from building.
    auto words = typedAnswer(*state, key);
    if (!words || busy || typedProblem(*state, key)) return;
    // Typing ends before the pick is handed on, so the handler finds the field already closed.
    state->typing.reset();
    if (onPick) onPick(PhonePick::typed(key, *words));
  };
  // The conditional makes a copy in both cases, and the const reference keeps that temporary alive
  // to the end of the function.
  const std::string& stored = state->typed.count(key) ? state->typed.at(key) : std::string();
  // Until something is stored, the option's label stands in as a paler placeholder.
  Node field = phoneFont(text(stored.empty() ? option.label : stored), PhoneType::body)
                   .foreground(stored.empty() ? PhoneColour::tertiary : PhoneColour::text)
                   .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}});
  field.onTap = [state, key] { state->typing = key; };
  // `edit` is the field's whole text, and a newline at its end means return was pressed: "yes\n"
  // is stored as "yes" and then submitted. Only that one newline is removed.
  field.onText = [state, key, sends, send](const std::string& edit) {
    bool returned = !edit.empty() && edit.back() == '\n';
    std::string words = returned ? edit.substr(0, edit.size() - 1) : edit;
    auto characters = graphemes(words);
    // The limit counts graphemes, not bytes, so cutting at it cannot split an accented letter or a
    // joined emoji.
    if (characters.size() > PhoneText::most) characters.resize(PhoneText::most);
    std::string kept;
    for (const auto& c : characters) kept += c;
    // Must be stored before send() runs below, because send() takes its words from the state and
    // not from `edit`.
    state->typed[key] = std::move(kept);
    state->typing = key;
    if (!returned) return;
    if (sends)
      send();
    else
      state->typing.reset();
  };
  field =
      Node(std::move(field)
               .accessibilityLabel(option.label)
               .accessibilityHint(sends ? L("Type your answer, then Send") : L("Type your answer; it goes with Submit"))
               .id("type-" + keyText(key)));
  std::vector<Node> parts{std::move(field)};
  // Worked out once per build from the stored text; both the Send button and the problem note use
  // these results.
  auto words = typedAnswer(*state, key);
  std::optional<std::string> problem = typedProblem(*state, key);
  if (sends) {
    bool faceId = typedNeedsFaceId(card, option);
    std::vector<Node> label;
    if (faceId) label.push_back(symbol("faceid").accessibilityHidden());
    label.push_back(text(L("Send")));
    // Send is live only with words, no problem and no answer under way, the same conditions the
    // closure tests again for the return key.
    parts.push_back(button(PhoneButtonStyle(K::primary, false, true, PhoneButtonStyle::Size::small)
                               .body(hstack(std::move(label), 6), false),
                           send)
                        .accessibilityLabel(L("Send"))
                        .accessibilityHint(faceIdHint(faceId))
                        .id("send-" + keyText(key))
                        .disabled(!words || problem.has_value() || busy));
  }
  Node row = hstack(std::move(parts), 10)
                 .padding({4, 16, 4, sends ? 4.0 : 16.0})
                 .frame({.minHeight = 48})
                 .background(capsule(PhoneColour::control));
  // `typing` holds a single key, so at most one row shows the outline.
  if (state->typing == key)
    row = Node(std::move(row).overlay(
        shape({Shape::Form::capsule}, Paint{.stroke = PhoneColour::main, .lineWidth = 1, .strokeInside = true})));
  row = Node(std::move(row).disabled(busy));
  // The note goes under the row and outside its capsule, and its id carries the key so that
  // several rows' problems stay distinct.
  if (!problem) return row;
  return vstack(
      {std::move(row),
       PhoneNote{*problem, "exclamationmark.triangle", PhoneNote::Tone::problem}.body().accessibilityLabel(*problem).id(
           "problem-" + keyText(key))},
      6, HAlign::leading);
}

// These options are listed for information: no handler is attached here, and the spoken label says
// where to answer. Each caller leaves the section out when its list is empty.
Node onMacSection(const std::vector<Option>& options) {
  SurfaceRows rows(options, &Option::key, [](const Option& o) {
    return OptionLine{o, false, true}
        .body()
        .accessibilityLabel(L("%lld, %@. Answer on your Mac.", {o.key, o.label}))
        .id("on-mac-" + std::to_string(o.key));
  });
  return PhoneSection{L("Answer on your Mac"), {rows.body()}}.body();
}

// The order of the tests decides the mode. The review stage comes first, so it also wins for an
// offer that takes several answers; a pair is tried next, and the list takes whatever is left.
// Ticked answers are returned as they come, without the dimming added here to the other modes.
Node answerArea(const QuestionCardView& card) {
  if (card.reviewStage()) return dimmedWhileBusy(reviewMode(card), card);
  if (card.offer.takesSeveral()) return tickedAnswers(card);
  if (auto pair = pairOf(card.offer)) return dimmedWhileBusy(pairMode(card, pair->first, pair->second), card);
  return dimmedWhileBusy(listMode(card), card);
}

}  // namespace VornShared::QuestionParts
