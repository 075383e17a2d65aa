// The inbox window's own roads over a scripted service: what a row says of
// an agent's permission mode, how the window opens and reveals a question,
// the panel's order and keys, answering from a notice, and the attention
// settings that choose the sounds and the spoken notices.
#include "app_world.h"
#include "attention.h"
#include "rows.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

class VornAppInbox : public ::testing::Test, public AppWorld {
 protected:
  struct Said {
    std::string typed;
    std::string said;
  };
  void expectSaid(std::initializer_list<Said> cases) {
    for (const auto& c : cases) {
      type(c.typed);
      EXPECT_EQ(heard(), c.said) << c.typed;
    }
  }
  std::vector<std::string> entryTexts(const std::string& pane) {
    std::vector<std::string> out;
    auto shown = shownEntry(pane);
    if (!shown) return out;
    for (const auto& line : VornApp::entryLines(port, *shown, false, {"u", "n"})) out.push_back(line.text);
    return out;
  }
};

TEST_F(VornAppInbox, ARowNamesThePermissionModeThatKeepsItsAgentFromAsking) {
  struct Case {
    const char* word;
    const char* tag;
    const char* note;
  };
  const Case cases[] = {
      {"auto", "Auto mode",
       "Auto mode: Claude Code decides most permissions itself, so few questions will reach Vorn."},
      {"bypass", "Bypass permissions",
       "Bypass permissions: Claude Code acts without asking, so only its own questions will reach Vorn."},
      {"accept_edits", "Accept edits",
       "Accept edits: Claude Code edits files without asking, so fewer questions will reach Vorn."},
  };
  for (const auto& c : cases) {
    Json e = entry("w1", "working");
    e["asks_rarely"] = c.word;
    list(Json::array({e}));
    auto lines = entryTexts("w1");
    ASSERT_GE(lines.size(), 2u) << c.word;
    EXPECT_TRUE(lines[0].ends_with(std::string("  · ") + c.tag)) << lines[0];
    EXPECT_EQ(lines[1], std::string("  ") + c.note);
  }
  list(Json::array({entry("w1", "working")}));
  EXPECT_EQ(entryTexts("w1").size(), 1u);
}

Json finishedWith(const std::string& pane, int changed) {
  Json e = entry(pane, "done");
  e["unread"] = true;
  e["changed"] = changed;
  return e;
}

TEST_F(VornAppInbox, TheChosenSoundsPlayAndAFinishedAgentIsSaidAloudOnlyWhenAsked) {
  VornApp::Attention attention;
  auto look = [&](const Json& entries) {
    list(entries);
    return attention.after(*model);
  };
  look(Json::array({entry("w1", "working"), entry("w2", "working")}));
  type("speak");
  type("sound needs-you");
  EXPECT_EQ(heard(), "A finished agent is only shown, not said aloud.\nSounds: needs-you, only “Needs you”.\n");
  auto seen = look(Json::array({finishedWith("w1", 3), entry("w2", "working")}));
  EXPECT_EQ(seen.finished, "w1 finished · 3 files changed");
  EXPECT_EQ(seen.island.substr(0, 30), "island: w1 finished (3 files) ");
  EXPECT_EQ(seen.sound, std::nullopt);  // only the needs-you sound plays
  EXPECT_TRUE(announced.empty());

  type("speak on");
  type("sound all");
  EXPECT_EQ(heard(),
            "A finished agent is said aloud, unless sounds are off or something silences them.\n"
            "Sounds: all, for every sound.\n");
  Json named = finishedWith("w2", 1);
  named["project"] = "my-web_app";
  seen = look(Json::array({finishedWith("w1", 3), named}));
  EXPECT_EQ(seen.sound, "♪ Finished");
  EXPECT_EQ(announced, std::vector<std::string>{"my web app finished, 1 file changed."});

  // Quiet hours that let only questions through keep the next one unspoken.
  type("quiet 00:00 23:59 questions");
  announced.clear();
  look(Json::array({finishedWith("w1", 3), named, finishedWith("w3", 0)}));
  EXPECT_TRUE(announced.empty());
  heard();
  expectSaid({
      {"sound loud", "sound all, sound needs-you or sound off: which sounds the app plays.\n"},
      {"speak maybe", "speak on or speak off: whether a finished agent is said aloud.\n"},
      {"sound", "Sounds: all, for every sound.\n"},
  });
}

TEST_F(VornAppInbox, TheVoiceKeyIsChosenByItsNameKeptAndHeldFromThen) {
  const std::string keys =
      "voicekey fn: fn (🌐), voicekey rightCommand: Right Command (⌘), voicekey rightOption: Right Option (⌥).\n";
  expectSaid({
      {"voicekey", "The voice key: fn (🌐) · " + keys},
      {"voicekey leftShift", "No voice key “leftShift”: " + keys},
      {"voicekey rightOption", "The voice key: Right Option (⌥). Hold it alone to talk.\n"},
  });
  EXPECT_EQ(VornKit::VoiceKey::chosen(defaults()), VornKit::VoiceKey::rightOption);
  type("say nothing");
  EXPECT_TRUE(heard().starts_with("🎙 listening while right ⌥ is held…\n"));
}

}  // namespace
}  // namespace VornKitTest
