// The settings' commands over a scripted service: a setting changed alone,
// what fits each one, the quit choice, the language and the work reminders.
#include "app_world.h"

#include "vornkit/attention/work_reminders.h"
#include "vornshared/words/app_language.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

// Types command lines into the app against scripted service replies, then checks both the text the
// app gave back and the requests it sent. Typing a line also drains the main queue, so replies
// have been handled before the checks run. Output piles up until it is read, and reading empties
// it, so a test reads away earlier output before it compares a command's whole text.
class VornAppSettings : public ::testing::Test, public AppWorld {};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Has no fields for suggest, start-without-asking, keep-ready, explain, talk, talk-level or
// talk-rate, so whatever a page shows for those seven doesn't come from this reply.
Json settingsReply() {
  return {{"threshold_secs", 60},     {"never_send_to_model", true}, {"provider_key_set", false}, {"model", "m1"},
          {"model_is_default", true}, {"models", {"m1", "m2"}},      {"configured", true},        {"talk_turns", 4}};
}

TEST_F(VornAppSettings, ASettingChangesAloneAndTheRestStayAsTheServiceHasThem) {
  service.answer("settings.get", settingsReply());
  service.answer("settings.set", settingsReply());
  type("set threshold never");
  type("set explain on");
  type("set talk-rate 3");
  auto sent = service.calls("settings.set");
  ASSERT_EQ(sent.size(), 3u);
  // Whole objects are compared, so an extra field fails as surely as a missing one. The word never
  // travels as null, not as a number.
  EXPECT_EQ(sent[0], (Json{{"threshold_secs", nullptr}, {"never_send_to_model", true}}));
  // The threshold is 60 again although never was typed just before: the scripted replies still say
  // 60, and a change builds on those rather than on the earlier request.
  EXPECT_EQ(sent[1], (Json{{"threshold_secs", 60}, {"never_send_to_model", true}, {"explain", true}}));
  EXPECT_EQ(sent[2].value("talk_rate", 0), 3);
  EXPECT_EQ(sent[2].value("talk_turns", 0), 4);
  // The page shows what the service replied, 60 s, not the never that was typed. This read also
  // clears the output of all three commands, which the exact comparison below needs.
  EXPECT_NE(heard().find("  threshold             60 s\n"), std::string::npos);
  expectSaid({{"set explain maybe", "“maybe” doesn't fit explain: it takes on or off.\n"}});
  service.refuse("settings.set", "unknown_model", "Unknown model. Pick one from the list.");
  type("set model m9");
  EXPECT_NE(heard().find("Not saved: "), std::string::npos);
}

TEST_F(VornAppSettings, EachSettingSaysWhatFitsItAndTheKeyIsNotShownAsUnset) {
  Json unsaved = settingsReply();
  unsaved["configured"] = false;
  service.answer("settings.get", unsaved);
  service.answer("settings.set", settingsReply());
  type("settings");
  const auto page = heard();
  // Names are padded to 22 columns after a two-space indent, so “key” is followed by 19 spaces
  // before its text.
  for (const std::string& line :
       {fmt::format("  {:<22}{}\n", "key", "not shown: set key <key> stores one"),
        std::string("These are the defaults, as no settings are saved yet: set <name> <value> saves them.\n")})
    EXPECT_NE(page.find(line), std::string::npos) << line << page;
  // The numbers sit just outside each range: 0 and 51 around 1 to 50, and 101 above 100.
  expectSaid({
      {"set talk-turns 0", "“0” doesn't fit talk-turns: it takes a number from 1 to 50.\n"},
      {"set talk-turns 51", "“51” doesn't fit talk-turns: it takes a number from 1 to 50.\n"},
      {"set talk-rate 101", "“101” doesn't fit talk-rate: it takes a number from 1 to 100.\n"},
      {"set threshold soon", "“soon” doesn't fit threshold: it takes a number of seconds, or never.\n"},
      {"set talk-level sometimes",
       "“sometimes” doesn't fit talk-level: it takes ask_every_time, questions_freely or everything_freely.\n"},
      {"set key", "set key takes a provider key, or none to remove the stored one.\n"},
      {"set bogus 1",
       "Set what? set <name> <value>, one of threshold, never-send, key, model, suggest, start-without-asking, "
       "keep-ready, explain, talk, talk-level, talk-turns, talk-rate.\n"},
  });
  // Has to come before the two fitting values below, which do send requests.
  EXPECT_TRUE(service.calls("settings.set").empty()) << "a value that doesn't fit is never sent";
  type("set talk-turns 50");
  type("set key none");
  const auto sent = service.calls("settings.set");
  ASSERT_EQ(sent.size(), 2u);
  // 50 is the top of the range and still fits, where 51 was refused above.
  EXPECT_EQ(sent[0].value("talk_turns", 0), 50);
  EXPECT_EQ(sent[1].value("provider_key", "?"), "") << "none removes the stored key";
}

// One table of settings: `settings` lists each with its value, `help set`
// names each with what it decides and takes, `set` alone names them all.
TEST_F(VornAppSettings, EverySettingIsListedNamedAndSetFromOneTable) {
  service.answer("settings.get", settingsReply());
  type("settings");
  const auto page = heard();
  type("help set");
  const auto help = heard();
  type("set");
  const auto names = heard();
  // Each value is matched as the start of what follows the name, so talk-level can stop at its
  // separator and leave the rest of the row open.
  const std::pair<std::string, std::string> settings[] = {
      {"threshold", "60 s"},
      {"never-send", "on"},
      {"key", "not shown: set key <key> stores one"},
      {"model", "m1 (the default) · of m1, m2"},
      {"suggest", "off"},
      {"start-without-asking", "off"},
      {"keep-ready", "on"},
      {"explain", "off"},
      {"talk", "on"},
      {"talk-level", "questions_freely · "},
      {"talk-turns", "4"},
      {"talk-rate", "10"},
  };
  for (const auto& [name, value] : settings) {
    // The leading newline ties the name to the start of a row, so a mention elsewhere in the page
    // doesn't count.
    EXPECT_NE(page.find(fmt::format("\n  {:<22}{}", name, value)), std::string::npos) << name << "\n" << page;
    // The “ <” after the name keeps talk from matching the row of talk-level.
    EXPECT_NE(help.find(fmt::format("\n  set {} <", name)), std::string::npos) << name << "\n" << help;
    // The list ends with talk-rate, which is followed by a full stop where the others have a
    // comma.
    EXPECT_NE(names.find(" " + name + (name == "talk-rate" ? "." : ",")), std::string::npos) << name << "\n" << names;
  }
  EXPECT_NE(help.find("\n  set talk-turns <1-50>         turns of one agent thread before it pauses\n"),
            std::string::npos)
      << help;
}

TEST_F(VornAppSettings, TheQuitChoiceAndTheLanguageAreKept) {
  service.answer("quit.remember", Json::object());
  expectSaid({
      {"onquit stop", "On quit: stop.\n"},
      {"onquit later", "“onquit” takes one of ask, keep, stop, not “later”.\n"},
      {"language system", "The app follows the system's language from its next start.\n"},
      {"language fr", "The app speaks Français from its next start.\n"},
      {"language xx", "“language” takes one of system, fr, en, not “xx”.\n"},
      {"q later", "q quits; q keep or q stop answers the quit question, with “always” after it for every quit.\n"},
  });
  // One request for two onquit lines: “later” was refused without reaching the service.
  EXPECT_EQ(service.calls("quit.remember"), (std::vector<Json>{{{"on_quit", "stop"}}}));
  // French was the last language accepted, so this also shows that the refused “xx” left the
  // stored choice alone.
  EXPECT_EQ(VornShared::AppLanguage::chosen(model->defaults(), model->defaults().domain()),
            VornShared::AppLanguage::french);
  // A service this app didn't start: quitting asks nothing and keeps the choice given.
  EXPECT_TRUE(type("q keep"));
  // Quitting is only reported by the typed line's result, so the commands object is still there to
  // be read.
  EXPECT_EQ(commands.quitChoice, VornShared::OnQuit::keep);
}

// The cases run in order on one stored switch, each starting from what the one before left. A bare
// “reminders” only reports: it says on at first, and off after the switch. “maybe” is refused and
// leaves it off.
TEST_F(VornAppSettings, WorkRemindersAreSwitchedOnAndOff) {
  struct Case {
    std::string typed;
    std::string said;
    bool on;
  } cases[] = {
      {"reminders", "Work reminders: on.", true},
      {"reminders off", "Work reminders: off.", false},
      {"reminders", "Work reminders: off.", false},
      {"reminders maybe", "“reminders” takes one of on, off, not “maybe”.", false},
      {"reminders on", "Work reminders: on.", true},
  };
  for (const auto& c : cases) {
    heard();
    type(c.typed);
    EXPECT_TRUE(holds(heard(), c.said)) << c.typed;
    // Reads the stored switch itself, so a right sentence without the matching change still fails.
    EXPECT_EQ(VornKit::WorkReminders::on(defaults()), c.on) << c.typed;
  }
}

}  // namespace
}  // namespace VornKitTest
