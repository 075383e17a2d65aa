/*
 * Chooses which sound, if any, may play at a moment, and checks when the inbox holds a question
 * that is new. The gate drops candidates by mode, by silence and by what it played in the last 2
 * s, then takes the highest rank left. The watch compares each look at the entries with the one
 * before. Both keep state between calls, so the order of calls within a test is part of what is
 * tested, and time is passed in rather than read from a clock.
 */
#include "vornkit/sounds/sound_gate.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using VornKit::QuietHours;
using VornKit::SoundGate;
using VornKit::SoundMode;
using VornKit::SoundSilence;
using VornKit::VornSound;
using VornShared::Date;

// A fixed moment, 56 years of 365 days after the clock's epoch, so the results don't depend on
// when the tests run.
const Date t0 = Date{} + std::chrono::hours(24 * 365 * 56);

TEST(VornSoundTest, NamesRanksAndAlerts) {
  struct Row {
    VornSound sound;
    const char* raw;
    const char* name;
    int rank;
    bool alert;
  };
  const Row rows[] = {
      {VornSound::needsYou, "vorn-needs-you", "Needs you", 2, true},
      {VornSound::done, "vorn-done", "Finished", 1, true},
      {VornSound::sent, "vorn-sent", "Answer sent", 0, false},
      {VornSound::undo, "vorn-undo", "Answer taken back", 0, false},
      {VornSound::listenStart, "vorn-listen-start", "Listening", 0, false},
      {VornSound::listenStop, "vorn-listen-stop", "Stopped listening", 0, false},
      {VornSound::pop, "vorn-pop", "Lip appears", 0, true},
  };
  // This has to stop the test on failure, because the loop indexes vornSounds by the length of
  // rows.
  ASSERT_EQ(std::size(rows), VornKit::vornSounds.size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    EXPECT_EQ(VornKit::vornSounds[i], row.sound) << "all cases, in order";
    EXPECT_EQ(VornKit::rawValue(row.sound), row.raw);
    EXPECT_EQ(VornKit::vornSound(row.raw), row.sound);
    EXPECT_EQ(VornKit::name(row.sound), row.name);
    EXPECT_EQ(VornKit::rank(row.sound), row.rank) << row.raw;
    EXPECT_EQ(VornKit::isAlert(row.sound), row.alert) << row.raw;
  }
  // Lookup is by the exact word: a capital letter, a trailing space, a missing prefix or the
  // enumerator's own name finds nothing.
  for (const char* other : {"", "vorn-Done", "vorn-done ", "done", "needsYou"})
    EXPECT_EQ(VornKit::vornSound(other), std::nullopt) << other;
}

TEST(VornSoundTest, ModesByTheirWords) {
  EXPECT_EQ(VornKit::soundMode("all"), SoundMode::all);
  EXPECT_EQ(VornKit::soundMode("needs-you"), SoundMode::needsYou);
  EXPECT_EQ(VornKit::soundMode("off"), SoundMode::off);
  EXPECT_EQ(VornKit::soundMode("needsYou"), std::nullopt);
  EXPECT_EQ(VornKit::rawValue(SoundMode::needsYou), "needs-you");
}

// One call of the gate: what was asked, after how long, under which silence, and what it gave.
struct Choice {
  // The order counts, because the first of several candidates with equal rank wins.
  std::vector<VornSound> candidates;
  double at;  // seconds after t0
  std::optional<VornSound> gives;
  SoundSilence silence = {};
};

// The calls of one case run in order on the same gate, so an earlier sound can hold back a later
// one.
struct GateCase {
  const char* name;
  SoundMode mode;
  bool pop;
  std::vector<Choice> calls;
};

TEST(SoundGateTest, PicksAndRepeats) {
  const SoundSilence focus{.focus = true};
  const SoundSilence sharing{.sharing = true};
  const SoundSilence uiOff{.interfaceSoundsOff = true};
  const SoundSilence approvalsOnly{.quiet = QuietHours::Now::approvalsOnly};
  const SoundSilence nothing{.quiet = QuietHours::Now::nothing};
  using S = VornSound;
  // A sound that played less than 2 s ago holds back itself and any lower rank, but not a higher
  // rank or a different sound of the same rank. After needs-you (rank 2) at 0 s, sent (rank 0) is
  // silent at 0.5 s and plays at 2.0 s. Silence is applied before rank: under focus, done (rank 1)
  // is dropped, so sent wins though it ranks lower.
  const GateCase cases[] = {
      {"sent stays silent right after needs-you, plays 2 s after",
       SoundMode::all,
       true,
       {{{S::needsYou}, 0, S::needsYou}, {{S::sent}, 0.5, std::nullopt}, {{S::sent}, 2.0, S::sent}}},
      {"the highest rank wins", SoundMode::all, true, {{{S::done, S::needsYou}, 0, S::needsYou}}},
      {"among equal ranks the first wins", SoundMode::all, true, {{{S::sent, S::undo}, 0, S::sent}}},
      {"among equal ranks the first wins, other order", SoundMode::all, true, {{{S::undo, S::sent}, 0, S::undo}}},
      {"needs-you mode lets only needs-you through and records nothing else",
       SoundMode::needsYou,
       true,
       {{{S::done}, 0, std::nullopt}, {{S::needsYou}, 0.1, S::needsYou}}},
      {"off plays nothing", SoundMode::off, true, {{{S::needsYou, S::sent}, 0, std::nullopt}}},
      {"the lip sound only when wanted", SoundMode::all, false, {{{S::pop}, 0, std::nullopt}}},
      {"the lip sound when wanted", SoundMode::all, true, {{{S::pop}, 0, S::pop}}},
      {"focus drops alerts, not the sent sound", SoundMode::all, true, {{{S::done, S::sent}, 0, S::sent, focus}}},
      {"sharing drops needs-you", SoundMode::all, true, {{{S::needsYou}, 0, std::nullopt, sharing}}},
      {"interface sounds off drops the lip", SoundMode::all, true, {{{S::pop, S::undo}, 0, S::undo, uiOff}}},
      {"approvals only: needs-you plays, done doesn't",
       SoundMode::all,
       true,
       {{{S::needsYou}, 0, S::needsYou, approvalsOnly}, {{S::done}, 5, std::nullopt, approvalsOnly}}},
      {"quiet with nothing through silences both alerts",
       SoundMode::all,
       true,
       {{{S::needsYou, S::done}, 0, std::nullopt, nothing}, {{S::listenStart}, 0, S::listenStart, nothing}}},
      {"the same sound 1.9 s apart plays once",
       SoundMode::all,
       true,
       {{{S::done}, 0, S::done}, {{S::done}, 1.9, std::nullopt}}},
      {"the same sound exactly 2 s apart plays twice",
       SoundMode::all,
       true,
       {{{S::done}, 0, S::done}, {{S::done}, 2.0, S::done}}},
      {"a lower rank after done waits",
       SoundMode::all,
       true,
       {{{S::done}, 0, S::done}, {{S::undo}, 1.0, std::nullopt}}},
      {"a higher rank after done plays",
       SoundMode::all,
       true,
       {{{S::done}, 0, S::done}, {{S::needsYou}, 1.0, S::needsYou}}},
      {"a different sound of equal rank plays",
       SoundMode::all,
       true,
       {{{S::sent}, 0, S::sent}, {{S::undo}, 0.1, S::undo}}},
      {"no candidates, nothing", SoundMode::all, true, {{{}, 0, std::nullopt}}},
  };
  for (const auto& c : cases) {
    // A new gate for each case, so that nothing played in one row affects the next.
    SoundGate gate(c.mode, c.pop);
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      const auto& call = c.calls[i];
      // Seconds held as a double need an explicit cast to the clock's own ticks before they can be
      // added to a Date.
      auto now = t0 + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(call.at));
      EXPECT_EQ(gate.choose(call.candidates, now, call.silence), call.gives) << c.name << ", call " << i;
    }
  }
}

TEST(SoundGateTest, RecordsOnlyWhatPlayedAndForgetsAfterTheWindow) {
  SoundGate gate(SoundMode::all, true);
  EXPECT_EQ(gate.choose({VornSound::done}, t0, {}), VornSound::done);
  // Done has rank 1 and played 1 s earlier, so sent with rank 0 is held back.
  EXPECT_EQ(gate.choose({VornSound::sent}, t0 + 1s, {}), std::nullopt);
  ASSERT_EQ(gate.played().size(), 1u) << "a sound kept silent isn't recorded";
  // Even a call without candidates clears old records. At exactly 2 s the sound counts as old,
  // which matches the case above where done plays again at 2.0 s.
  EXPECT_EQ(gate.choose({}, t0 + 2s, {}), std::nullopt);
  EXPECT_TRUE(gate.played().empty()) << "every call forgets what is 2 s old";
}

// Makes an entry that needs the person. Without a question it stands for an agent that is blocked
// but asks nothing, and with form set the question carries an ask, which marks it as part of a
// form.
VornShared::Entry waiting(const std::string& pane, std::optional<std::string> question, bool form = false) {
  VornShared::Entry entry;
  entry.paneId = pane;
  entry.target = pane;
  entry.needsYou = true;
  if (question) {
    VornShared::Question q;
    q.id = *question;
    if (form) q.ask = VornShared::Ask{{{"a"}, {"b"}}, 0, false, {}};
    entry.question = q;
  }
  return entry;
}

TEST(QuestionWatchTest, ArrivalsAcrossLooks) {
  VornKit::QuestionWatch watch;
  EXPECT_FALSE(watch.arrived({waiting("a", "q1"), waiting("b", std::nullopt)})) << "the first look only learns";
  EXPECT_FALSE(watch.arrived({waiting("a", "q1"), waiting("b", std::nullopt)}));
  // Agents a and b are unchanged, so the new entry c alone makes this true.
  EXPECT_TRUE(watch.arrived({waiting("a", "q1"), waiting("b", std::nullopt), waiting("c", "q9")}));
  // b is missing from this look and is forgotten by it, which is why its return in the next look
  // counts as an arrival.
  EXPECT_TRUE(watch.arrived({waiting("a", "q2"), waiting("c", "q9")})) << "a new question for the same agent";
  EXPECT_TRUE(watch.arrived({waiting("a", "q2"), waiting("b", std::nullopt), waiting("c", "q9")}))
      << "a blocked agent that comes back is new again";
  auto answered = waiting("c", "q9");
  // The entry keeps its question q9 and loses just the flag. That is enough for the watch to drop
  // it, so the same q9 counts as new in the last look.
  answered.needsYou = false;
  EXPECT_FALSE(watch.arrived({waiting("a", "q2"), waiting("b", std::nullopt), answered}));
  EXPECT_TRUE(watch.arrived({waiting("a", "q2"), waiting("b", std::nullopt), waiting("c", "q9")}))
      << "forgotten once it stopped needing the person";
}

// A changed question for the same agent is passed over when both the old and the new one belong to
// a form. From f1 to f2 both do; from f2 to plain the new one doesn't, and from plain to f3 the
// old one doesn't.
TEST(QuestionWatchTest, MovingOnWithinAFormIsNotNew) {
  VornKit::QuestionWatch watch;
  EXPECT_FALSE(watch.arrived({waiting("a", "f1", true)}));
  EXPECT_FALSE(watch.arrived({waiting("a", "f2", true)})) << "the form's second question";
  EXPECT_TRUE(watch.arrived({waiting("a", "plain")})) << "a question outside the form is new";
  EXPECT_TRUE(watch.arrived({waiting("a", "f3", true)})) << "the old one had no form";
}

// An empty first look still counts as the first. The agent in the second look is compared with
// nothing and so is new, instead of being learned silently.
TEST(QuestionWatchTest, TheFirstLookIsQuietEvenWithNothingBefore) {
  VornKit::QuestionWatch watch;
  EXPECT_FALSE(watch.arrived({}));
  EXPECT_TRUE(watch.arrived({waiting("a", std::nullopt)}));
}

}  // namespace
