// The cases of the rules by which a phone's pick fits an offer, as one
// table: the Mac room's tests run it, and so can the tests of the phone's
// question cards, which must refuse the same picks and ask for Face ID
// exactly when the Mac will want a signature.
#pragma once

#include "vornshared/room/mac_room.h"

#include <optional>
#include <string>
#include <vector>

namespace VornSharedTest {

// The two results are separate: a pick can be refused and still have true as its signature, as
// with the offer that is for the Mac only, and a decline is taken with false.
struct PickCheckCase {
  std::string name;
  VornShared::QuestionOffer offer;
  VornShared::PhonePick pick;
  VornShared::PickCheck expected;
  std::optional<bool> signature;  // what needsSignature(offer, pick) says
};

inline std::vector<PickCheckCase> pickCheckCases() {
  using namespace VornShared;
  using O = QuestionOffer::Option;
  using R = RelayStatus::Outcome::Result;
  // Shared by the picks that don't fit the offer, which give the result refused. Options left to
  // the Mac give macOnly and a message with their label.
  const std::string notOffered = "That option wasn't offered. Nothing was sent.";
  // One flag sets both sideEffects and phone, so the two agree in each offer made here: faceId
  // with side effects, ok without. None of the refusals below is about expiry.
  auto offer = [](std::vector<O> choices, bool sideEffects = true) {
    QuestionOffer made;
    made.questionId = "q1";
    made.agent = {"yours:%1", "w1", "claude", std::nullopt, std::nullopt};
    made.choices = std::move(choices);
    made.sideEffects = sideEffects;
    made.phone = sideEffects ? QuestionOffer::Phone::faceId : QuestionOffer::Phone::ok;
    made.expiresAt = 1;
    return made;
  };
  // Options 3 and 4 are both of kind onMac, but 4 takes text, so the phone may answer it with
  // typed words, while 3 must go to the Mac.
  auto plain = offer({{1, "Yes", O::Kind::answer, std::nullopt, std::nullopt},
                      {2, "No", O::Kind::decline, std::nullopt, std::nullopt},
                      {3, "Always", O::Kind::onMac, std::nullopt, std::nullopt},
                      {4, "Other", O::Kind::onMac, std::nullopt, O::Takes::text}});
  auto several = offer({{1, "A", O::Kind::onMac, std::nullopt, O::Takes::tick},
                        {2, "B", O::Kind::onMac, std::nullopt, O::Takes::tick},
                        {3, "Note", O::Kind::onMac, std::nullopt, O::Takes::text},
                        {4, "Chat", O::Kind::onMac, std::nullopt, std::nullopt}});
  // Only phone differs from plain, so key 1, which plain takes, shows that this setting overrides
  // the kind of the option.
  auto macOnly = plain;
  macOnly.phone = QuestionOffer::Phone::macOnly;
  auto quiet = offer({{1, "Yes", O::Kind::answer, std::nullopt, std::nullopt}}, false);
  auto take = [](bool signed_) { return PickCheck{PickCheck::take{signed_}}; };
  auto refuse = [](R result, std::string message) { return PickCheck{PickCheck::refuse{result, std::move(message)}}; };
  // Key 0 belongs to no option here and means that no single choice was picked. Ticks with any
  // other key are refused, but typed words need the key of their text option and an empty tick
  // list.
  auto ticked = [](std::vector<std::int64_t> keys, std::int64_t key = 0, std::optional<std::string> text = {}) {
    return PhonePick{key, std::move(keys), std::move(text)};
  };
  // Ticks may come in any order, so {2, 1} is taken, but a repeated key is refused. Three spaces
  // count as empty text, and 501 letters are too long. The escape character is refused as a
  // control character, since in a terminal it would start an arrow key sequence. Text sent to an
  // option that takes none gets the answer of that option's kind: refused for key 1, macOnly for
  // key 3.
  return {
      {"mac-only offer", macOnly, PhonePick::option(1), refuse(R::macOnly, "Answer this one on the Mac."), true},
      {"an answer is signed", plain, PhonePick::option(1), take(true), true},
      {"a decline is not", plain, PhonePick::option(2), take(false), false},
      {"no side effects", quiet, PhonePick::option(1), take(false), false},
      {"on-Mac option", plain, PhonePick::option(3),
       refuse(R::macOnly, "Answer \"Always\" on your Mac. Nothing was sent."), true},
      {"unknown key", plain, PhonePick::option(9), refuse(R::refused, notOffered), std::nullopt},
      {"typed option with text", plain, PhonePick::typed(4, "hi"), take(true), true},
      {"text on a plain option", plain, PhonePick::typed(1, "hi"), refuse(R::refused, notOffered), std::nullopt},
      {"text on an on-Mac option", plain, PhonePick::typed(3, "hi"),
       refuse(R::macOnly, "Answer \"Always\" on your Mac. Nothing was sent."), std::nullopt},
      {"typed option without text", plain, PhonePick::option(4), refuse(R::refused, notOffered), true},
      {"blank text", plain, PhonePick::typed(4, "   "),
       refuse(R::refused, PhoneText::sentence(PhoneText::Problem::empty)), std::nullopt},
      {"text with a key character", plain, PhonePick::typed(4, "ok\x1b[A"),
       refuse(R::refused, PhoneText::sentence(PhoneText::Problem::control)), std::nullopt},
      {"too long a text", plain, PhonePick::typed(4, std::string(501, 'a')),
       refuse(R::refused, PhoneText::sentence(PhoneText::Problem::tooLong)), std::nullopt},
      {"ticks", several, ticked({2, 1}), take(true), true},
      {"a key ticked twice", several, ticked({1, 1}), refuse(R::refused, notOffered), std::nullopt},
      {"a tick on a choice that takes none", several, ticked({3}), refuse(R::refused, notOffered), std::nullopt},
      {"nothing ticked", several, ticked({}), refuse(R::refused, "Nothing was ticked. Nothing was sent."),
       std::nullopt},
      {"nothing ticked but typed words", several, ticked({}, 3, "x"), take(true), true},
      {"ticks with a key", several, ticked({1}, 5), refuse(R::refused, notOffered), std::nullopt},
      {"typed words on a tick choice", several, ticked({1}, 1, "x"), refuse(R::refused, notOffered), std::nullopt},
      {"ticks on an offer without tick choices", plain, ticked({1}), refuse(R::refused, notOffered), std::nullopt},
      {"a plain pick of a tick choice", several, PhonePick::option(1), refuse(R::refused, notOffered), true},
      {"a plain pick of a chat choice", several, PhonePick::option(4),
       refuse(R::macOnly, "Answer \"Chat\" on your Mac. Nothing was sent."), true},
  };
}

}  // namespace VornSharedTest
