// `wendle serve` rates the questions of the person's agents with the
// snapshot module's undo check: the fixture agent as Claude Code asks to
// run `mv a.txt b.txt`, once in the home folder and once in a project
// folder inside it, and the inbox's listing carries each rating.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "panex/server.h"
#include "panex/verbs.h"
#include "support/wendle_run.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kScript = R"({"steps": [
  {"screen": "question", "until": "answer",
   "ask": {"header": "Bash command", "detail": "Rename the file", "command": "mv a.txt b.txt",
           "prompt": "Do you want to proceed?",
           "choices": ["Yes", "Yes, and don't ask again for mv commands", "No"]}}]})";

// The test's own environment as the service's: the same home, so both
// find the person's pane server at one socket.
class UndoRatingRoad : public wendle_test::WendleTest {
 protected:
  void SetUp() override {
    WendleTest::SetUp();
    fs::create_directories(home_ / "bin");
    fs::create_symlink(test_paths::build_dir() + "/platform/panex/panex", home_ / "bin/panex");
    fs::create_symlink(test_paths::build_dir() + "/platform/agents/fixture-agent", home_ / "bin/claude");
    std::ofstream(home_ / "script.json") << kScript;
    const std::map<std::string, std::string> env = {
        {"HOME", home_.string()},
        {"XDG_CONFIG_HOME", (home_ / "config").string()},
        {"XDG_DATA_HOME", (home_ / "data").string()},
        {"XDG_RUNTIME_DIR", home_.string()},
        {"PATH", (home_ / "bin").string() + ":/usr/bin:/bin"},
        {"SHELL", "/bin/sh"},
        {"FIXTURE_RECORD", (home_ / "record").string()},
        {"FIXTURE_SCRIPT", (home_ / "script.json").string()},
    };
    for (const auto& [name, value] : env) {
      const char* was = getenv(name.c_str());
      kept_[name] = was ? std::optional<std::string>(was) : std::nullopt;
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  void TearDown() override {
    panex::server::stop(yours_);
    for (const auto& [name, value] : kept_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
  }

  void start_asking(const std::string& name, const fs::path& folder) {
    auto opened = panex::open_workspace(yours_, folder.string(), name);
    ASSERT_TRUE(opened) << opened.error().text();
    ASSERT_TRUE(panex::start_with(yours_, name, "claude", opened->root_pane, {}));
  }

  panex::Flocket yours_;

 private:
  std::map<std::string, std::optional<std::string>> kept_;
};

TEST_F(UndoRatingRoad, TheHomeFolderIsTooBigToUndoAProjectInItIsNot) {
  std::ofstream(home_ / "a.txt") << "home";
  fs::create_directories(home_ / "site");
  std::ofstream(home_ / "site/a.txt") << "site";
  auto service = start({"serve"}, {{"PATH", (home_ / "bin").string() + ":/usr/bin:/bin"}});
  ASSERT_TRUE(panex::server::start(yours_));
  start_asking("home", home_);
  start_asking("site", home_ / "site");

  std::map<std::string, json> risks;
  const auto deadline = std::chrono::steady_clock::now() + wendle_test::kPatience;
  while (risks.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    auto listed = wendle_test::Line(service->socket()).call(wendle_test::request("1", "inbox.list"));
    if (listed)
      for (const auto& entry : (*listed)["result"]["entries"])
        if (entry["question"].is_object()) risks[entry["target"].get<std::string>()] = entry["question"]["risk"];
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(risks.size(), 2u) << service->err();
  EXPECT_EQ(risks["home"]["level"], "check") << risks["home"];
  EXPECT_EQ(risks["home"]["reason"],
            "Moves a.txt in your home folder, where Vorn can't undo it. Your whole home folder is too big to undo; "
            "pick a folder inside it.");
  EXPECT_EQ(risks["site"]["level"], "low") << risks["site"];
  EXPECT_EQ(risks["site"]["reason"], "Moves a.txt in site");
}

}  // namespace
