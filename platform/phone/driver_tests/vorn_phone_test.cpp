// vorn-phone run for real, in a folder of its own, against the Mac room
// over the relay stand-in on loopback: it pairs (both sides show one
// code), lists the Mac's question, signs an answer that reaches the core
// once and prints its outcome, and says so when no outcome comes.
#include "../test_support/program.h"
#include "room_core.h"
#include "room_entries.h"
#include "room_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VornSharedTest;
using namespace PhoneTest;
using namespace std::chrono_literals;

class VornPhoneProgram : public StartedRoomTest {
 protected:
  TempFolder folder;  // where the test runs its programs
};

TEST_F(VornPhoneProgram, PairsAnswersOnceAndSaysWhenNoneCame) {
  Program phone(kPhone, {"--yes", "--name", "Test phone", "--hold", "1", "--waits", "2"}, homeIn(folder.path()));
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  phone.say("pair " + invite->text());
  ASSERT_TRUE(phone.until("Paired with Studio Mac."));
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
  ASSERT_TRUE(phone.until("Confirmed: "));
  auto outcome = phone.until("Outcome: ");
  ASSERT_TRUE(outcome) << phone.shown();
  EXPECT_EQ(*outcome, "Outcome: Sent: Yes");
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"answer w1 q1 1"}));

  room->stop();
  phone.say("answer 1 1");
  EXPECT_TRUE(phone.until("No answer came.")) << phone.shown();
  EXPECT_EQ(recording.count("answer"), 1u);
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

}  // namespace
