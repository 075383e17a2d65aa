// The ticks mode of a question card's answer area: rows to tick, a typed
// answer that goes along, and one Submit that hands everything over as a
// single pick.
#include "vornshared/phonekit/buttons.h"
#include "vornshared/phonekit/choices.h"
#include "vornshared/phonekit/internal/question_parts.h"
#include "vornshared/phonekit/rows.h"
#include "vornshared/room/mac_room.h"
#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornShared::QuestionParts {

using namespace views;
using Option = QuestionOffer::Option;

namespace {

// A linear search, which also copes with a key listed twice, as seeded ticks may be.
bool isTicked(const QuestionCardView::State& state, std::int64_t key) {
  return std::find(state.ticked.begin(), state.ticked.end(), key) != state.ticked.end();
}

// The offered tick keys among the ticked ones, each once, in tick order:
// a key listed twice or one not offered for ticking would only make the
// Mac refuse the whole pick.
std::vector<std::int64_t> tickedKeys(const QuestionCardView& card) {
  std::vector<std::int64_t> keys;
  // Ticked keys 3, 1, 3, 9 with only 1 and 3 offered for ticking give 3, 1: the second 3 is
  // already in the list and 9 is not offered. The state itself is left unchanged.
  for (std::int64_t key : card.state->ticked) {
    bool offered = std::any_of(card.offer.choices.begin(), card.offer.choices.end(),
                               [key](const Option& o) { return o.key == key && o.takes == Option::Takes::tick; });
    if (offered && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

// Finds the first option that takes text, or null when there is none. The pointer leads into the
// offer's own choices, so it is good only while that offer lives and its choices are not changed.
const Option* textOption(const QuestionOffer& offer) {
  auto it = std::find_if(offer.choices.begin(), offer.choices.end(),
                         [](const Option& o) { return o.takes == Option::Takes::text; });
  return it == offer.choices.end() ? nullptr : &*it;
}

// The row's look is fixed at build time, while the tap reads the state afresh, so it toggles what
// is ticked at that moment.
Node tickRow(const QuestionCardView& card, const Option& option) {
  bool ticked = isTicked(*card.state, option.key);
  auto state = card.state;
  Node row = button(PhoneRowButtonStyle{}.body(PlainRow{option.label, option.note, PhoneColour::secondary, true,
                                                        TickBox{ticked}.body(), std::nullopt}
                                                   .body(),
                                               false),
                    [state, key = option.key] {
                      auto& keys = state->ticked;
                      if (isTicked(*state, key))
                        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
                      else
                        keys.push_back(key);
                    })
                 .accessibilityLabel(L("%lld, %@", {option.key, option.label}))
                 .accessibilityValue(ticked ? L("Ticked") : L("Not ticked"))
                 .id("tick-" + std::to_string(option.key))
                 .disabled(card.busy.has_value());
  if (ticked) row.traits |= Trait::selected;
  return row;
}

}  // namespace

Node tickedAnswers(const QuestionCardView& card) {
  // Sorts the choices by how they can be taken, keeping their order within each group. One that
  // takes nothing here goes to the Mac section, one to tick becomes a row, and what remains gets a
  // typed row.
  std::vector<Option> ticks, typed, onMac;
  for (const Option& o : card.offer.choices) {
    if (!o.takes)
      onMac.push_back(o);
    else
      (*o.takes == Option::Takes::tick ? ticks : typed).push_back(o);
  }
  const Option* textChoice = textOption(card.offer);
  // Without a text option there is no key to look up, so both the words and the problem test check
  // the pointer before they use it.
  std::optional<std::string> words = textChoice ? typedAnswer(*card.state, textChoice->key) : std::nullopt;
  bool problem = textChoice && typedProblem(*card.state, textChoice->key);
  std::vector<std::int64_t> keys = tickedKeys(card);
  PhonePick pick =
      PhonePick::several(keys, words ? std::optional<PhonePick::Typed>({textChoice->key, *words}) : std::nullopt);
  // Typed words count as one more tick: two ticked rows and a typed answer read "Submit · 3
  // ticked".
  auto count = static_cast<long long>(keys.size() + (words ? 1 : 0));
  // The signature rule may give no verdict on this pick; the offer's sideEffects flag then decides
  // whether the Face ID mark is shown.
  bool faceId = MacRoom::needsSignature(card.offer, pick).value_or(card.offer.sideEffects);

  std::vector<Node> parts;
  if (!ticks.empty())
    parts.push_back(SurfaceRows(ticks, &Option::key, [&](const Option& o) { return tickRow(card, o); }).body());
  for (const Option& o : typed) parts.push_back(typedRow(card, o, false));
  std::vector<Node> label;
  if (faceId) label.push_back(symbol("faceid").accessibilityHidden());
  label.push_back(text(L("Submit · %lld ticked", {count})));
  auto state = card.state;
  auto onPick = card.onPick;
  bool busy = card.busy.has_value();
  // Submit needs something to hand over, no answer under way and no problem with the typed words.
  // A problem there blocks the ticks too, since all of it goes out as one pick.
  bool ready = count > 0 && !busy && !problem;
  // The pick is captured as built, so a tap hands over exactly what this build counted and marked.
  // A later tick reaches the button only through a new build.
  parts.push_back(button(PhoneButtonStyle(PhoneButtonStyle::Kind::primary, true, false, PhoneButtonStyle::Size::main)
                             .body(hstack(std::move(label), 8), false),
                         [state, onPick, pick, ready] {
                           if (!ready) return;
                           // The keyboard focus is given up before the callback runs, so the app's
                           // handler already finds no field being typed in.
                           state->typing.reset();
                           if (onPick) onPick(pick);
                         })
                      .accessibilityLabel(L("Submit, %lld ticked", {count}))
                      .accessibilityHint(faceIdHint(faceId))
                      .id("submit")
                      .disabled(!ready));
  if (!onMac.empty()) parts.push_back(onMacSection(onMac));
  return dimmedWhileBusy(vstack(std::move(parts), 16, HAlign::leading), card);
}

}  // namespace VornShared::QuestionParts
