/*
 * Feeds hand-built agent entries to the `Island` functions and compares the state, words, tiles,
 * hints and lines they give with fixed expectations. Small builders make the entries: `agent` is
 * the base, `asking` and `replying` add what makes an agent want something, and `question` and
 * `form` make the questions put on them. Time goes in as an argument, so results that depend on
 * age are measured from one fixed moment instead of a clock. The fixture holds an English language
 * bundle, because the expected texts come from looked-up words; the last test stands outside the
 * fixture and brings a French one.
 */
#include "vornkit/attention/island.h"

#include "language_bundle.h"
#include "vornkit/helpers/fnv1a.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using VornKit::IslandRequest;
using VornKit::IslandState;
using VornShared::AgentState;
using VornShared::Date;
using VornShared::Entry;
namespace Island = VornKit::Island;

// A fixed moment, ten hours into day 20000 from `Date`'s zero. Ages in the tests are set relative
// to it, so a limit such as 599 against 600 seconds can be hit exactly.
const Date now = Date{} + std::chrono::hours(24 * 20000 + 10);

Entry agent(const std::string& target, AgentState reported = AgentState::idle) {
  Entry entry;
  entry.paneId = target;
  entry.target = target;
  entry.reported = reported;
  return entry;
}
// Both parts matter: a blocked agent without `needsYou` gets the status `unknown`, as the quiet
// row in `StatusWords` shows.
Entry asking(const std::string& target) {
  auto entry = agent(target, AgentState::blocked);
  entry.needsYou = true;
  return entry;
}
// Leaves `needsYou` alone, so such an entry counts as waiting for a reply and not as asking. The
// reported state is a parameter because a working agent with an open reply is treated as working.
Entry replying(const std::string& target, AgentState reported = AgentState::idle) {
  auto entry = agent(target, reported);
  entry.waitingReply = VornShared::WaitingReply{"Which one?", {"a", "b"}};
  return entry;
}

class IslandTest : public ::testing::Test {
 protected:
  // A member, so the English words are there for as long as each test of the fixture runs.
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

TEST_F(IslandTest, StatusWords) {
  struct Row {
    Entry entry;
    Island::Status status;
    const char* word;
  };
  // Blocked, but with nothing asked of the user: the state alone doesn't lead to "Needs you".
  auto blockedQuiet = agent("b", AgentState::blocked);
  // The two `replying` rows differ in the reported state alone: idle gives `waitingReply`, working
  // gives `working`, so work outranks an open reply.
  const Row rows[] = {
      {asking("a"), Island::Status::needsYou, "Needs you"},
      {replying("a"), Island::Status::waitingReply, "Waiting for your reply"},
      {replying("a", AgentState::working), Island::Status::working, "Working"},
      {agent("a", AgentState::working), Island::Status::working, "Working"},
      {agent("a", AgentState::done), Island::Status::finished, "Finished"},
      {agent("a", AgentState::idle), Island::Status::idle, "Idle"},
      {blockedQuiet, Island::Status::unknown, "Can't tell"},
      {agent("a", AgentState::unknown), Island::Status::unknown, "Can't tell"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Island::status(row.entry), row.status) << row.word;
    EXPECT_EQ(Island::word(Island::status(row.entry)), row.word);
  }
}

TEST_F(IslandTest, StateFirstMatchWins) {
  using Plain = IslandState::Plain;
  using Kind = IslandRequest::Kind;
  // Two of these four ask, x before y. That order decides where a peek falls back to and which
  // agent `NeedsYou` names; the count of 2 leaves out r, which waits for a reply.
  const std::vector<Entry> two{agent("idle"), asking("x"), asking("y"), replying("r")};
  // Nobody asks here. Of the three with an open reply, w is working and drops out, which is why
  // the expected `WaitingReply` counts 2 and names r, the first.
  const std::vector<Entry> none{agent("idle"), replying("r"), replying("s"), replying("w", AgentState::working)};
  // The one open reply belongs to a working agent, so nothing is left to show and the state falls
  // through to idle.
  const std::vector<Entry> quiet{agent("idle"), replying("w", AgentState::working)};
  struct Row {
    const char* name;
    Island::Shown shown;
    IslandState gives;
  };
  // Together the rows pin the order of the rules: an inbox or listening request, a peek if
  // somebody asks, a held answer, a lip or away request, then finished, talked, needs you, waiting
  // for a reply, and idle. Rows set several fields at once so that a swapped pair of rules fails.
  // Expected agents read "yours:" plus the name the entry was built with, whereas the text in
  // `finished` and `talked` comes back as given.
  const Row rows[] = {
      {"inbox before all", {.entries = two, .held = true, .request = {Kind::inbox}}, {Plain::inbox}},
      {"listening", {.entries = two, .held = true, .request = {Kind::listening}}, {Plain::listening}},
      {"peek at the agent asked for",
       {.entries = two, .request = IslandRequest::peek("yours:y")},
       {IslandState::Peek{"yours:y"}}},
      {"peek at one not asking goes to the first that asks",
       {.entries = two, .request = IslandRequest::peek("yours:idle")},
       {IslandState::Peek{"yours:x"}}},
      {"peek skips the one whose answer is held",
       {.entries = two, .request = IslandRequest::peek(std::nullopt), .heldFor = "yours:x"},
       {IslandState::Peek{"yours:y"}}},
      {"peek when all asking are held: the first",
       {.entries = {asking("x")}, .request = IslandRequest::peek(std::nullopt), .heldFor = "yours:x"},
       {IslandState::Peek{"yours:x"}}},
      {"peek with nobody asking while held: sending",
       {.entries = none, .held = true, .request = IslandRequest::peek("yours:r")},
       {Plain::sending}},
      {"peek with nobody asking: the rules below",
       {.entries = quiet, .request = IslandRequest::peek("a")},
       {Plain::idle}},
      {"held outranks lip", {.entries = two, .held = true, .request = {Kind::lip}}, {Plain::sending}},
      {"held outranks away, finished and talk",
       {.entries = two, .held = true, .request = {Kind::away}, .finished = "w", .talked = "t"},
       {Plain::sending}},
      {"lip", {.entries = two, .request = {Kind::lip}, .finished = "w"}, {Plain::lip}},
      {"away", {.entries = two, .request = {Kind::away}, .finished = "w"}, {Plain::away}},
      {"finished", {.entries = two, .finished = "web", .changed = 3, .talked = "t"}, {IslandState::Finished{"web", 3}}},
      {"talked", {.entries = two, .talked = "a asked b"}, {IslandState::Talked{"a asked b"}}},
      {"two need you, one waits for a reply", {.entries = two}, {IslandState::NeedsYou{"yours:x", "x", 2}}},
      {"replies waiting", {.entries = none}, {IslandState::WaitingReply{"yours:r", "r", 2}}},
      {"nothing: idle", {.entries = quiet}, {Plain::idle}},
      {"no entries: idle", {.entries = {}}, {Plain::idle}},
  };
  for (const auto& row : rows) EXPECT_EQ(Island::state(row.shown), row.gives) << row.name;
}

TEST_F(IslandTest, OpenAndNeedsYouFlags) {
  using Plain = IslandState::Plain;
  EXPECT_TRUE(IslandState{IslandState::NeedsYou{}}.isNeedsYou());
  EXPECT_FALSE(IslandState{IslandState::WaitingReply{}}.isNeedsYou());
  // The lip can be requested just as these three can, yet it doesn't count as open; it's in the
  // false group below.
  for (auto plain : {Plain::inbox, Plain::listening, Plain::away}) EXPECT_TRUE(IslandState{plain}.isOpen());
  EXPECT_TRUE(IslandState{IslandState::Peek{"a"}}.isOpen());
  for (auto plain : {Plain::idle, Plain::sending, Plain::lip}) EXPECT_FALSE(IslandState{plain}.isOpen());
  EXPECT_FALSE((IslandState{IslandState::Finished{"a", 1}}.isOpen()));
}

TEST_F(IslandTest, TilesAndEmojiFromTheNameHash) {
  // With no bytes to mix in, FNV-1a returns its 32-bit starting value. These known results pin the
  // hash itself, since another hash would give agents other tiles and emoji.
  EXPECT_EQ(VornKit::fnv1a(""), 2166136261u);
  EXPECT_EQ(VornKit::fnv1a("a"), 0xe40c292cu);
  EXPECT_EQ(VornKit::fnv1a("foobar"), 0xbf9cf968u);
  auto named = agent("w1");
  named.title = "title";
  named.project = "foobar";
  // The project wins although a title is set too. Without a project the title is taken, and
  // without either the name the agent was built with, as the entries further down show.
  EXPECT_EQ(Island::stripName(named), "foobar");
  // A count of zero has to give tile 0, as a remainder by zero is undefined in C++.
  EXPECT_EQ(Island::tile(named, 0), 0);
  EXPECT_EQ(Island::tile(named, 7), 0xbf9cf968u % 7);
  // Cutting 2^40 down to 32 bits would leave 0. Clamped to the largest 32-bit value it stays above
  // this hash, so the remainder is the hash itself.
  EXPECT_EQ(Island::tile(named, 1ull << 40), 0xbf9cf968u) << "a count past 32 bits is clamped";
  EXPECT_EQ(Island::emoji(named), Island::emojis[0x8]) << "the low four bits";
  auto titled = agent("w1");
  titled.title = "a";
  // The hash of "a" is 0xe40c292c, whose last hex digit is c, so the emoji is number 12 of the 16.
  EXPECT_EQ(Island::emoji(titled), Island::emojis[0xc]);
  EXPECT_EQ(Island::stripName(agent("a")), "a");
  EXPECT_EQ(Island::emoji(agent("a")), Island::emoji(titled)) << "the same strip name, the same emoji";
  EXPECT_EQ(Island::emojis[0], "🦊");
  EXPECT_EQ(Island::emojis[15], "🚀");
}

TEST_F(IslandTest, TileLetters) {
  // The letter is the first character that is a letter or digit, in lower case. Spaces,
  // underscores and hyphens before it are passed over, and a name with nothing else gives a middle
  // dot.
  EXPECT_EQ(Island::tileLetter("  _Web"), "w");
  EXPECT_EQ(Island::tileLetter("-- 9lives"), "9");
  // Lower-casing has to reach past ASCII: the capital E with an acute accent becomes the small
  // one, still as a whole UTF-8 character.
  EXPECT_EQ(Island::tileLetter("\u00c9cole"), "\u00e9");
  EXPECT_EQ(Island::tileLetter("__ --"), "\u00b7");
  EXPECT_EQ(Island::tileLetter(""), "\u00b7");
  // The literal is split because b is a hex digit: written together, the escape would run on as
  // \xfeb instead of ending after the second byte.
  EXPECT_EQ(Island::tileLetter("\xff\xfe"
                               "b"),
            "b")
      << "bytes that aren't text are skipped";
}

TEST_F(IslandTest, HeadlineAndTheBackWords) {
  auto oldest = asking("a");
  // An asking entry is aged by `waitedMs`, here ten minutes, and a reply by `quietSince`, here
  // thirty. The headline compares the two kinds and reports the older, 30 minutes. It counts a, b
  // and r and leaves out the working agent.
  oldest.waitedMs = 10 * 60 * 1000;
  auto reply = replying("r");
  reply.quietSince = now - 30min;
  std::vector<Entry> entries{oldest, asking("b"), reply, agent("w", AgentState::working)};
  EXPECT_EQ(Island::headline(entries, std::nullopt, now), "3 things need you, the oldest from 30 minutes ago");
  // One second inside the 600 second limit, so the words still stand before the headline. Moving
  // `at` back by one more second reaches the limit and drops them.
  Island::Back back{"Welcome back.", now - 599s};
  EXPECT_EQ(Island::headline({asking("a")}, back, now), "Welcome back. a needs you");
  back.at = now - 600s;
  EXPECT_EQ(Island::headline({asking("a")}, back, now), "a needs you") << "600 s after, the words go";
  EXPECT_EQ(Island::headline({}, std::nullopt, now), std::nullopt);
  EXPECT_EQ(Island::headline({agent("w", AgentState::working)}, std::nullopt, now), "All quiet. 1 agent working.");
  auto huge = asking("a");
  // Taken as it is, a wait this long can't be subtracted from a date. The check asks just for some
  // headline, not for its wording.
  huge.waitedMs = UINT64_MAX;
  EXPECT_TRUE(Island::headline({huge}, std::nullopt, now)) << "a wait beyond any clock doesn't overflow";
}

TEST_F(IslandTest, LipLines) {
  EXPECT_EQ(Island::lipLine({}, std::nullopt, now), "No agents yet");
  // With no agents `headline` gives nothing, but the lip still has a line, and the spoken form
  // wraps that line between the name and the action.
  EXPECT_EQ(Island::lipSpoken({}, std::nullopt, now), "Vorn. No agents yet. Open inbox.");
  EXPECT_EQ(Island::lipSpoken({agent("i")}, std::nullopt, now), "Vorn. All quiet. Open inbox.")
      << "the full stop at the end goes before \". Open inbox.\"";
  // Trailing full stops go as a group, three of them here, not just the last. The words also take
  // the place of "No agents yet", although the list is empty.
  Island::Back back{"Back...", now};
  EXPECT_EQ(Island::lipSpoken({}, back, now), "Vorn. Back. Open inbox.");
  EXPECT_EQ(Island::spoken(0), "Vorn, no agents need you");
  EXPECT_EQ(Island::spoken(1), "Vorn, 1 agent needs you");
  EXPECT_EQ(Island::spoken(4), "Vorn, 4 agents need you");
  EXPECT_EQ(Island::agentCount(1), "1 agent");
  EXPECT_EQ(Island::agentCount(0), "0 agents");
  EXPECT_EQ(Island::agentCount(3), "3 agents");
}

TEST_F(IslandTest, GreetingAfterAnAbsence) {
  VornKit::AwaySummary::Finished f;
  f.agent = "a";
  f.line = "Done.";
  // The same finished agent is passed twice and counts as 2, so the greeting counts list items and
  // not distinct names. The 3 is the number of files changed.
  auto two = VornKit::AwaySummary::made(0, 60, true, {}, {f, f}, {}, {}, 3);
  auto back = Island::Back::of(two, now);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->words, "While you were away: 2 finished, 3 files changed.");
  EXPECT_EQ(back->at, now);
  VornKit::AwaySummary::Waiting w{"a", std::nullopt, "Run it?", true};
  // Three files changed in this summary as well, so changed files alone don't earn a greeting.
  EXPECT_EQ(Island::Back::of(VornKit::AwaySummary::made(0, 60, true, {w}, {}, {}, {}, 3), now), std::nullopt)
      << "agents waited, none finished: no greeting";
}

// Leaves `ask` unset, which makes it a plain question without topics; `form` adds them.
VornShared::Question question(std::optional<std::string> subject, std::optional<std::string> prompt) {
  VornShared::Question q;
  q.id = "q";
  q.subject = std::move(subject);
  q.prompt = std::move(prompt);
  return q;
}

// `at` counts from 0, so 0 of 3 topics reads "Question 1 of 3". An `at` equal to the number of
// topics is past the last one and means the answers are up for review, as with 2 of 2.
VornShared::Question form(std::int64_t at, std::size_t topics, bool several, std::optional<std::string> subject) {
  auto q = question(std::move(subject), "Pick");
  q.ask = VornShared::Ask{std::vector<VornShared::Topic>(topics, VornShared::Topic{"t"}), at, several, {}};
  return q;
}

TEST_F(IslandTest, Eyebrows) {
  EXPECT_EQ(Island::eyebrow(form(2, 2, false, "Style")), "Review your answers");
  EXPECT_EQ(Island::eyebrow(form(0, 3, false, "Style")), "Question 1 of 3 \u00b7 Style");
  EXPECT_EQ(Island::eyebrow(form(1, 3, false, std::nullopt)), "Question 2 of 3");
  // With a single topic there's nothing to count, so the subject stands alone, and without a
  // subject there's no eyebrow at all.
  EXPECT_EQ(Island::eyebrow(form(0, 1, false, "Style")), "Style");
  EXPECT_EQ(Island::eyebrow(form(0, 1, false, std::nullopt)), std::nullopt);
  EXPECT_EQ(Island::eyebrow(question("Bash", "Run it?")), "Bash");
  EXPECT_EQ(Island::eyebrow(question("Bash", std::nullopt)), std::nullopt) << "the subject is the headline";
  EXPECT_EQ(Island::eyebrow(question(std::nullopt, "Run it?")), std::nullopt);
}

TEST_F(IslandTest, SubmitTitles) {
  // The flag says whether this is the last topic. A count of 0 leaves the number out in both
  // forms, and the submit form needs a separate singular for 1.
  const std::tuple<std::int64_t, bool, const char*> rows[] = {
      {0, true, "Submit"}, {1, true, "Submit 1 answer"},       {3, true, "Submit 3 answers"},
      {0, false, "Next"},  {1, false, "Next \u00b7 1 ticked"}, {4, false, "Next \u00b7 4 ticked"},
  };
  for (auto [ticked, last, text] : rows) EXPECT_EQ(Island::submitTitle(ticked, last), text);
}

TEST_F(IslandTest, Hints) {
  using Hints = std::vector<Island::Hint>;
  EXPECT_EQ(Island::inboxHints(),
            (Hints{{"J K", "move"}, {"1\u20139", "answer"}, {"\u23ce", "open"}, {"/", "new request"}}));
  // Compares the key as raw UTF-8 bytes, so a source file read in another encoding can't make both
  // sides wrong alike. The 9 sits in its own literal, since it would otherwise extend the hex
  // escape.
  EXPECT_EQ(Island::inboxHints()[1].first,
            "1\xe2\x80\x93"
            "9");
  EXPECT_EQ(Island::inboxHints()[2].first, "\xe2\x8f\x8e");
  const Hints plain{{"J K", "next agent"}, {"\u23ce", "open"}, {"esc", "close"}};
  EXPECT_EQ(Island::hints(std::nullopt, 0), plain);
  EXPECT_EQ(Island::hints(form(0, 2, false, std::nullopt), 1), plain) << "one answer per topic: the plain hints";
  auto ticks = form(0, 2, true, std::nullopt);
  using VornShared::ChoiceKind;
  // Number keys tick ordinary choices. The fourth is typed, so the range ends at 3.
  ticks.choices = {{.key = 1, .label = "a"},
                   {.key = 2, .label = "b"},
                   {.key = 3, .label = "c"},
                   {.key = 4, .label = "Other", .kind = ChoiceKind::typed}};
  EXPECT_EQ(Island::hints(ticks, 1), (Hints{{"1\u20133", "tick"}, {"\u23ce", "next"}, {"esc", "close"}}));
  auto lastTicks = form(1, 2, true, std::nullopt);
  // The chat choice is left out too, and one remaining key is shown as "1", not as a range. Topic
  // 1 of 2 is the last, counted from 0, so the return key now submits where it said "next" before.
  lastTicks.choices = {{.key = 1, .label = "a"}, {.key = 2, .label = "Chat", .kind = ChoiceKind::chat}};
  EXPECT_EQ(Island::hints(lastTicks, 1), (Hints{{"1", "tick"}, {"\u23ce", "submit"}, {"esc", "close"}}));
  // An unsure reading of the question takes the tick keys away, even though the form and its
  // choices are unchanged.
  lastTicks.confidence = VornShared::Confidence::unsure;
  EXPECT_EQ(Island::hints(lastTicks, 1), plain);
}

TEST_F(IslandTest, InboxLines) {
  auto elsewhere = asking("e");
  elsewhere.origin = VornShared::Origin::elsewhere;
  auto inTerminal = elsewhere;
  inTerminal.app = "iTerm";
  auto detailed = asking("d");
  detailed.question = question("Bash", "Run it?");
  // The detail comes before the prompt: this line is the command, while `headlined`, the same
  // question without a detail, shows "Run it?".
  detailed.question->detail = "rm -rf build";
  auto headlined = asking("h");
  headlined.question = question("Bash", "Run it?");
  auto idleWith = agent("i");
  // An idle agent's activity replaces the word "Idle", whereas a finished agent's activity is
  // added after "Done".
  idleWith.activity = "Read the docs";
  auto workingLong = agent("w", AgentState::working);
  workingLong.activity = "Editing";
  workingLong.waitedMs = 60000;
  auto workingShort = workingLong;
  // One millisecond short of a minute, so no time is shown; at 60000 the line gains "1 min".
  workingShort.waitedMs = 59999;
  auto workingBare = agent("w", AgentState::working);
  auto done = agent("d", AgentState::done);
  auto doneWith = done;
  doneWith.activity = "Fixed it";
  auto stepping = agent("s", AgentState::working);
  stepping.step = VornShared::Step{VornShared::Step::Doing::run, std::nullopt, 0};
  const std::pair<Entry, std::string> rows[] = {
      {elsewhere, "Waiting for you where you started it"},
      {inTerminal, "Waiting for you in iTerm"},
      {asking("n"), "Waiting for an answer"},
      {detailed, "rm -rf build"},
      {headlined, "Run it?"},
      {replying("r"), "Which one? \u00b7 a \u00b7 b"},
      {agent("i"), "Idle"},
      {idleWith, "Read the docs"},
      {workingShort, "Editing"},
      {workingLong, "Editing \u00b7 1 min"},
      {workingBare, "Working"},
      {done, "Done"},
      {doneWith, "Done \u00b7 Fixed it"},
      {agent("b", AgentState::blocked), "Vorn can't tell what it's doing"},
      {agent("u", AgentState::unknown), "Vorn can't tell what it's doing"},
  };
  for (const auto& [entry, line] : rows) EXPECT_EQ(Island::inboxLine(entry, now), line) << line;
  EXPECT_NE(Island::inboxLine(stepping, now), "Working") << "a live step shows its line";
}

TEST(IslandFrenchTest, WordsAreLookedUp) {
  // The table holds a few keys on purpose of the checks below; a text it lacks stays in English.
  // The `%lld` has to survive in the translation, as that's where the number goes.
  auto french = VornSharedTest::LanguageBundle::french({
      {"Needs you", "Vous attend"},
      {"Vorn, %lld agents need you", "Vorn, %lld agents vous attendent"},
      {"No agents yet", "Pas encore d’agent"},
      {"Submit %lld answers", "Envoyer %lld réponses"},
      {"next agent", "agent suivant"},
      {"answer", "répondre"},
  });
  EXPECT_EQ(Island::word(Island::Status::needsYou), "Vous attend");
  EXPECT_EQ(Island::spoken(2), "Vorn, 2 agents vous attendent");
  // The line in the middle is translated while "Open inbox." has no entry in the table, so one
  // spoken text can mix both languages.
  EXPECT_EQ(Island::lipSpoken({}, std::nullopt, now), "Vorn. Pas encore d’agent. Open inbox.");
  EXPECT_EQ(Island::submitTitle(2, true), "Envoyer 2 réponses");
  EXPECT_EQ(Island::hints(std::nullopt, 0).front(), (Island::Hint{"J K", "agent suivant"}));
}

}  // namespace
