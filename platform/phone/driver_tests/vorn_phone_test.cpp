// vorn-phone run for real, in a folder of its own, against the Mac room
// over the relay stand-in on loopback: it pairs (both sides show one
// code), lists the Mac's question, signs an answer that reaches the core
// once and prints its outcome, and says so when no outcome comes.
#include "../test_support/program.h"
#include "room_core.h"
#include "room_entries.h"
#include "room_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <string>
#include <vector>

namespace {

using namespace VornSharedTest;
using namespace PhoneTest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class VornPhoneProgram : public StartedRoomTest {
 protected:
  TempFolder folder;  // where the test runs its programs
};

// The number `list` gives the row that matches, once one does.
std::optional<std::string> rowNumber(Program& phone, const std::regex& row) {
  std::optional<std::string> number;
  VornSharedTest::eventually([&] {
    phone.say("list");
    auto line = phone.until([&](const std::string& l) { return std::regex_match(l, row); }, 2s);
    if (line) number = line->substr(0, line->find('.'));
    return line.has_value();
  });
  return number;
}

TEST_F(VornPhoneProgram, PairsAnswersOnceAndSaysWhenNoneCame) {
  Program phone(kPhone, {"--yes", "--name", "Test phone", "--hold", "1", "--waits", "2"}, homeIn(folder.path()));
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  phone.say("pair " + invite->text());
  ASSERT_TRUE(phone.until("Paired with Studio Mac.")) << phone.shown();
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_EQ(asked()[0].deviceName, "Test phone");
  bool compared = std::ranges::any_of(
      phone.seen, [&](const std::string& line) { return line.ends_with("compare " + asked()[0].compareCode); });
  EXPECT_TRUE(compared) << phone.shown();

  room->offer(std::vector<VornShared::Entry>{asking("w1", "q1")}, {}, false);
  // A line for the change, then the question in the list.
  ASSERT_TRUE(phone.until([](const std::string& line) {
    return line.find(" · questions ") != std::string::npos && line.find(" · questions 0") == std::string::npos;
  })) << phone.shown();
  phone.say("list");
  auto listed = phone.until([](const std::string& line) { return line.find("Run the tests?") != std::string::npos; });
  ASSERT_TRUE(listed) << phone.shown();
  EXPECT_TRUE(listed->starts_with("1. ")) << *listed;

  phone.say("answer 1 1");
  ASSERT_TRUE(phone.until("Confirmed: ")) << phone.shown();
  auto outcome = phone.until("Outcome: ");
  ASSERT_TRUE(outcome) << phone.shown();
  EXPECT_EQ(*outcome, "Outcome: Sent: Yes");
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"answer w1 q1 1"}));
  // Answered once, the question takes no second answer: nothing goes to the Mac.
  phone.say("answer 1 2");
  EXPECT_TRUE(phone.until("Failed: That question was answered already. Nothing was sent.")) << phone.shown();

  room->offer(std::vector<VornShared::Entry>{asking("w1", "q1"), asking("w2", "q2")}, {}, false);
  auto number = rowNumber(phone, std::regex(R"(^\d+\. w2 · Run the tests\?: .*$)"));
  ASSERT_TRUE(number) << phone.shown();
  room->stop();
  phone.say("answer " + *number + " 1");
  EXPECT_TRUE(phone.until("No answer came.")) << phone.shown();
  // The relay kept the answer for the Mac, which isn't there: the phone says so.
  auto away = [](const std::string& l) {
    return l.starts_with("Studio Mac · connected to the relay · Studio Mac isn't there · ");
  };
  EXPECT_TRUE(std::ranges::any_of(phone.seen, away) || phone.until(away)) << phone.shown();
  EXPECT_EQ(recording.count("answer"), 1u);
}

// What a tester of the Mac looks at and does: the pairing as the phone
// keeps it, an agent's stop button in the list and answered from it, a
// confirmation whose command from the Mac can't move the terminal's
// cursor, and answers sent past the phone's own checks for the Mac to judge.
TEST_F(VornPhoneProgram, ShowsItsPairingStopsAgentsAndSendsWhatTheMacJudges) {
  Program phone(kPhone, {"--yes", "--name", "Test phone", "--waits", "20"}, homeIn(folder.path()));
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  phone.say("pair " + invite->text());
  ASSERT_TRUE(phone.until("Paired with Studio Mac.")) << phone.shown();

  phone.say("pairing");
  auto pairing = phone.until("Studio Mac · room ");
  ASSERT_TRUE(pairing) << phone.shown();
  EXPECT_EQ(*pairing, "Studio Mac · room " + room->room() + " · this phone " + room->devices()[0].id +
                          " · signs with its software key");

  auto working = agent("w1", VornShared::AgentState::working);
  auto asked = asking("w2", "q1");
  asked.question->command = "rm -rf build\x1b[2J";
  room->offer(std::vector<VornShared::Entry>{working, asked}, {}, false);
  std::smatch row;
  const std::regex stopRow(R"(^(\d+)\. (.+) · stop: \[1\] Stop$)");
  const std::regex questionRow(R"(^(\d+)\. .* · Run the tests\?: \[1\] Yes \[2\] No$)");
  std::string stopNumber, questionNumber;
  ASSERT_TRUE(VornSharedTest::eventually([&] {
    phone.say("list");
    auto line = phone.until([&](const std::string& l) { return std::regex_match(l, row, stopRow); }, 2s);
    if (line) stopNumber = row[1];
    return line.has_value();
  })) << phone.shown();
  phone.say("list");
  auto question = phone.until([&](const std::string& l) { return std::regex_match(l, row, questionRow); });
  ASSERT_TRUE(question) << phone.shown();
  questionNumber = row[1];

  phone.say("answer " + stopNumber + " 1");
  auto confirmed = phone.until("Confirmed: ");
  ASSERT_TRUE(confirmed) << phone.shown();
  EXPECT_TRUE(phone.until("Outcome: ")) << phone.shown();
  EXPECT_EQ(recording.count("stop w1"), 1u);

  phone.say("answer " + questionNumber + " 1");
  confirmed = phone.until("Confirmed: ");
  ASSERT_TRUE(confirmed) << phone.shown();
  EXPECT_EQ(confirmed->find('\x1b'), std::string::npos) << *confirmed;
  EXPECT_NE(confirmed->find("rm -rf build?[2J"), std::string::npos) << *confirmed;
  EXPECT_EQ(*phone.until("Outcome: "), "Outcome: Sent: Yes");

  // The next number taken by hand, then the answer sent unsigned and with
  // a number already used, and a message no answer: the Mac turns each
  // away. It handles them in turn, so once the answer sent last has its
  // outcome, none of them was carried out.
  phone.say("seq");
  auto taken = phone.until("Seq ");
  ASSERT_TRUE(taken) << phone.shown();
  const std::regex seqLine(R"(^Seq (\d+) is taken\.$)");
  ASSERT_TRUE(std::regex_match(*taken, row, seqLine)) << *taken;
  const auto next = std::stoull(row[1]) + 1;
  phone.say("send " + questionNumber + " 1 unsigned");
  EXPECT_TRUE(phone.until("Sent with seq " + std::to_string(next) + ".")) << phone.shown();
  phone.say("send " + questionNumber + " 1 signed 1");
  EXPECT_TRUE(phone.until("Sent with seq 1.")) << phone.shown();
  phone.say("raw {\"type\": \"here\", \"seq\": 99, \"sent_at\": 1}");
  EXPECT_TRUE(phone.until("Sent.")) << phone.shown();
  phone.say("raw [1]");
  EXPECT_TRUE(phone.until("That isn't a JSON object.")) << phone.shown();
  // A question answered since is the last: its outcome comes after the Mac judged the others.
  room->offer(std::vector<VornShared::Entry>{working, asked, asking("w3", "q3")}, {}, false);
  auto last = rowNumber(phone, std::regex(R"(^\d+\. w3 · Run the tests\?: .*$)"));
  ASSERT_TRUE(last) << phone.shown();
  phone.say("answer " + *last + " 1");
  EXPECT_EQ(*phone.until("Outcome: "), "Outcome: Sent: Yes");
  EXPECT_EQ(recording.count("answer"), 2u);
  EXPECT_EQ(recording.count("answer w2 q1"), 1u);
}

// Stopped, the phone has no socket; a question the Mac offers meanwhile
// waits at the relay and comes in once it connects again. Forgetting, it
// keeps nothing, not even what a pairing cut short left.
TEST_F(VornPhoneProgram, StoppedItTakesWhatCameOnceConnectedAgain) {
  Program phone(kPhone, {"--yes", "--name", "Test phone"}, homeIn(folder.path()));
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  phone.say("pair " + invite->text());
  ASSERT_TRUE(phone.until("Paired with Studio Mac.")) << phone.shown();
  ASSERT_TRUE(phone.until(" · connected to the relay · ")) << phone.shown();

  phone.say("stop");
  ASSERT_TRUE(phone.until("Stopped: nothing comes in until connect.")) << phone.shown();
  ASSERT_TRUE(
      VornSharedTest::eventually([&] { return !rooms()[room->room()]["online"].contains(room->devices()[0].id); }));
  room->offer(std::vector<VornShared::Entry>{asking("w1", "q1")}, {}, false);
  ASSERT_TRUE(
      VornSharedTest::eventually([&] { return rooms()[room->room()]["kept"].contains(room->devices()[0].id); }));

  phone.say("connect");
  ASSERT_TRUE(phone.until("Connected.")) << phone.shown();
  ASSERT_TRUE(phone.until(" · questions 1 ")) << phone.shown();

  // The key a pairing cut short left behind is listed, and goes with the rest when the phone forgets.
  const fs::path items = fs::path(folder.path()) / "data" / "vorn-keychain" / "dev.vorn.phone";
  std::ofstream(items / "pairing-key") << std::string(32, 'k');
  fs::permissions(items / "pairing-key", fs::perms::owner_read | fs::perms::owner_write);
  phone.say("keychain");
  EXPECT_TRUE(phone.until("dev.vorn.phone: pairing, pairing-key, signing-key")) << phone.shown();
  EXPECT_TRUE(phone.until("dev.vorn.phone.cloud: nothing")) << phone.shown();
  phone.say("forget");
  ASSERT_TRUE(phone.until("Forgotten.")) << phone.shown();
  phone.say("keychain");
  EXPECT_TRUE(phone.until("dev.vorn.phone: nothing")) << phone.shown();
}

// What the relay keeps of a push opens into the notice the phone would
// show, whole or as the push or its sealed notice alone, each line of the
// notice on a line of its own.
TEST_F(VornPhoneProgram, ANoticeTheRelayKeptOpensLineByLine) {
  Program phone(kPhone, {"--yes", "--name", "Test phone"}, homeIn(folder.path()));
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  phone.say("pair " + invite->text());
  ASSERT_TRUE(phone.until("Paired with Studio Mac.")) << phone.shown();
  phone.say("stop");
  ASSERT_TRUE(phone.until("Stopped: nothing comes in until connect.")) << phone.shown();
  ASSERT_TRUE(
      VornSharedTest::eventually([&] { return !rooms()[room->room()]["online"].contains(room->devices()[0].id); }));
  auto asked = asking("w1", "q1");
  asked.question->command = "npm test";
  room->offer(std::vector<VornShared::Entry>{asked}, {}, false);
  Json kept;
  ASSERT_TRUE(VornSharedTest::eventually([&] {
    kept = control("GET", "/control/pushes");
    return kept.is_object() && !kept["pushes"].empty();
  }));
  const Json forms[] = {kept, kept["pushes"].back(), kept["pushes"].back()["push"],
                        kept["pushes"].back()["push"]["notice"]};
  for (std::size_t i = 0; i < std::size(forms); ++i) {
    const fs::path file = fs::path(folder.path()) / ("notice-" + std::to_string(i) + ".json");
    std::ofstream(file) << forms[i].dump();
    phone.say("notice " + file.string());
    EXPECT_TRUE(phone.until([](const std::string& l) { return l == "w1 · shop"; })) << i << ": " << phone.shown();
    EXPECT_TRUE(phone.until([](const std::string& l) { return l == "Run the tests?"; })) << i << ": " << phone.shown();
  }
  EXPECT_TRUE(std::ranges::none_of(phone.seen, [](const std::string& l) { return l.starts_with("Run the tests??"); }))
      << phone.shown();
}

// Asked for its usage or version it says it and ends well; a wrong option
// is an error; started unpaired it says how to pair.
TEST(VornPhoneCommandLine, HelpVersionAndHowToPair) {
  TempFolder folder;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first;
  } cases[] = {
      {{"--help"}, 0, "usage: vorn-phone "},
      {{"-h"}, 0, "usage: vorn-phone "},
      {{"--version"}, 0, "vorn-phone 0.1"},
      {{"--bogus"}, 2, "usage: vorn-phone "},
  };
  for (const auto& c : cases) {
    Program phone(kPhone, c.args, homeIn(folder.path()));
    EXPECT_EQ(phone.exited(), c.status) << c.args[0];
    ASSERT_FALSE(phone.seen.empty()) << c.args[0];
    EXPECT_TRUE(phone.seen[0].starts_with(c.first)) << phone.shown();
  }
  Program phone(kPhone, {}, homeIn(folder.path()));
  auto hint = phone.until("Not paired.");
  ASSERT_TRUE(hint) << phone.shown();
  EXPECT_NE(hint->find("pair <code>"), std::string::npos) << *hint;
}

// A command given the wrong words says what is wrong with them, or what
// the command takes; only a word that is no command lists them all.
TEST(VornPhoneCommandLine, WrongWordsSayWhatIsWrong) {
  TempFolder folder;
  Program phone(kPhone, {"--yes"}, homeIn(folder.path()));
  ASSERT_TRUE(phone.until("Not paired.")) << phone.shown();
  const std::pair<const char*, const char*> cases[] = {
      {"answer 9 1", "No question waits."},
      {"answer x", "Use: answer <n> <key> [text]"},
      {"hosts 3", "No cloud machine offered."},
      {"hosts x", "Use: hosts [n]"},
      {"push abc123 beta", "A push token is for sandbox or production, not beta."},
      {"push", "Use: push <token> [sandbox|production]"},
      {"diff t1", "Use: diff <task> <path>"},
      {"diff t1 README", "Task t1 offers no diff of README."},
      {"start demo", "Use: start <project> <kind> <request>"},
      {"bogus", "commands: pair <invite> "},
  };
  for (const auto& [typed, said] : cases) {
    phone.say(typed);
    auto line = phone.until([&](const std::string& l) { return l.starts_with(said); });
    EXPECT_TRUE(line) << typed << ": " << phone.shown();
  }
}

}  // namespace
