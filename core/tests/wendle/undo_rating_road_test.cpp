// `wendle serve` rates the questions of the person's agents with the
// snapshot module's undo check: the fixture agent as Claude Code asks to
// run `mv a.txt b.txt`, once in the home folder and once in a project
// folder inside it, and the inbox's listing carries each rating.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "panex/server.h"
#include "panex/verbs.h"
#include "support/standin_home.h"
#include "support/wendle_run.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kScript = R"({"steps": [
  {"screen": "question", "until": "answer",
   "ask": {"header": "Bash command", "detail": "Rename the file", "command": "mv a.txt b.txt",
           "prompt": "Do you want to proceed?",
           "choices": ["Yes", "Yes, and don't ask again for mv commands", "No"]}}]})";

// The service in the stand-in home, where the test's own pane server (the
// person's) runs the fixture agent.
class UndoRatingRoad : public wendle_test::WendleTest {
 protected:
  fs::path home() const { return standin_.work().parent_path(); }

  void start_asking(const std::string& name, const fs::path& folder) {
    auto opened = panex::open_workspace(yours_, folder.string(), name);
    ASSERT_TRUE(opened) << opened.error().text();
    ASSERT_TRUE(panex::start_with(yours_, name, "claude", opened->root_pane, {"--script", script_.string()}));
  }

  panex_test::StandinHome standin_{"claude"};
  fs::path script_ = home() / "script.json";
  panex::Flocket yours_;
};

TEST_F(UndoRatingRoad, TheHomeFolderIsTooBigToUndoAProjectInItIsNot) {
  std::ofstream(script_) << kScript;
  std::ofstream(home() / "a.txt") << "home";
  fs::create_directories(home() / "site");
  std::ofstream(home() / "site/a.txt") << "site";
  wendle_test::Wendle service(home(), {"serve"}, true, {{"PATH", (standin_.bin()).string() + ":/usr/bin:/bin"}});
  service.write_stdin(wendle_test::kSecret + "\n");
  ASSERT_TRUE(service.ready()) << service.err();
  ASSERT_TRUE(takes_secret(service.socket())) << service.err();
  ASSERT_TRUE(panex::server::start(yours_));
  start_asking("home", home());
  start_asking("site", home() / "site");

  std::map<std::string, Json> risks;
  const auto deadline = std::chrono::steady_clock::now() + wendle_test::kPatience;
  while (risks.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    auto listed = wendle_test::Line(service.socket()).call(wendle_test::request("1", "inbox.list"));
    if (listed)
      for (const auto& entry : (*listed)["result"]["entries"])
        if (entry["question"].is_object()) risks[entry["target"].get<std::string>()] = entry["question"]["risk"];
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(risks.size(), 2u) << service.err();
  EXPECT_EQ(risks["home"]["level"], "check") << risks["home"];
  EXPECT_EQ(risks["home"]["reason"],
            "Moves a.txt in your home folder, where Vorn can't undo it. Your whole home folder is too big to undo; "
            "pick a folder inside it.");
  EXPECT_EQ(risks["site"]["level"], "low") << risks["site"];
  EXPECT_EQ(risks["site"]["reason"], "Moves a.txt in site");
}

}  // namespace
