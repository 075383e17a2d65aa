// What the tests of the task-side commands share: a scripted service that
// lists one finished task, starts one, and gives its changes and a file's
// diff; the records the service sends for tasks and runs.
#pragma once

#include "app_world.h"
#include "eventually.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace VornKitTest {

// The last of them; nothing when there are none, so a missing call fails the check.
template <class T>
T last(const std::vector<T>& all) {
  return all.empty() ? T() : all.back();
}

inline Json taskRecap(const std::string& id, const std::string& state, bool undo = true) {
  return {{"task_id", id},      {"agent", "w1"}, {"folder", "/p"}, {"state", state},
          {"line", "Working."}, {"changed", 1},  {"undo", undo}};
}

inline Json taskStarted(const std::string& id) {
  return {{"task_id", id}, {"agent", "w1"}, {"snapshot", {{"task_id", id}, {"folder", "/p"}, {"undo", true}}}};
}

inline Json fileDiff(const std::string& path) {
  return {
      {"path", path},
      {"state", "lines"},
      {"added", 1},
      {"removed", 1},
      {"truncated", false},
      {"version", "v1"},
      {"hunks", Json::array({{{"lines", Json::array({{{"kind", "context"}, {"text", "same"}, {"old", 1}, {"new", 1}},
                                                     {{"kind", "removed"}, {"text", "old"}, {"old", 2}},
                                                     {{"kind", "added"}, {"text", "new"}, {"new", 2}}})}}})}};
}

inline Json runOf() {
  Json part1 = {{"part", 1},        {"title", "A"},          {"kind", "claude"},
                {"folder", "/p"},   {"instruction", "do a"}, {"after", Json::array()},
                {"state", "done"},  {"line", "Done."},       {"waits_for", Json::array()},
                {"blocked", false}, {"agent", "w1"},         {"changed", 1}};
  Json part2 = part1;
  part2.update({{"part", 2}, {"title", "B"}, {"state", "failed"}, {"line", "Failed."}, {"agent", "w2"}});
  return {{"run_id", "r1"},
          {"goal", "do a and b"},
          {"name", "a-b"},
          {"state", "running"},
          {"counts", {{"waiting", 0}, {"working", 0}, {"needs_you", 0}, {"done", 1}, {"failed", 1}}},
          {"changed", 2},
          {"parts", {part1, part2}},
          {"projects", Json::array()},
          {"started", 0}};
}

// An opener on the search path that ends as its case says.
class OpenerOnThePath {
 public:
  OpenerOnThePath() : before_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", folder_.path().c_str(), 1);
  }
  ~OpenerOnThePath() { ::setenv("PATH", before_.c_str(), 1); }
  void ends(const std::string& how) {
    const auto path = folder_.path() + "/xdg-open";
    std::ofstream(path) << "#!/bin/sh\n" << how << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

 private:
  VornSharedTest::TempFolder folder_;
  std::string before_;
};

class TaskCommands : public ::testing::Test, public AppWorld {
 protected:
  void SetUp() override {
    service.answer("task.list", {{"tasks", Json::array({taskRecap("t1", "done")})}});
    service.answer("task.start", taskStarted("t1"));
    service.answer("task.changes",
                   {{"folder", "/p"}, {"changes", Json::array({{{"path", "a.txt"}, {"how", "edited"}}})}});
    service.answer("task.diff", fileDiff("a.txt"));
    model->tasksModel().refreshTasks();
    main.drain();
    heard();
  }
  // Drains the main queue until something was said: the opener's words come
  // from its child's end.
  bool saidSomething() {
    return eventually([&] {
      main.drain();
      return !said.empty();
    });
  }
  void TearDown() override {
    for (const char* name : {"VORN_FAKE_THIS", "VORN_FAKE_FRONT", "VORN_FAKE_FRONT_DELAY"}) ::unsetenv(name);
  }
  void planned(const std::string& folder) {
    service.answer("task.plan", {{"folder", folder},
                                 {"why", "named"},
                                 {"certain", true},
                                 {"agent_kind", "claude"},
                                 {"low_risk", false},
                                 {"start_without_asking", false},
                                 {"folders", Json::array()}});
  }
};

}  // namespace VornKitTest
