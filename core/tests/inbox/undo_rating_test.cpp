// The inbox's rule ratings with the snapshot module's undo check, as the
// service makes its inbox: a change where undo can't reach is worth a look,
// one in a project folder under undo stays routine.
#include <gtest/gtest.h>

#include "snapshot/snapshot.h"
#include "support/inbox_fixture.h"
#include "support/panex_fake.h"
#include "support/temp_tree.h"

namespace {

using panex::Origin;
using risk::RiskLevel;

// HOME (and the snapshots under it) in a fresh folder while the test runs.
class UndoRating : public ::testing::Test {
 protected:
  std::optional<risk::Risk> rated(const std::string& folder, const std::string& command) {
    inbox::Inbox in(clock_, inbox::Rules::standard(
                                [this](std::string_view path) { return snapshot::undo_off_reason_at(path, clock_); }));
    in.upsert(Origin::Yours, inbox_fixture::agent("%1", "ada", panex::AgentState::Blocked, "claude", folder),
              inbox_fixture::asking(command));
    return in.find("ada")->question->risk;
  }
  const std::filesystem::path& home() const { return home_.dir(); }

  panex_test::TempHome home_;
  clocks::Manual clock_;
};

TEST_F(UndoRating, AMoveIsRatedByWhetherUndoCoversItsFolder) {
  snapshot_test::write(home() / "a.txt", "home");
  snapshot_test::write(home() / "site/a.txt", "site");
  struct Case {
    std::string folder;
    std::string command;
    RiskLevel level;
    std::string reason;
  } cases[] = {
      {home().string(), "mv a.txt b.txt", RiskLevel::check,
       "Moves a.txt in your home folder, where Vorn can't undo it. Your whole home folder is too big to undo; pick a "
       "folder inside it."},
      // A file, or one not made yet, is undone with the folder that holds it.
      {(home() / "site").string(), "mv a.txt b.txt", RiskLevel::low, "Moves a.txt in site"},
      {(home() / "site").string(), "mv later.txt b.txt", RiskLevel::low, "Moves later.txt in site"},
  };
  for (const auto& c : cases) {
    auto risk = rated(c.folder, c.command);
    ASSERT_TRUE(risk) << c.folder;
    EXPECT_EQ(risk->level, c.level) << c.folder << " " << c.command;
    EXPECT_EQ(risk->reason, c.reason) << c.folder << " " << c.command;
  }
}

}  // namespace
