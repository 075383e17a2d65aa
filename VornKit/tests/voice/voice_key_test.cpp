/*
 * Checks the key that is held down to talk: which keys can be chosen, how the choice is stored,
 * and how a hold reacts to keyboard events. VoiceKey reads the modifier flags to tell whether its
 * key is down and whether it is alone. VoiceKeyHold uses that in a machine of four phases, idle,
 * waiting, listening and spent, and returns an act for the caller to carry out. The tests feed it
 * raw key codes and flags and report the end of the wait by hand, so no real time passes.
 */
#include "vornkit/voice/voice_key.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::VoiceKey;
using VornKit::VoiceKeyHold;
using Phase = VoiceKeyHold::Phase;
using Act = VoiceKeyHold::Act;

// kShift, kCommand and kOption are set for either key of a pair. The kLeft bits tell the left key
// from the right one, as do 0x10 for the right Command key and 0x40 for the right Option key in
// the tables below.
constexpr std::uint64_t kShift = 0x20000, kCommand = 0x100000, kOption = 0x80000, kLeftCommand = 0x8,
                        kLeftOption = 0x20;
// Code 0 is a real key, the letter A, so zero can't stand for no key.
constexpr std::uint16_t kShiftCode = 56, kLetterA = 0;

TEST(VoiceKeyTest, TheThreeKeysAndTheirFacts) {
  struct Case {
    VoiceKey key;
    const char* raw;
    std::uint16_t keyCode;
    const char* name;
    const char* menuName;
  } cases[] = {
      {VoiceKey::fn, "fn", 63, "fn", "fn (🌐)"},
      {VoiceKey::rightCommand, "rightCommand", 54, "right ⌘", "Right Command (⌘)"},
      {VoiceKey::rightOption, "rightOption", 61, "right ⌥", "Right Option (⌥)"},
  };
  // Stops the test on a different count, because the loop indexes allCases() by the size of this
  // table.
  ASSERT_EQ(VoiceKey::allCases().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(VoiceKey::allCases()[i], c.key);
    EXPECT_EQ(c.key.rawValue(), c.raw);
    EXPECT_EQ(c.key.id(), c.raw);
    EXPECT_EQ(c.key.keyCode(), c.keyCode);
    EXPECT_EQ(c.key.name(), c.name);
    EXPECT_EQ(c.key.menuName(), c.menuName);
    EXPECT_EQ(VoiceKey::fromRawValue(c.raw), c.key);
  }
  EXPECT_FALSE(VoiceKey::fromRawValue("leftShift"));
}

TEST(VoiceKeyTest, TheStoredChoiceReadsAsFnUnlessItNamesAKey) {
  // A fresh folder keeps the test off real settings and makes the first check see nothing stored.
  VornSharedTest::TempFolder folder;
  VornShared::UserDefaults defaults(folder.path(), "vorn");
  EXPECT_EQ(VoiceKey::chosen(defaults), VoiceKey::fn) << "nothing stored";
  struct Case {
    nlohmann::json stored;
    VoiceKey reads;
  } cases[] = {
      {"rightCommand", VoiceKey::rightCommand},
      {"rightOption", VoiceKey::rightOption},
      {"fn", VoiceKey::fn},
      {"leftShift", VoiceKey::fn},
      {"RIGHTOPTION", VoiceKey::fn},
      {42, VoiceKey::fn},
      {nlohmann::json::array({"rightOption"}), VoiceKey::fn},
  };
  // Reading never fails: an unknown name, a name in the wrong case, a number or an array gives fn.
  // Each row overwrites the one before.
  for (const auto& c : cases) {
    ASSERT_TRUE(defaults.set(VoiceKey::defaultsKey, c.stored));
    EXPECT_EQ(VoiceKey::chosen(defaults), c.reads) << c.stored.dump();
  }
  ASSERT_TRUE(VoiceKey::choose(VoiceKey::rightOption, defaults));
  // The name is spelled out instead of using defaultsKey, because a renamed key would no longer
  // find choices already stored.
  EXPECT_EQ(defaults.object("voiceKey"), nlohmann::json("rightOption"));
  EXPECT_EQ(VoiceKey::chosen(defaults), VoiceKey::rightOption);
}

// The side bit alone decides whether a right-hand key is down: 0x10 is enough without kCommand,
// and kCommand with the left bit is not. Alone means no other modifier, the left twin included. Fn
// is the exception in one direction: it leaves right Command alone, but a Command key spoils fn.
TEST(VoiceKeyTest, DownAndAloneByTheModifierFlags) {
  struct Case {
    VoiceKey key;
    std::uint64_t flags;
    bool down, alone;
  } cases[] = {
      {VoiceKey::fn, 0x800000, true, true},
      {VoiceKey::fn, 0x800000 | kShift, true, false},
      {VoiceKey::fn, 0x800000 | kCommand | 0x10, true, false},
      {VoiceKey::fn, kShift, false, false},
      {VoiceKey::rightCommand, kCommand | 0x10, true, true},
      {VoiceKey::rightCommand, kCommand | 0x10 | kLeftCommand, true, false},
      {VoiceKey::rightCommand, kCommand | 0x10 | kOption, true, false},
      {VoiceKey::rightCommand, 0x10 | 0x800000, true, true},  // fn doesn't spoil it
      {VoiceKey::rightCommand, kCommand | kLeftCommand, false, false},
      {VoiceKey::rightOption, kOption | 0x40, true, true},
      {VoiceKey::rightOption, kOption | 0x40 | kLeftOption, true, false},
      {VoiceKey::rightOption, kOption | 0x40 | kCommand, true, false},
      {VoiceKey::rightOption, 0, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.key.isDown(c.flags), c.down) << c.key.rawValue() << " " << c.flags;
    EXPECT_EQ(c.key.isAlone(c.flags), c.alone) << c.key.rawValue() << " " << c.flags;
  }
}

// Every event of the hold, in every phase.
TEST(VoiceKeyTest, EveryCellOfTheHold) {
  enum class Event {
    alone,
    notAlone,
    up,
    otherModifier,
    returnKey,
    enterKey,
    escapeKey,
    letter,
    waitedAlone,
    waitedNotAlone,
    waitedUp
  };
  auto give = [](VoiceKeyHold& hold, Event event) {
    const std::uint64_t fn = 0x800000;
    switch (event) {
      case Event::alone:
        return hold.flagsChanged(63, fn);
      case Event::notAlone:
        return hold.flagsChanged(63, fn | kShift);
      case Event::up:
        return hold.flagsChanged(63, 0);
      // The flags equal those of notAlone; only the key code differs. That decides the result:
      // while waiting, Shift's own event spends the hold, but an event from the fn key with Shift
      // set changes nothing.
      case Event::otherModifier:
        return hold.flagsChanged(kShiftCode, fn | kShift);
      case Event::returnKey:
        return hold.keyDown(36);
      case Event::enterKey:
        return hold.keyDown(76);
      case Event::escapeKey:
        return hold.keyDown(53);
      case Event::letter:
        return hold.keyDown(kLetterA);
      // The flags passed to waited are those at the end of the wait, so a change during the wait
      // counts even if no event told of it.
      case Event::waitedAlone:
        return hold.waited(fn);
      case Event::waitedNotAlone:
        return hold.waited(fn | kShift);
      case Event::waitedUp:
        return hold.waited(0);
    }
    // Not reached by the events above. It gives every path of the lambda a value of the same type,
    // Act.
    return Act::none;
  };
  // Spent means that the press was spoiled and nothing more comes of it until the key goes up.
  // Return, Enter and Escape leave listening alone while a letter cancels it, yet Escape during
  // the wait spoils the press like a letter.
  struct Case {
    Phase from;
    Event event;
    Phase to;
    Act act;
  } cases[] = {
      {Phase::idle, Event::alone, Phase::waiting, Act::wait},
      {Phase::idle, Event::notAlone, Phase::spent, Act::none},
      {Phase::idle, Event::up, Phase::idle, Act::none},
      {Phase::waiting, Event::alone, Phase::waiting, Act::none},
      {Phase::waiting, Event::notAlone, Phase::waiting, Act::none},
      {Phase::waiting, Event::up, Phase::idle, Act::stopWaiting},
      {Phase::listening, Event::alone, Phase::listening, Act::none},
      {Phase::listening, Event::notAlone, Phase::listening, Act::none},
      {Phase::listening, Event::up, Phase::idle, Act::finish},
      {Phase::spent, Event::alone, Phase::spent, Act::none},
      {Phase::spent, Event::notAlone, Phase::spent, Act::none},
      {Phase::spent, Event::up, Phase::idle, Act::none},

      {Phase::idle, Event::otherModifier, Phase::idle, Act::none},
      {Phase::waiting, Event::otherModifier, Phase::spent, Act::stopWaiting},
      {Phase::listening, Event::otherModifier, Phase::spent, Act::cancel},
      {Phase::spent, Event::otherModifier, Phase::spent, Act::none},

      {Phase::idle, Event::letter, Phase::idle, Act::none},
      {Phase::idle, Event::returnKey, Phase::idle, Act::none},
      {Phase::waiting, Event::letter, Phase::spent, Act::stopWaiting},
      {Phase::waiting, Event::escapeKey, Phase::spent, Act::stopWaiting},
      {Phase::listening, Event::returnKey, Phase::listening, Act::none},
      {Phase::listening, Event::enterKey, Phase::listening, Act::none},
      {Phase::listening, Event::escapeKey, Phase::listening, Act::none},
      {Phase::listening, Event::letter, Phase::spent, Act::cancel},
      {Phase::spent, Event::letter, Phase::spent, Act::none},
      {Phase::spent, Event::returnKey, Phase::spent, Act::none},

      {Phase::waiting, Event::waitedAlone, Phase::listening, Act::listen},
      {Phase::waiting, Event::waitedNotAlone, Phase::spent, Act::none},
      {Phase::waiting, Event::waitedUp, Phase::idle, Act::none},
      {Phase::idle, Event::waitedAlone, Phase::idle, Act::none},
      {Phase::listening, Event::waitedAlone, Phase::listening, Act::none},
      {Phase::spent, Event::waitedAlone, Phase::spent, Act::none},
  };
  for (const auto& c : cases) {
    VoiceKeyHold hold(VoiceKey::fn);
    // The phase is set directly on a new hold, so each row tests one step without depending on the
    // steps that would lead there.
    hold.phase = c.from;
    EXPECT_EQ(give(hold, c.event), c.act) << static_cast<int>(c.from) << " " << static_cast<int>(c.event);
    EXPECT_EQ(hold.phase, c.to) << static_cast<int>(c.from) << " " << static_cast<int>(c.event);
    EXPECT_EQ(hold.isListening(), c.to == Phase::listening);
  }
}

TEST(VoiceKeyTest, AHoldIsUsableAgainOnlyAfterTheKeyIsReleased) {
  VoiceKeyHold hold(VoiceKey::rightCommand);
  const std::uint64_t right = kCommand | 0x10;
  EXPECT_EQ(hold.flagsChanged(54, right | kLeftCommand), Act::none) << "both Command keys: not alone";
  // The flags now show the right key alone, but this is not a new press. Only the release of the
  // right key, code 54 with its bit cleared, leads back to idle.
  EXPECT_EQ(hold.flagsChanged(55, right), Act::none) << "the left one let go: still spent";
  EXPECT_EQ(hold.waited(right), Act::none);
  EXPECT_EQ(hold.flagsChanged(54, 0), Act::none);
  EXPECT_EQ(hold.flagsChanged(54, right), Act::wait);
  EXPECT_EQ(hold.waited(right), Act::listen);
  EXPECT_EQ(hold.keyDown(36), Act::none);
  EXPECT_EQ(hold.flagsChanged(54, 0), Act::finish);
  // The end of a wait can be reported after the key is up. The phase is idle by then, so no
  // listening starts.
  EXPECT_EQ(hold.waited(0), Act::none) << "a late wait after the release";
  EXPECT_EQ(VoiceKeyHold::delay, 0.25);
}

}  // namespace
}  // namespace VornKitTest
