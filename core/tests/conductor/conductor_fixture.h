// The conductor's tests: a temporary home with git (git/git_fixture.h),
// hands whose "agents" write into the folder they were started in and say
// when they are done, and the runs each test made dismissed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conductor/conductor.h"
#include "git/git_fixture.h"

namespace conductor_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Stands in for real agents: start only records a task and returns, and nothing happens to it
// until the test calls write or finish. The conductor then learns of the change through recap and
// changed, so a test decides exactly when a part can move.
class FakeHands final : public conductor::Hands {
 public:
  // start fills the first four members by position, so their order has to match the braces there;
  // the rest keep these defaults until the test changes them.
  struct Task {
    std::string folder, prompt, kind;
    std::optional<std::string> model;
    task::State state = task::State::working;
    bool failed = false;
    std::string line;
    std::vector<std::string> paths;
  };

  std::expected<conductor::Begun, std::string> start(const std::string& folder, const std::string& prompt,
                                                     const std::string& kind,
                                                     const std::optional<std::string>& model) override {
    // Checked before the count goes up, so a refused start uses no id and leaves nothing in tasks
    // or started.
    if (refuse) return std::unexpected(*refuse);
    auto id = "t" + std::to_string(++count_);
    tasks[id] = {folder, prompt, kind, model};
    started.push_back(id);
    return conductor::Begun{id, "agent-" + id};
  }
  std::optional<task::Recap> recap(const std::string& task_id) override {
    auto it = tasks.find(task_id);
    // A task the test erased reads as gone, which is how a test makes a part's task look cleared.
    if (it == tasks.end()) return std::nullopt;
    const Task& t = it->second;
    return task::Recap{.task_id = task_id,
                       .agent = "agent-" + task_id,
                       .folder = t.folder,
                       .state = t.state,
                       .line = t.line,
                       .changed = t.paths.size(),
                       .failed = t.failed};
  }
  std::expected<conductor::Begun, std::string> retry(const std::string& task_id) override {
    auto it = tasks.find(task_id);
    if (it == tasks.end()) return std::unexpected("Vorn has no task " + task_id + ".");
    // Copied before the erase, as the entry's strings go with it. The task comes back under a new
    // id, with its state, line and paths fresh.
    Task old = it->second;
    tasks.erase(it);
    return start(old.folder, old.prompt, old.kind, old.model);
  }
  std::vector<std::string> changed(const std::string& task_id) override {
    auto it = tasks.find(task_id);
    return it == tasks.end() ? std::vector<std::string>{} : it->second.paths;
  }
  void forget(const std::string& task_id) override {
    forgotten.push_back(task_id);
    tasks.erase(task_id);
  }
  void end(const std::string& agent) override { ended.push_back(agent); }

  // The task's agent writes the files into its folder (none: only says so).
  void write(const std::string& task_id, const std::map<std::string, std::string>& files) {
    // at throws for an id that isn't there, so a wrong id stops the test here instead of quietly
    // adding an empty task.
    Task& t = tasks.at(task_id);
    for (const auto& [path, text] : files) {
      const fs::path file = fs::path(t.folder) / path;
      fs::create_directories(file.parent_path());
      // The stream is a temporary, closed at the end of the statement, so the text is on disk
      // before git looks.
      std::ofstream(file, std::ios::binary) << text;
      t.paths.push_back(path);
    }
  }
  // Changes what the next recap says and nothing more; the part moves when the run is next
  // advanced. A failed task is also in state done, and the flag alone tells the two apart.
  void finish(const std::string& task_id, const std::map<std::string, std::string>& files = {}, bool failed = false,
              const std::string& line = "Finished.") {
    write(task_id, files);
    Task& t = tasks.at(task_id);
    t.state = task::State::done;
    t.failed = failed;
    t.line = line;
  }

  std::map<std::string, Task> tasks;
  // In order of successful starts, not of parts: if part 1 was refused, started[0] can be part 2's
  // task, and a retry adds another id at the end.
  std::vector<std::string> started, forgotten, ended;
  std::optional<std::string> refuse;

 private:
  int count_ = 0;
};

// The git fixture's environment made the process's own for the test, as
// the conductor's git runs in the process's environment; the process's
// comes back afterwards.
class ConductorGitTest : public git_test::GitTest {
 protected:
  void SetUp() override {
    GitTest::SetUp();
    // Names the test's environment lacks are unset before the rest are written over, so nothing of
    // the person's own git settings is left in the process.
    for (const auto& [name, value] : env::process().all())
      if (!env().get(name)) unsetenv(name.c_str());
    for (const auto& [name, value] : env().all()) setenv(name.c_str(), value.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : env().all())
      if (!saved_.get(name)) unsetenv(name.c_str());
    for (const auto& [name, value] : saved_.all()) setenv(name.c_str(), value.c_str(), 1);
    GitTest::TearDown();
  }

 private:
  // Built with the fixture object, which gtest does before SetUp, so it reads the process's
  // environment before the test changes it.
  env::Fixed saved_{env::process()};
};

class ConductorRun : public ConductorGitTest {
 protected:
  void TearDown() override {
    // The runs are kept by the conductor, not by the fixture, so they would outlast the test. They
    // are dismissed before the base tears down, while the repositories and the test's environment
    // are still there for git.
    FakeHands quiet;
    for (const auto& id : conductor::run_ids()) (void)conductor::dismiss(id, quiet);
    ConductorGitTest::TearDown();
  }

  static conductor::PartPlan plan(const fs::path& folder, const std::string& words, std::vector<uint64_t> after = {},
                                  const std::string& title = "") {
    // Numbers in after count parts from 1, so {1} waits for the first part.
    return {.title = title, .kind = "claude", .folder = folder.string(), .instruction = words, .after = after};
  }

  // The run's view after `begin` with confirm, which must succeed.
  json begun(const std::string& goal, std::vector<conductor::PartPlan> parts) {
    auto out = conductor::begin(goal, "", std::move(parts), home().string(), true, hands);
    // gtest's ASSERT macros can't be used in a function that returns a value, so a failure is
    // recorded here and an empty object handed back.
    EXPECT_TRUE(out) << (out ? "" : out.error());
    if (!out || !std::holds_alternative<json>(*out)) return json::object();
    return std::get<json>(*out);
  }
  conductor::Run run(const json& view) {
    auto found = conductor::find(view.at("run_id").get<std::string>());
    EXPECT_TRUE(found);
    // A copy: a test that edits it has to hand it back with conductor::put.
    return found ? *found : conductor::Run{};
  }
  json advanced(const json& view) {
    const auto id = view.at("run_id").get<std::string>();
    EXPECT_EQ(conductor::advance(id, hands), std::nullopt);
    // Read anew, as the view passed in is a picture from before the step.
    return conductor::view(*conductor::find(id));
  }
  // The part's task id (part from 1).
  std::string task_of(const json& view, std::size_t part) { return view.at("parts").at(part - 1).value("task_id", ""); }
  std::vector<std::string> branches(const fs::path& root) {
    auto out = sh(root, "git branch --list 'vorn/*' --format='%(refname:short)'");
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) names.push_back(line);
    return names;
  }

  FakeHands hands;
};

}  // namespace conductor_test
