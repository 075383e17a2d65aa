// The inbox window's own roads over a scripted service: what a row says of
// an agent's permission mode, how the window opens and reveals a question,
// the panel's order and keys, answering from a notice, and the attention
// settings that choose the sounds and the spoken notices.
#include "app_world.h"
#include "rows.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

class VornAppInbox : public ::testing::Test, public AppWorld {
 protected:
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

}  // namespace
}  // namespace VornKitTest
