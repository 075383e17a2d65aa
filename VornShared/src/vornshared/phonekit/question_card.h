// The card on which a person answers one waiting question on a paired
// phone: who asks (when framed), what is asked, its risk and explanation,
// the controls that answer it, and how far the answer has come. The card
// hands the answer out through `onAnswer` (one offered option) or
// `onPick` (ticks and typed words); the app confirms, signs and sends it
// and reports back through `busy`, `notSent` and `outcome`, which the card
// never changes. Which controls carry the Face ID mark follows the Mac
// room's own rules (MacRoom::needsSignature, MacRoom::check).
//
//   QuestionCardView card(offer, std::nullopt, std::nullopt, std::nullopt, true, true, {}, {},
//                         [&](const QuestionOffer::Option& o) { send(o); }, [&](const PhonePick& p) { send(p); });
//   Harness screen([&] { return card.body(); });   // the same card across builds keeps its state
//
// A text field is a node with `onText`: each call is the field's whole new
// text; a text ending in a line feed is the keyboard's return key.
#pragma once

#include "vornshared/phonekit/palette.h"
#include "vornshared/relay/phone_answer.h"
#include "vornshared/relay/question_offer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct QuestionCardView {
  enum class Busy { confirming, sending };

  // What a shown card keeps while the app rebuilds it with new inputs.
  struct State {
    std::vector<std::int64_t> ticked;
    std::map<std::int64_t, std::string> typed;
    std::optional<std::int64_t> picked;
    bool details = false;
    std::optional<std::int64_t> typing;                                    // the field with the keyboard focus
    std::shared_ptr<bool> showingCommand = std::make_shared<bool>(false);  // the risk label's reveal
  };

  QuestionOffer offer;
  std::optional<RelayStatus::Outcome> outcome;
  std::optional<Busy> busy;
  std::optional<std::string> notSent;
  bool framed = false;
  bool showsOutcome = false;
  std::function<void(const QuestionOffer::Option&)> onAnswer;
  std::function<void(const PhonePick&)> onPick;
  std::shared_ptr<State> state = std::make_shared<State>();

  QuestionCardView(QuestionOffer offer, std::optional<RelayStatus::Outcome> outcome, std::optional<Busy> busy,
                   std::optional<std::string> notSent, bool framed, bool showsOutcome, std::vector<std::int64_t> ticked,
                   std::map<std::int64_t, std::string> typed,
                   std::function<void(const QuestionOffer::Option&)> onAnswer,
                   std::function<void(const PhonePick&)> onPick);

  // No outcome yet, or a refused one: the question still waits.
  bool waiting() const;
  // Every topic of a question in steps is answered: the answers are reviewed.
  bool reviewStage() const;
  bool request() const { return offer.kind == QuestionOffer::Kind::request; }

  views::Node body() const;
};

}  // namespace VornShared
