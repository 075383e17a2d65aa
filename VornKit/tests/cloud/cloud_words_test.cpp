/*
 * Compares the exact sentences that `CloudWords` makes from machine states, transfers, projects,
 * sign-ins and sizes. Most tests are tables: small helpers build a value, and each row pairs it
 * with its expected text. The text also depends on the language bundle in use and on ICU's default
 * time zone, which aren't arguments, so the fixture sets English and UTC for each test. The last
 * test runs outside the fixture and sets up French and its own zone.
 */
#include "vornkit/cloud/cloud_words.h"

#include "language_bundle.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace VornKit;
namespace Words = VornKit::CloudWords;
using Machine = CloudStatus::Machine;
using Phase = CloudTransfer::Phase;
using Direction = CloudTransfer::Direction;
using SignInState = CloudSignIn::State;

// Passed to `machineDetail` in place of the real time, so the expected sentences don't depend on
// the day the tests run.
const VornShared::Date now = VornShared::Date{} + std::chrono::seconds(1'700'000'000);
constexpr std::int64_t dec1of2025 = 1764547200;  // 2025-12-01 00:00 UTC

// ICU's default zone, for dates written in this machine's zone.
class ZoneForTest {
 public:
  // `createDefault` returns a copy that the caller owns, and it is taken before the default is
  // replaced. ICU doesn't report an unknown id: it returns a zone that behaves like GMT, so a
  // misspelled name would go unnoticed here.
  explicit ZoneForTest(const char* id) : before_(icu::TimeZone::createDefault()) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
  }
  // `adoptDefault` takes ownership, so the pointer is released to it; with `get()` the zone would
  // be deleted twice. Objects of this class may be nested, as they restore in reverse order: an
  // inner one brings back the outer one's zone.
  ~ZoneForTest() { icu::TimeZone::adoptDefault(before_.release()); }

 private:
  std::unique_ptr<icu::TimeZone> before_;
};

// Sets the state alone, leaving hours, end and region unset. Tests add what a row needs, and rows
// that use the bare status check the wording without those details.
CloudStatus status(Machine machine) {
  CloudStatus s;
  s.machine = machine;
  return s;
}

// GoogleTest builds a new fixture for each test, so language and zone are set before the test's
// body and undone after it.
class CloudWordsTest : public ::testing::Test {
 protected:
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
  ZoneForTest zone{"UTC"};
};

TEST_F(CloudWordsTest, MachineLabelsAndDetails) {
  auto overHours = status(Machine::overHours);
  // The last value is the time when the machine is back. Without it, as in `overWithoutEnd`, the
  // sentence about the return is left out and the rest stays.
  overHours.hours = CloudHours{300, 300, true, dec1of2025};
  auto overWithoutEnd = status(Machine::overHours);
  overWithoutEnd.hours = CloudHours{300, 300, true, std::nullopt};
  auto ending = status(Machine::ending);
  // 86399 seconds after midnight is 23:59:59, the last second of December 1 in UTC, so the text
  // must still name that day.
  ending.ends = CloudEnds{"cancelled", dec1of2025 + 86399};
  auto readyInParis = status(Machine::ready);
  readyInParis.region = "cdg";
  auto readyElsewhere = status(Machine::ready);
  // Region codes are matched by exact case. `FRA` isn't recognised, so the detail ends without a
  // place and doesn't show the raw code.
  readyElsewhere.region = "FRA";
  struct Case {
    CloudStatus status;
    const char* label;
    const char* detail;
  };
  for (const auto& c : std::vector<Case>{
           {status(Machine::none), "Not set up", "Set up Di duver: it takes about a minute, once."},
           {status(Machine::settingUp), "Being set up\u2026",
            "Vorn is making Di duver. It takes about a minute, once."},
           {status(Machine::notPaired), "Being set up\u2026", "Vorn is pairing this Mac with Di duver."},
           {readyInParis, "Ready", "Agents work there with this Mac closed. In Paris, in the EU."},
           {readyElsewhere, "Ready", "Agents work there with this Mac closed."},
           {status(Machine::asleep), "Asleep",
            "Nothing is working there, so it sleeps. It wakes by itself when an agent, this Mac or your phone needs "
            "it."},
           {status(Machine::waking), "Waking\u2026", "Starting up. It takes a few seconds."},
           {overHours, "Paused for the month",
            "It has used its 300 hours this month. It's back on December 1, 2025. Nothing on it is deleted."},
           {overWithoutEnd, "Paused for the month", "It has used its 300 hours this month. Nothing on it is deleted."},
           {status(Machine::overHours), "Paused for the month",
            "It has used its 300 hours this month. Nothing on it is deleted."},
           {ending, "Cancelled",
            "Vorn Cloud was cancelled. Your files stay until December 1, 2025: bring back what you want to keep."},
           {status(Machine::ending), "Cancelled", "Vorn Cloud was cancelled. Bring back what you want to keep."},
           {status(Machine::deleting), "Being deleted\u2026", "Everything on it is being deleted."},
           {status(Machine::unreachable), "Can't be reached",
            "Vorn's service can't be reached. Check your connection."},
       }) {
    // The label follows from the state alone, so three different `overHours` statuses share one.
    // The detail needs the whole status, because optional parts add or drop sentences.
    EXPECT_EQ(Words::machine(c.status.machine), c.label) << c.label;
    EXPECT_EQ(Words::machineDetail(c.status, now), c.detail) << c.label;
  }
}

TEST_F(CloudWordsTest, DatesAreDaysOfThisMachinesZone) {
  auto ending = status(Machine::ending);
  // Midnight UTC on December 1 is 19:00 on November 30 in New York, five hours behind in winter.
  // The same number therefore names a different day than it would under the fixture's zone.
  ending.ends = CloudEnds{"cancelled", dec1of2025};
  ZoneForTest newYork("America/New_York");
  EXPECT_EQ(Words::machineDetail(ending, now),
            "Vorn Cloud was cancelled. Your files stay until November 30, 2025: bring back what you want to keep.");
  // The largest and smallest 64-bit values are far outside any usual calendar date, so only the
  // start of the sentence is compared. What matters is that formatting them still returns a
  // sentence.
  for (std::int64_t far : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    ending.ends->deleteAt = far;
    EXPECT_TRUE(Words::machineDetail(ending, now).starts_with("Vorn Cloud was cancelled. Your files stay until "))
        << "the service's number is only written, whatever it is";
  }
}

// Three lower-case codes have a name. Other codes, other spellings and no code at all give
// `nullopt`, which lets the caller leave the place out.
TEST_F(CloudWordsTest, Regions) {
  EXPECT_EQ(Words::region("cdg"), "Paris");
  EXPECT_EQ(Words::region("ams"), "Amsterdam");
  EXPECT_EQ(Words::region("fra"), "Frankfurt");
  EXPECT_EQ(Words::region("FRA"), std::nullopt);
  EXPECT_EQ(Words::region("iad"), std::nullopt);
  EXPECT_EQ(Words::region(std::nullopt), std::nullopt);
}

// The used hours round half away from zero: 12.5 gives 13, where rounding to even would give 12,
// and -0.5 gives -1. The limit is truncated, so 299.9 becomes 299 and the text doesn't promise an
// hour that isn't there.
TEST_F(CloudWordsTest, HoursRoundTheUsedAndCutTheLimit) {
  // Converting NaN or 1e300 straight to an integer is undefined in C++. The expected text shows
  // the rule instead: NaN counts as 0, and a value that is too large stops at the top of the
  // 64-bit range.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double used, limit;
    const char* text;
  };
  for (const auto& c : std::vector<Case>{
           {12.5, 300, "13 of 300 hours this month"},
           {0.5, 299.9, "1 of 299 hours this month"},
           {12.49, 300, "12 of 300 hours this month"},
           {-0.5, 300, "-1 of 300 hours this month"},
           {nan, 1e300, "0 of 9223372036854775807 hours this month"},
       })
    EXPECT_EQ(Words::hours(CloudHours{c.used, c.limit, false, std::nullopt}), c.text) << c.used;
}

// Units step by 1000, with no decimals for kB, up to one for MB and up to two above that; 1'500
// bytes give 2 kB but 1'500'000 give 1.5 MB. Zeros at the end are dropped, hence "1 MB".
TEST_F(CloudWordsTest, SizesAsFileSizes) {
  // The unit is settled after rounding: 999'499 is 999 kB, while 999'500 would round to 1000 kB
  // and so becomes 1 MB. PB is the largest unit, so the extremes show thousands of it. The
  // smallest 64-bit value has no positive counterpart in that type, so its sign can't be handled
  // by plain negation.
  const std::pair<std::int64_t, const char*> rows[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {999, "999 bytes"},
      {1000, "1 kB"},
      {1499, "1 kB"},
      {1500, "2 kB"},
      {999'499, "999 kB"},
      {999'500, "1 MB"},
      {1'500'000, "1.5 MB"},
      {48'120'000, "48.1 MB"},
      {1'234'567'890, "1.23 GB"},
      {-2'000, "-2 kB"},
      {std::numeric_limits<std::int64_t>::max(), "9,223.37 PB"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223.37 PB"},
  };
  for (auto [bytes, text] : rows) EXPECT_EQ(Words::size(bytes), text) << bytes;
}

// The line is joined from parts, and a part with nothing to say goes together with its separator.
// No origin drops the "from" part, and 0 agents drop the last one. A size of 0 is still written.
TEST_F(CloudWordsTest, ProjectLines) {
  // Only the path reaches the line; the device name doesn't.
  CloudProject::Origin origin{"MacBook Air", "~/Code/shop"};
  struct Case {
    CloudProject project;
    const char* line;
  };
  // Any kind other than `git` reads as a folder, as the `zip` row shows. One agent and three
  // agents use separate sentences, so the plural isn't made by adding a letter.
  for (const auto& c : std::vector<Case>{
           {CloudProject("shop", "git", 48'120'000, std::nullopt, 1, origin),
            "48.1 MB \u00b7 git project \u00b7 from ~/Code/shop \u00b7 1 agent working"},
           {CloudProject("notes", "folder", 2'000, std::nullopt, 0), "2 kB \u00b7 folder"},
           {CloudProject("notes", "zip", 2'000, std::nullopt, 3), "2 kB \u00b7 folder \u00b7 3 agents working"},
           {CloudProject("notes", "git", 0, std::nullopt, 0, origin),
            "0 bytes \u00b7 git project \u00b7 from ~/Code/shop"},
       })
    EXPECT_EQ(Words::project(c.project), c.line) << c.line;
  // The promise depends on the kind: a git project returns as a branch inside the existing
  // project, a folder as a new folder beside it.
  EXPECT_EQ(Words::comesBack(CloudProject("shop", "git")),
            "Comes back as a new branch in the project on this Mac. Your work there isn't touched.");
  EXPECT_EQ(Words::comesBack(CloudProject("notes", "folder")),
            "Comes back into a new folder beside the original. Nothing is overwritten.");
}

// The same phase can read differently by direction, because the sentence tells which side is at
// work. For `toCloud`, downloading already counts as unpacking on the cloud machine; for `toMac`,
// uploading still counts as packing there.
TEST_F(CloudWordsTest, TransferLinesByPhaseAndDirection) {
  auto cloud = [](Phase phase, std::int64_t done = 0, std::int64_t total = 0) {
    return CloudTransfer("t", Direction::toCloud, "shop", phase, done, total);
  };
  auto mac = [](Phase phase, std::int64_t done = 0, std::int64_t total = 0) {
    return CloudTransfer("t", Direction::toMac, "shop", phase, done, total);
  };
  // The two halves of a row are independent checks and needn't share a phase: the fourth row sets
  // an upload to the cloud beside a waiting transfer to the Mac.
  struct Case {
    CloudTransfer toCloud;
    const char* cloudLine;
    CloudTransfer toMac;
    const char* macLine;
  };
  // Byte counts appear only while the side in question is sending or receiving, so the 10 of 20 in
  // the `toMac` upload isn't shown. A total of 0 means that it isn't known: 2'000 of 0 reads "2
  // kB", without "of".
  for (const auto& c : std::vector<Case>{
           {cloud(Phase::packing), "Packing shop to send\u2026", mac(Phase::packing), "Packing shop on Di duver\u2026"},
           {cloud(Phase::sealing), "Packing shop to send\u2026", mac(Phase::sealing), "Packing shop on Di duver\u2026"},
           {cloud(Phase::uploading, 1'500'000, 48'120'000), "Sending shop \u00b7 1.5 MB of 48.1 MB",
            mac(Phase::uploading, 10, 20), "Packing shop on Di duver\u2026"},
           {cloud(Phase::uploading, 2'000, 0), "Sending shop \u00b7 2 kB", mac(Phase::waiting),
            "shop is ready to come back."},
           {cloud(Phase::waiting), "shop is ready to come back.", mac(Phase::downloading, 1, 1),
            "Bringing shop back \u00b7 1 byte of 1 byte"},
           {cloud(Phase::downloading), "Unpacking shop on Di duver\u2026", mac(Phase::downloading, 500),
            "Bringing shop back \u00b7 500 bytes"},
           {cloud(Phase::opening), "Unpacking shop on Di duver\u2026", mac(Phase::opening),
            "Putting shop back on this Mac\u2026"},
           {cloud(Phase::unpacking), "Unpacking shop on Di duver\u2026", mac(Phase::unpacking),
            "Putting shop back on this Mac\u2026"},
           {cloud(Phase::starting), "Starting the agent in shop\u2026", mac(Phase::starting),
            "Starting the agent in shop\u2026"},
           {cloud(Phase::done), "shop is on Di duver.", mac(Phase::done), "shop is back on this Mac."},
           {cloud(Phase::failed), "Couldn't send shop. Nothing was changed.", mac(Phase::failed),
            "Couldn't bring shop back. Nothing was changed."},
       }) {
    EXPECT_EQ(Words::transfer(c.toCloud), c.cloudLine) << c.cloudLine;
    EXPECT_EQ(Words::transfer(c.toMac), c.macLine) << c.macLine;
  }
}

TEST_F(CloudWordsTest, EndedTransfers) {
  using Result = CloudTransfer::Result;
  using Problem = CloudTransfer::Problem;
  auto ended = [](Direction direction, Phase phase, std::optional<Result> result = std::nullopt,
                  std::optional<Problem> error = std::nullopt) {
    // The constructor takes the error before the result, the other way round from this helper's
    // parameters.
    return CloudTransfer("t", direction, "shop", phase, 0, 0, std::move(error), std::move(result));
  };
  // The code `cancelled` chooses the "Stopped" sentence, and its message isn't used. For other
  // codes, such as `no_space`, the message takes the place of "Nothing was changed."
  const Problem cancelled{"cancelled", "The person stopped it."};
  const Problem noSpace{"no_space", "There isn't enough room on this Mac."};
  struct Case {
    CloudTransfer transfer;
    const char* line;
  };
  // For a transfer to the Mac the branch comes first, then the folder, then the general sentence.
  // The first row has both and names only the branch; the second shows just the last part of the
  // path, "shop (2)". A transfer to the cloud ignores its result. An error without a message falls
  // back to the general ending.
  for (const auto& c : std::vector<Case>{
           {ended(Direction::toMac, Phase::done, Result{"vorn/shop-1", "/Users/ann/shop (2)", 3, std::nullopt}),
            "shop is back as the branch vorn/shop-1."},
           {ended(Direction::toMac, Phase::done, Result{std::nullopt, "/Users/ann/shop (2)", 3, std::nullopt}),
            "shop is back in shop (2)."},
           {ended(Direction::toMac, Phase::done, Result{}), "shop is back on this Mac."},
           {ended(Direction::toCloud, Phase::done, Result{"b", "f", 1, std::nullopt}), "shop is on Di duver."},
           {ended(Direction::toCloud, Phase::failed, std::nullopt, cancelled), "Stopped sending shop."},
           {ended(Direction::toMac, Phase::failed, std::nullopt, cancelled), "Stopped bringing shop back."},
           {ended(Direction::toMac, Phase::failed, std::nullopt, noSpace),
            "Couldn't bring shop back. There isn't enough room on this Mac."},
           {ended(Direction::toCloud, Phase::failed, std::nullopt, Problem{"network", std::nullopt}),
            "Couldn't send shop. Nothing was changed."},
       })
    EXPECT_EQ(Words::transfer(c.transfer), c.line) << c.line;
}

// A sign-in run is looked at first, but only if it is of the kind asked for and still has
// something to say. Otherwise the agent's own entry decides, and without an entry the answer is
// "Not signed in".
TEST_F(CloudWordsTest, SignInOfEachKind) {
  // Puts both sources of the answer on a ready machine, so that a row can set the run against the
  // agent's entry.
  auto with = [](std::optional<CloudSignIn> signIn, std::map<std::string, CloudAgent> agents = {}) {
    auto s = status(Machine::ready);
    s.signIn = std::move(signIn);
    s.agents = std::move(agents);
    return s;
  };
  // The last two arguments are the reason and the message. With both set, the message is shown and
  // the sentence for `expired` isn't.
  CloudSignIn failedBoth("j", "claude", SignInState::failed, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         "expired", "Claude's page closed before the code came.");
  struct Case {
    const char* what;
    std::string kind;
    std::optional<CloudStatus> status;
    const char* line;
  };
  // A run that is `done` doesn't prove a sign-in: without an agent entry the line still says "Not
  // signed in". In `CloudAgent` the first value outranks the second, so an agent that isn't
  // installed reads "Not on Di duver yet" even when marked as signed in. The last value tells a
  // lapsed sign-in from one that never took place. No status at all gives a single space, not an
  // empty string.
  for (const auto& c : std::vector<Case>{
           {"no status", "claude", std::nullopt, " "},
           {"opening", "claude", with(CloudSignIn("j", "claude", SignInState::opening)),
            "Opening the sign-in on Di duver\u2026"},
           {"waiting for Claude's code", "claude", with(CloudSignIn("j", "claude", SignInState::waitingForUser)),
            "Waiting for the code from Claude's page"},
           {"waiting for Codex", "codex", with(CloudSignIn("j", "codex", SignInState::waitingForUser)),
            "Waiting for you to sign in"},
           {"checking", "claude", with(CloudSignIn("j", "claude", SignInState::checking)), "Checking the code\u2026"},
           {"failed with message and reason", "claude", with(failedBoth), "Claude's page closed before the code came."},
           {"another kind's failure", "codex",
            with(failedBoth, {{"codex", CloudAgent{true, true, std::nullopt, false}}}), "Signed in on Di duver"},
           {"another kind's run", "codex", with(CloudSignIn("j", "claude", SignInState::checking)), "Not signed in"},
           {"done, no agent entry", "claude", with(CloudSignIn("j", "claude", SignInState::done)), "Not signed in"},
           {"not installed", "claude", with(std::nullopt, {{"claude", CloudAgent{false, true, "api_key", false}}}),
            "Not on Di duver yet"},
           {"with a key", "claude", with(std::nullopt, {{"claude", CloudAgent{true, true, "api_key", false}}}),
            "Signed in on Di duver, with an API key"},
           {"subscription", "claude", with(std::nullopt, {{"claude", CloudAgent{true, true, "subscription", false}}}),
            "Signed in on Di duver"},
           {"lapsed", "claude", with(std::nullopt, {{"claude", CloudAgent{true, false, std::nullopt, true}}}),
            "Signed out on Di duver"},
           {"never signed in", "claude", with(std::nullopt, {{"claude", CloudAgent{true, false, std::nullopt, false}}}),
            "Not signed in"},
       })
    EXPECT_EQ(Words::signIn(c.kind, c.status), c.line) << c.what;
}

// A message from the service wins over the reason, as the last line shows with `wrong_code`. A
// reason without a sentence of its own, such as `network`, reads the same as no reason.
TEST_F(CloudWordsTest, FailedSignIns) {
  auto failed = [](std::optional<std::string> reason, std::optional<std::string> message = std::nullopt) {
    return CloudSignIn("j", "claude", SignInState::failed, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::move(reason), std::move(message));
  };
  EXPECT_EQ(Words::failure(failed("wrong_code")), "That isn't the whole code. Copy all of it from the page.");
  EXPECT_EQ(Words::failure(failed("code_refused")), "Claude didn't accept that code. Start the sign-in again.");
  EXPECT_EQ(Words::failure(failed("expired")), "The sign-in waited too long. Start it again.");
  EXPECT_EQ(Words::failure(failed("network")), "The sign-in didn't finish. Try again.");
  EXPECT_EQ(Words::failure(failed(std::nullopt)), "The sign-in didn't finish. Try again.");
  EXPECT_EQ(Words::failure(failed("wrong_code", "Try once more.")), "Try once more.");
}

TEST_F(CloudWordsTest, AgentKindTexts) {
  EXPECT_EQ(Words::needsSignIn("codex"), "Sign Codex in on Di duver first, in Settings \u203a Vorn Cloud.");
  EXPECT_EQ(Words::signedOut("claude"),
            "Claude Code signed out on Di duver. Sign in again in Settings \u203a Vorn Cloud.");
  EXPECT_EQ(Words::staysOnCloud("codex"),
            "Codex signs in on Di duver itself. The sign-in stays there: Vorn never sees it, and nothing is kept on "
            "this Mac.");
  EXPECT_EQ(Words::keyExplained("codex"),
            "An OpenAI API key, billed by OpenAI for what Codex uses. It goes, encrypted, to Di duver only.");
  // Only the exact id `codex` gets the Codex texts. Everything else here, including the empty
  // string and `Codex` with a capital, falls back to the Claude ones, so a new agent kind would
  // get Claude's wording until it has its own.
  for (const char* kind : {"claude", "opencode", "", "Codex"}) {
    EXPECT_EQ(Words::staysOnCloud(kind),
              "Claude Code signs in on Di duver itself. The sign-in stays there: Vorn never sees it, and nothing is "
              "kept on this Mac.")
        << kind;
    EXPECT_EQ(Words::keyExplained(kind),
              "An Anthropic API key, billed by Anthropic for what Claude Code uses. It goes, encrypted, to Di duver "
              "only.")
        << kind;
  }
  // Both steps are compared as one value, so this test relies on `ClaudeSteps` having an equality
  // operator.
  EXPECT_EQ(Words::claudeSteps(),
            (Words::ClaudeSteps{"Open Claude's page, on this Mac or any device, and sign in with your Claude account.",
                                "Claude's page then shows a code. Paste it here, and Di duver finishes signing in."}));
  // The state stays the same in both checks; the presence of a code is what switches the sentence.
  // The code itself isn't part of the text, so it has to be shown separately.
  CloudSignIn codex("j", "codex", SignInState::waitingForUser);
  EXPECT_EQ(Words::codexSteps(codex), "Vorn is asking Codex on Di duver for a code\u2026");
  codex.code = "ABCD-1234";
  EXPECT_EQ(Words::codexSteps(codex), "Open this link on any device and type the code.");
}

TEST_F(CloudWordsTest, WarningsAndWhereATaskGoes) {
  EXPECT_EQ(Words::deleteWarning(),
            "This deletes Di duver and everything on it: its projects and files, the agents' sign-ins and their "
            "sessions. It can't be undone. Bring back anything you want to keep first.");
  EXPECT_EQ(Words::deleteProjectWarning("shop"),
            "Delete shop from Di duver? Its files there are gone for good. Your Mac's copy isn't touched.");
  // With no source chosen there is nothing to announce, and the caller gets `nullopt` and not an
  // empty sentence.
  EXPECT_EQ(Words::goesTo("claude", std::nullopt), std::nullopt);
  // A project is already on the cloud machine, so the agent simply starts in it. A folder or files
  // must be sent first, which changes the sentence. A folder is named by the last part of its
  // path, and several files go under the one word "Files".
  EXPECT_EQ(Words::goesTo("claude", CloudSource{CloudSource::project{"shop"}}),
            "Claude Code starts on Di duver in shop");
  EXPECT_EQ(Words::goesTo("codex", CloudSource{CloudSource::folder{"/Users/ann/Code/web"}}),
            "Sends web, then Codex starts there");
  EXPECT_EQ(Words::goesTo("codex", CloudSource{CloudSource::files{{"/a/notes.md", "/a/b.md"}}}),
            "Sends Files, then Codex starts there");
}

TEST(CloudWordsFrenchTest, SentencesAreLookedUpAndSizesAndDatesFollowTheLanguage) {
  // The keys are the English sentences with their placeholders, so changing an English text also
  // means changing its key here. The 300 in the monthly sentence is part of the key and isn't
  // filled in from the limit; only the date is.
  auto french = VornSharedTest::LanguageBundle::french({
      {"Ready", "Prête"},
      {"%lld of %lld hours this month", "%lld heures sur %lld ce mois-ci"},
      {"Sending %@ \u00b7 %@", "Envoi de %@ \u00b7 %@"},
      {"%@ of %@", "%@ sur %@"},
      {"It has used its 300 hours this month. It's back on %@. Nothing on it is deleted.",
       "Elle a utilisé ses 300 heures ce mois-ci. Elle revient le %@. Rien n’y est effacé."},
      {"%lld agents working", "%lld agents au travail"},
      {"folder", "dossier"},
      {"Frankfurt", "Francfort"},
      {"Agents work there with this Mac closed. In %@, in the EU.",
       "Les agents y travaillent Mac fermé. À %@, dans l’UE."},
  });
  ZoneForTest zone("UTC");
  EXPECT_EQ(Words::machine(Machine::ready), "Prête");
  EXPECT_EQ(Words::hours(CloudHours{12.5, 300, false, std::nullopt}), "13 heures sur 300 ce mois-ci");
  // Three lookups are nested here: each size is formatted by the language's own rules, "%@ of %@"
  // joins them, and the result goes into "Sending". The decimal comma, the unit "Mo" and the
  // narrow no-break space (U+202F) come from the formatting, as the bundle has no entry for them.
  EXPECT_EQ(Words::transfer(CloudTransfer("t", Direction::toCloud, "shop", Phase::uploading, 1'500'000, 48'120'000)),
            "Envoi de shop \u00b7 1,5\u202fMo sur 48,1\u202fMo");
  // Whole bytes use the spelled-out unit after a normal no-break space (U+00A0), unlike the narrow
  // one before "Mo". The word for a folder is looked up by itself before it joins the line.
  EXPECT_EQ(Words::project(CloudProject("notes", "folder", 999, std::nullopt, 2)),
            "999\u00a0octets \u00b7 dossier \u00b7 2 agents au travail");
  auto over = status(Machine::overHours);
  over.hours = CloudHours{300, 300, true, dec1of2025};
  // The date takes French order and month name from the language, while its day still comes from
  // the time zone set above.
  EXPECT_EQ(Words::machineDetail(over, now),
            "Elle a utilisé ses 300 heures ce mois-ci. Elle revient le 1 décembre 2025. Rien n’y est effacé.");
  auto frankfurt = status(Machine::ready);
  // Two lookups meet here: the city's name is translated first, then put into the translated
  // sentence. With `cdg` the sentence is still translated and only the name goes in as it is.
  frankfurt.region = "fra";
  EXPECT_EQ(Words::machineDetail(frankfurt, now), "Les agents y travaillent Mac fermé. À Francfort, dans l’UE.");
  frankfurt.region = "cdg";
  EXPECT_EQ(Words::machineDetail(frankfurt, now), "Les agents y travaillent Mac fermé. À Paris, dans l’UE.")
      << "Paris is not looked up";
}

}  // namespace
