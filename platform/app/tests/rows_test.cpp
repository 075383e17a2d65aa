// What a row of the inbox says of its agent over a scripted service: the
// permission mode that keeps it from asking, the live step of its work and
// why it asks, in the app's language.
#include "app_world.h"
#include "main_bundle.h"
#include "rows.h"
#include "test_paths.h"

#include "vornshared/runtime/bundle.h"

#include <fmt/chrono.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

class VornAppRows : public ::testing::Test, public AppWorld {
 protected:
  std::vector<std::string> entryTexts(const std::string& pane) {
    std::vector<std::string> out;
    auto shown = shownEntry(pane);
    if (!shown) return out;
    for (const auto& line : VornApp::entryLines(port, *shown, false, {"u", "n"})) out.push_back(line.text);
    return out;
  }
};

TEST_F(VornAppRows, ARowNamesThePermissionModeThatKeepsItsAgentFromAsking) {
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

// A working agent's row tells its step and how long its turn has run, in
// place of the activity it reported; without a step, the activity.
TEST_F(VornAppRows, AWorkingRowTellsItsLiveStep) {
  const auto started = std::chrono::floor<std::chrono::seconds>(clock->wall()) - std::chrono::seconds(150);
  Json e = entry("w1", "working");
  e["activity"] = "Thinking";
  e["step"] = {{"doing", "edit"}, {"what", "main.c"}, {"count", 1}};
  e["turn_started"] = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", started);
  list(Json::array({e}));
  auto lines = entryTexts("w1");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("working · Editing main.c · 2 min"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("Thinking"), std::string::npos) << lines[0];

  e.erase("step");
  list(Json::array({e}));
  lines = entryTexts("w1");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("working · Thinking"), std::string::npos) << lines[0];
}

// The agent's own English words lead the row's sentence only on an
// English screen; a French one says it in its own words.
TEST_F(VornAppRows, AQuestionsDetailLeadsItsSentenceOnlyInEnglish) {
  Json e = asking("w1");
  e["question"]["command"] = "rm -rf build";
  e["question"]["detail"] = "Remove the build folder";
  list(Json::array({e}));
  auto said = [&] { return fmt::format("{}", fmt::join(entryTexts("w1"), "\n")); };
  EXPECT_NE(said().find("w1 wants to remove the build folder."), std::string::npos) << said();

  VornSharedTest::MainBundle::use(
      std::make_shared<VornShared::Bundle>(test_paths::source_dir() + "/platform/app", std::vector<std::string>{"fr"}));
  const auto french = said();
  VornSharedTest::MainBundle::use(nullptr);
  EXPECT_EQ(french.find("wants to"), std::string::npos) << french;
  EXPECT_NE(french.find("w1 veut lancer une commande."), std::string::npos) << french;
}

}  // namespace
}  // namespace VornKitTest
