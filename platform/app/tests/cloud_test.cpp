// What `:cloud` shows and what its pages say as a person acts on Di duver,
// over an in-process simulated machine: the hours, the agents' sign-ins,
// the projects and where their work comes back, the transfers with their
// share done, the marks and "I'm leaving", an agent's page, the welcome's
// steps, the warnings before deleting, and the controls of the simulated
// machine itself.
#include "app_world.h"
#include "cloud.h"

#include "vornkit/cloud_kit/fake_cloud.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace VornKitTest {
namespace {

using VornKit::CloudStatus;
using VornKit::CloudWelcome;
using VornKit::FakeCloud;

// Drives the app the way a person does, by typed commands, and checks both the text they print and
// the calls the simulated machine recorded. What is on the simulated machine and what the model
// knows of it are separate: a change there shows in a listing once read() has carried it over, so
// tests read between acting and looking.
class VornAppCloudPages : public ::testing::Test, public AppWorld {
 protected:
  // The app on a simulated machine that starts from `start`.
  void startOn(CloudStatus start) {
    // The test and the model share this one object, so a test can change the machine or look at
    // its calls behind the app's back. Each call starts over with a new machine and an empty link
    // to the old one's calls.
    fake = std::make_shared<FakeCloud>(std::move(start));
    model->cloudModel().cloudLink.set(fake);
    // The first status has to be in the model before a command is typed, or a listing would have
    // no machine state to word.
    read();
  }
  // One status read, as the poll makes it.
  void read() {
    model->cloudModel().readCloud(clock->wall());
    // Finishes the work the read left for the main queue, so the caller can look at the model
    // right after.
    main.drain();
  }
  // `cloud`'s listing as it stands now.
  std::string listing() {
    // Drops what earlier commands printed. Without it, a check that some text is absent could trip
    // over an older page.
    heard();
    type("cloud");
    return heard();
  }
  // Puts the agent in a folder named shop, which the welcome's first step then offers as a
  // project. The agent is taken by value, so the caller's entry keeps its own folder.
  void listAgent(Json agent) {
    agent["cwd"] = folder.path() + "/shop";
    list(Json::array({agent}));
  }

  // The simulated machine's last recorded call; none yet is the empty text.
  std::string lastCall() const {
    // Needs startOn() first, since fake is null until then. Tests use the last call to show that a
    // command sent something, or that a refusal or a warning sent nothing.
    const auto calls = fake->calls();
    return calls.empty() ? "" : calls.back();
  }

  std::shared_ptr<FakeCloud> fake;
};

// Case counts here: "Ready" doesn't match "ready", which the check for raw state names relies on.
bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A finished task as the service lists it. The "cloud:" in front of an id or an agent is left to
// the caller, so one helper makes tasks of both places.
Json recap(const std::string& id, const std::string& agent, const std::string& folder) {
  return {{"task_id", id},   {"agent", agent}, {"folder", folder}, {"state", "done"},
          {"line", "Done."}, {"changed", 1},   {"undo", false}};
}

// The machine's state is said in words, with what it means and, when it
// works, the city it runs in.
TEST_F(VornAppCloudPages, TheListingWordsTheMachineStateWithWhatItMeans) {
  // An empty region would mean the machine names none. The detail texts for a working machine end
  // in a line break on purpose: an extra sentence after them would break the match.
  struct Case {
    CloudStatus::Machine machine;
    std::optional<std::string> region;
    const char* line;
    const char* detail;
  };
  // "cdg" is worded as Paris, while "xyz" is a region without a known city, so its line stops
  // after "closed." instead of showing the code. The asleep and deleting rows have a region too,
  // yet their expected text names no city.
  for (const auto& c : std::vector<Case>{
           {CloudStatus::Machine::ready, "cdg", "Di duver: Ready · paired · ",
            "  Agents work there with this Mac closed. In Paris, in the EU.\n"},
           {CloudStatus::Machine::ready, "xyz", "Di duver: Ready · paired · ",
            "  Agents work there with this Mac closed.\n"},
           {CloudStatus::Machine::asleep, "cdg", "Di duver: Asleep · paired · ",
            "  Nothing is working there, so it sleeps."},
           {CloudStatus::Machine::deleting, "cdg", "Di duver: Being deleted… · paired · ",
            "  Everything on it is being deleted.\n"},
       }) {
    auto status = FakeCloud::sample();
    status.machine = c.machine;
    status.region = c.region;
    startOn(status);
    const auto shown = listing();
    EXPECT_TRUE(holds(shown, c.line)) << c.line << "\n" << shown;
    EXPECT_TRUE(holds(shown, c.detail)) << c.detail << "\n" << shown;
    // The state's raw lower-case name must not slip through in place of its wording.
    EXPECT_FALSE(holds(shown, "Di duver: ready") || holds(shown, "Di duver: asleep")) << shown;
  }
}

// The hours are worded both ways from one pair of numbers: 42 used of 300 leaves 258.
TEST_F(VornAppCloudPages, TheListingShowsHoursSignInsProjectsAndWhatMarksDo) {
  startOn(FakeCloud::withMoves());
  const auto shown = listing();
  for (const char* part : {
           "Hours: 42 of 300 hours this month · 258 of 300 hours left this month",
           "Claude Code: Signed in on Di duver\n",
           "Codex: Not signed in\n",
           "Project shop: 48.1 MB · git project · from ~/Code/shop\n",
           "  Comes back as a new branch in the project on this Mac. Your work there isn't touched.",
           "Project reports: 18.2 MB · folder · from ~/Documents/Reports\n",
           "  Comes back into a new folder beside the original. Nothing is overwritten.",
           "When this Mac is off: Marked agents that are working or waiting on you carry on on Di duver",
           "No agent is marked: cloud keep <agent> marks one.",
       })
    EXPECT_TRUE(holds(shown, part)) << part << "\n" << shown;
  EXPECT_FALSE(holds(shown, "I'm leaving: No marked agent")) << "nothing is marked, so there is no leaving to offer";

  // A kind whose sign-in lapsed there is named with the way back.
  auto lapsed = fake->current();
  // Signed out alone reads as "Not signed in", as Codex does above. The lapsed flag beside it is
  // what turns the line into a request to sign in again.
  lapsed.agents["claude"].signedIn = false;
  lapsed.agents["claude"].lapsed = true;
  fake->set(lapsed);
  read();
  EXPECT_TRUE(holds(listing(), "Claude Code signed out on Di duver. Sign in again in Settings › Vorn Cloud."));
}

// Simulated time is held before the send, so the transfer stays in each phase until the test steps
// it on. Otherwise the reads themselves could carry it past a phase unseen.
TEST_F(VornAppCloudPages, ATransferShowsItsShareDoneAndTheProjectItsLastOne) {
  startOn(FakeCloud::sample());
  type("cloud fake hold on");
  std::filesystem::create_directories(folder.path() + "/Site");
  type("cloud send " + folder.path() + "/Site");
  ASSERT_TRUE(holds(heard(), "Sending: transfer 0000000000000001.")) << lastCall();
  // Steps add up from row to row: the checks fall after 0, 1, 2, 5 and 6 steps. After the second
  // step 24 of 96 MB are sent, which is 25%; three more bring it to 100% and unpacking, and the
  // sixth makes it a project.
  struct Step {
    int steps;  // of simulated time before the read
    std::string line;
  } steps[] = {
      {0, "Transfer 0000000000000001: Packing site to send… · 0%\n"},
      {1, "Transfer 0000000000000001: Sending site · 0 bytes of 96 MB · 0%\n"},
      {1, "Transfer 0000000000000001: Sending site · 24 MB of 96 MB · 25%\n"},
      {3, "Transfer 0000000000000001: Unpacking site on Di duver… · 100%\n"},
      {1, "Project site: 96 MB · git project\n  Comes back as a new branch"},
  };
  // The order of the rows matters, as they all follow one transfer. The first takes no step and
  // sees it as the send left it.
  for (const auto& s : steps) {
    for (int i = 0; i < s.steps; ++i) type("cloud fake step");
    read();
    const auto shown = listing();
    EXPECT_TRUE(holds(shown, s.line)) << s.line << "\n" << shown;
  }
  // No time passes between this listing and the last row's, so the finished transfer has already
  // moved from its own line to the project's "Last:" line.
  const auto shown = listing();
  EXPECT_TRUE(holds(shown, "  Last: site is on Di duver.")) << shown;
  EXPECT_FALSE(holds(shown, "Transfer 0000000000000001")) << "a finished transfer is no longer under way";
}

TEST_F(VornAppCloudPages, TheWelcomeWalksItsStepsForwardAndBackAndEnds) {
  // The agent is listed before the welcome opens, because its folder is where the first step's
  // "shop" comes from.
  listAgent(entry("w1", "working"));
  startOn(FakeCloud::fresh());
  type("cloud setup");
  // Time isn't held here, so reads let the setup go on, and after two of them the welcome is
  // offered. With time held, the same two reads leave the machine setting up, as a later test
  // shows.
  for (int i = 0; i < 2; ++i) read();
  ASSERT_TRUE(holds(listing(), "Welcome: step 1 of 3, Bring your projects over · cloud welcome"));

  type("cloud welcome");
  auto page = heard();
  EXPECT_TRUE(holds(page, "▶ 1. Bring your projects over\n")) << page;
  EXPECT_TRUE(holds(page, "  shop  " + folder.path() + "/shop · Claude Code works here")) << page;
  type("cloud welcome-next");
  page = heard();
  EXPECT_TRUE(holds(page, "▶ 2. Sign in to your AI")) << page;
  for (const char* part : {"Claude Code: Not signed in", "  Open Claude's page, on this Mac or any device",
                           "  Claude Code signs in on Di duver itself.", "Codex: Not signed in",
                           "  An OpenAI API key, billed by OpenAI for what Codex uses."})
    EXPECT_TRUE(holds(page, part)) << part << "\n" << page;
  type("cloud welcome-back");
  EXPECT_TRUE(holds(heard(), "▶ 1. Bring your projects over")) << "back one step";
  type("cloud welcome-back");
  EXPECT_TRUE(holds(heard(), "▶ 1. Bring your projects over")) << "no step before the first";
  // Naming a step jumps straight to it, here from the first to the third. A word that names no
  // step is answered with the accepted ones.
  type("cloud welcome job");
  page = heard();
  EXPECT_TRUE(holds(page, "▶ 3. Give Di duver a job")) << page;
  EXPECT_TRUE(holds(page, "No project on Di duver yet")) << page;
  type("cloud welcome jobs");
  EXPECT_TRUE(holds(heard(), "“cloud welcome” takes one of projects, sign-in, job, not")) << "no such step";

  type("cloud welcome-finish");
  EXPECT_TRUE(holds(heard(), "The welcome is finished."));
  EXPECT_FALSE(holds(listing(), "Welcome:"));
  // Looks at the stored outcome as well as the listing, since a welcome that was merely hidden
  // would come back at the next start.
  const auto stored = defaults();
  EXPECT_EQ(CloudWelcome::load(&stored).outcome, CloudWelcome::Outcome::finished);
}

// No read follows the send, so the project still under way has to come from the transfer and be
// marked "(on its way)", next to the two the sample already holds.
TEST_F(VornAppCloudPages, TheFirstJobStepListsTheProjectsAndThoseOnTheirWay) {
  startOn(FakeCloud::sample());
  std::filesystem::create_directories(folder.path() + "/Site");
  type("cloud send " + folder.path() + "/Site");
  type("cloud welcome job");
  const auto page = heard();
  for (const char* part :
       {"  shop · Claude Code starts on Di duver in shop\n", "  reports · Claude Code starts on Di duver in reports\n",
        "  site (on its way) · Claude Code starts on Di duver in site\n"})
    EXPECT_TRUE(holds(page, part)) << part << "\n" << page;
}

TEST_F(VornAppCloudPages, ASignInSaysWhereItStandsAndHowItGoesOn) {
  startOn(FakeCloud::fresh());
  type("cloud sign-in codex");
  auto page = heard();
  for (const std::string& part : {std::string("Codex: Waiting for you to sign in"),
                                  std::string("  Open this link on any device and type the code."),
                                  "  " + std::string(FakeCloud::codexDevicePage), std::string("  HN5T-V8JW")})
    EXPECT_TRUE(holds(page, part)) << part << "\n" << page;

  // A second sign-in starts while the Codex one still waits. Everything after the kind is taken as
  // the code, spaces included, and the refusal shows after the next read.
  type("cloud sign-in claude");
  type("cloud code an OLD code");
  read();
  type("cloud signing-in claude");
  page = heard();
  EXPECT_TRUE(holds(page,
                    "Claude Code: Claude didn't accept that code. It may be old or already used. Start the "
                    "sign-in again."))
      << page;
  type("cloud key claude");
  EXPECT_TRUE(holds(heard(), "An Anthropic API key, billed by Anthropic for what Claude Code uses."));
  // The code sent earlier is still the last call, so neither showing the sign-in's page nor asking
  // for a key without giving one reached the machine.
  EXPECT_EQ(lastCall(), "sign_in_input j2") << "asking which key sends nothing";
}

TEST_F(VornAppCloudPages, AKindSignedInThereShowsNoStepsToSignIn) {
  startOn(FakeCloud::sample());
  // The step's name is typed in mixed case to show that case doesn't matter.
  type("cloud welcome Sign-In");
  const auto page = heard();
  EXPECT_TRUE(holds(page, "Claude Code: Signed in on Di duver\n")) << page;
  EXPECT_FALSE(holds(page, "Open Claude's page")) << page;
}

TEST_F(VornAppCloudPages, DeletingWarnsFirstAndDeletesOnlyWhenSaidAgain) {
  startOn(FakeCloud::sample());
  struct Case {
    std::string typed;
    std::string said;
    std::string call;  // the simulated machine's last call after it
  } cases[] = {
      {"cloud delete", "This deletes Di duver and everything on it", "wake"},
      {"cloud delete-project shop",
       "Delete shop from Di duver? Its files there are gone for good. Your Mac's copy isn't touched.", "wake"},
      {"cloud delete-project shop delete", "shop was deleted from Di duver.", "delete_project shop"},
      {"cloud delete delete", "Di duver is being deleted, with everything on it.", "delete"},
  };
  // Leaves a known last call behind. As long as it is still "wake", the warnings have sent
  // nothing.
  type("cloud wake");
  // The rows share one machine, so the project goes before the machine that holds it. The repeated
  // word "delete" is what turns a warning into the act.
  for (const auto& c : cases) {
    heard();
    type(c.typed);
    EXPECT_TRUE(holds(heard(), c.said)) << c.typed;
    EXPECT_EQ(lastCall(), c.call) << c.typed;
  }
}

TEST_F(VornAppCloudPages, AnAgentsPageFollowsItsMarkUntilItMovedAndIsThere) {
  startOn(FakeCloud::withMoves());
  listAgent(entry("w1", "working"));
  type("cloud agent w1");
  auto page = heard();
  EXPECT_TRUE(holds(page, "[ ] Keep going on Di duver when this Mac is off")) << page;
  EXPECT_TRUE(holds(
      page, "If it's working or waiting on you when this Mac goes off, it carries on on Di duver.\ncloud keep w1"))
      << page;

  type("cloud keep w1");
  read();
  type("cloud agent w1");
  page = heard();
  EXPECT_TRUE(holds(page, "[x] Keep going on Di duver when this Mac is off")) << page;
  EXPECT_TRUE(holds(page, "w1 is on Di duver")) << page;
  EXPECT_TRUE(holds(page, "Move to Di duver: cloud leaving w1")) << page;
  EXPECT_TRUE(holds(listing(), "I'm leaving: Moves 1 marked agent to Di duver now. (w1) · cloud leaving"));

  type("cloud leaving w1");
  // The mark's id is made by the simulated machine, so it is read back instead of written down
  // here. at() throws if the mark is missing, which fails the test at this point.
  const auto markId = fake->current().marks.at(0).markId;
  // Plays the agent's copy as it would be listed once it runs there. Its mark_id ties it to w1,
  // and both entries are listed together so the page can name one from the other.
  auto copy = entry("cloud:w1", "working");
  copy["moved"] = {{"mark_id", markId}};
  list(Json::array({entry("w1", "working"), copy}));
  read();
  type("cloud agent w1");
  page = heard();
  EXPECT_TRUE(holds(page, "On Di duver now. Its copy here is stopped until you bring it back.")) << page;
  EXPECT_TRUE(holds(page, "On Di duver as cloud:w1")) << page;
  EXPECT_TRUE(holds(listing(), "(w1): w1 · Moved to Di duver · on Di duver as cloud:w1"));

  // The keeper's notice of the move is said once.
  std::optional<std::string> told;
  // told remembers the notice already given. It starts empty, so the first call returns the text,
  // and the second finds the same notice and returns nothing.
  EXPECT_EQ(VornApp::newCloudNotice(model->cloudModel(), told), "Notice: w1 moved to Di duver.");
  EXPECT_EQ(VornApp::newCloudNotice(model->cloudModel(), told), std::nullopt);
}

// No copy named cloud:w1 is listed in this test, so after the goodbye the page says the agent is
// moving, not that it is there.
TEST_F(VornAppCloudPages, AGoodbyeShowsTheAgentMovingAndAnotherKindCantBeMarked) {
  startOn(FakeCloud::withMoves());
  auto other = entry("o1", "working");
  other["kind"] = "opencode";
  list(Json::array({entry("w1", "working"), other}));
  type("cloud keep w1");
  read();
  type("cloud goodbye sleep");
  read();
  type("cloud agent w1");
  EXPECT_TRUE(holds(heard(), "Moving to Di duver. Its copy here is stopped."));
  type("cloud agent o1");
  EXPECT_TRUE(holds(heard(), "Only Claude Code and Codex agents in Vorn's terminals can keep going on Di duver."));
}

TEST_F(VornAppCloudPages, ATaskContinuesOnDiDuverWithTheAgentThatRanIt) {
  // One task was run by this Mac's w1 and one by an agent of Di duver, which gives both a task
  // that can be continued and one that can't.
  service.answer("task.list", {{"tasks", {recap("t1", "w1", "/p"), recap("cloud:t2", "cloud:w9", "/workspace/site")}}});
  model->tasksModel().refreshTasks();
  listAgent(entry("w1", "working"));
  startOn(FakeCloud::sample());
  // The number is the task's place in the list: 1 is t1, which w1 ran, so the call names the agent
  // and not the task.
  type("cloud continue 1");
  EXPECT_EQ(lastCall(), "continue w1");
  heard();
  type("cloud continue cloud:t2");
  EXPECT_TRUE(holds(heard(), "No agent of this Mac runs task cloud:t2."));
  type("cloud continue nobody");
  EXPECT_TRUE(holds(heard(), "No agent or task “nobody” is listed."));
  // Both refusals were settled in the app, as the last call is still the first one.
  EXPECT_EQ(lastCall(), "continue w1");
}

TEST_F(VornAppCloudPages, TheSimulatedMachineIsDrivenFromTheApp) {
  // Typed before startOn(), so there is no simulated machine to drive yet.
  type("cloud fake");
  EXPECT_TRUE(holds(heard(), "Only on the simulated machine: start vorn-app with --fake-cloud."));

  listAgent(entry("w1", "working"));
  startOn(FakeCloud::fresh());
  type("cloud fake hold on");
  type("cloud setup");
  for (int i = 0; i < 2; ++i) read();
  EXPECT_EQ(model->cloudModel().cloud.get()->machine, CloudStatus::Machine::settingUp) << "time holds still";
  type("cloud fake step");
  read();
  EXPECT_EQ(model->cloudModel().cloud.get()->machine, CloudStatus::Machine::notPaired);

  // The word after "fail" is the kind of failure and the rest is its message, shown to the person
  // as it stands.
  type("cloud fake fail busy Not now.");
  heard();
  type("cloud wake");
  EXPECT_TRUE(holds(heard(), "Not now.")) << "the next call fails";
  type("cloud fake");
  const auto page = heard();
  EXPECT_TRUE(holds(page, "The simulated machine: not_paired · time holds still\n")) << page;
  // The failed wake is listed as well: a call is recorded even when it is made to fail.
  EXPECT_TRUE(holds(page, "  create\n  wake\n")) << page;

  // Only the agents named count as at work when leaving.
  type("cloud fake hold off");
  type("cloud keep w1");
  read();
  // w1 is marked but not named as busy, so nobody would move. With "busy all" it counts as at work
  // and the same command moves it.
  type("cloud fake busy w2");
  type("cloud leaving");
  // Stops the test here if nothing was announced, since back() on an empty list is undefined.
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(announced.back(), "No agent would move: none is marked and working or waiting.");
  type("cloud fake busy all");
  type("cloud leaving");
  EXPECT_EQ(announced.back(), "Moving 1 agent to Di duver. Its copy here stopped.");
}

TEST_F(VornAppCloudPages, ThePersonLooksAtTheCloudUntilAnotherCommand) {
  type("cloud");
  EXPECT_TRUE(model->cloudModel().cloudLooking.get());
  // With no time of a last read kept, the poll has no interval to wait out.
  EXPECT_EQ(model->cloudModel().cloudWatch.get().last, std::nullopt) << "the next poll reads at once";
  type("cloud welcome");
  EXPECT_TRUE(model->cloudModel().cloudLooking.get());
  // Another cloud command keeps the look going, while one outside the cloud ends it.
  type("?");
  EXPECT_FALSE(model->cloudModel().cloudLooking.get());
}

}  // namespace
}  // namespace VornKitTest
