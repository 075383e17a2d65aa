// The inbox's rule ratings with the snapshot module's undo check, as the
// service makes its inbox: a change where undo can't reach is worth a look,
// one in a project folder under undo stays routine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "snapshot/snapshot.h"
#include "support/inbox_fixture.h"
#include "support/temp_tree.h"

namespace {

using panex::Origin;
using risk::RiskLevel;

// HOME (and the snapshots under it) in a fresh folder while the test runs.
class UndoRating : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
      if (const char* value = getenv(name)) kept_.emplace_back(name, value);
    setenv("HOME", home_.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    for (const auto& [name, value] : kept_) setenv(name.c_str(), value.c_str(), 1);
  }

  std::optional<risk::Risk> rated(const std::string& folder, const std::string& command) {
    inbox::Inbox in(clock_, inbox::Rules::standard(
                                [this](std::string_view path) { return snapshot::undo_off_reason_at(path, clock_); }));
    in.upsert(Origin::Yours, inbox_fixture::agent("%1", "ada", panex::AgentState::Blocked, "claude", folder),
              inbox_fixture::asking(command));
    return in.find("ada")->question->risk;
  }

  snapshot_test::TempDir home_;
  clocks::Manual clock_;

 private:
  std::vector<std::pair<std::string, std::string>> kept_;
};

TEST_F(UndoRating, AMoveIsRatedByWhetherUndoCoversItsFolder) {
  snapshot_test::write(home_ / "a.txt", "home");
  snapshot_test::write(home_ / "site/a.txt", "site");
  struct Case {
    std::string folder;
    std::string command;
    RiskLevel level;
    std::string reason;
  } cases[] = {
      {home_.path().string(), "mv a.txt b.txt", RiskLevel::check,
       "Moves a.txt in your home folder, where Vorn can't undo it. Your whole home folder is too big to undo; pick a "
       "folder inside it."},
      // A file, or one not made yet, is undone with the folder that holds it.
      {(home_ / "site").string(), "mv a.txt b.txt", RiskLevel::low, "Moves a.txt in site"},
      {(home_ / "site").string(), "mv later.txt b.txt", RiskLevel::low, "Moves later.txt in site"},
  };
  for (const auto& c : cases) {
    auto risk = rated(c.folder, c.command);
    ASSERT_TRUE(risk) << c.folder;
    EXPECT_EQ(risk->level, c.level) << c.folder << " " << c.command;
    EXPECT_EQ(risk->reason, c.reason) << c.folder << " " << c.command;
  }
}

}  // namespace
