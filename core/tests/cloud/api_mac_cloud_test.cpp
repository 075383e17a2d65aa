// The Mac's cloud side of the marks keeper over a paired client: what it
// reads of the client and the vault, the control service's refusals of a
// move, and the plan and change-set uploads that can't reach the transfer
// service (its address is made unusable, so nothing leaves the machine).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "api_keeper_home.h"
#include "client_fixture.h"
#include "cloud/api/mac_cloud.h"
#include "support/temp_tree.h"
#include "transfer/changes/changes.h"

namespace {

using namespace cloud_test;
namespace fs = std::filesystem;

// Runs the cloud side on the paired client of the base class. SetUp gives the keeper its own
// folder and points the transfer service at an unusable address, so an upload that is tried ends
// in the code "network", which the tests take as the sign that it got that far.
class MacCloudSide : public PairedMac {
 protected:
  void SetUp() override {
    own_keeper_home();
    static const env::Fixed no_service{{"VORN_AI_URL", "ftp://nowhere.invalid"}};
    ai::use_env_url(no_service);
  }

  // The temporary folder may hold plans left by other runs, so a test compares this list before
  // and after instead of expecting none.
  static std::vector<fs::path> plan_files() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
      if (entry.path().filename().string().starts_with("vorn-plan-")) found.push_back(entry.path());
    return found;
  }

  // Bound to the client while the fixture is constructed, before SetUp runs, so the base class
  // must have made the client in its own constructor.
  cloud::api::MacCloud cloud{*client};
};

TEST_F(MacCloudSide, ReadsTheLinkAndTheHeldState) {
  EXPECT_TRUE(cloud.paired());
  EXPECT_EQ(cloud.device_id(), kDevice);
  EXPECT_FALSE(cloud.connected());
  EXPECT_TRUE(cloud.hours().is_null());
  EXPECT_EQ(cloud.hellos(), 0u);
  {
    // The inner block gives the lock back before the reads below look at the same state.
    auto known = client->known.lock();
    known->hours = Json{{"used", 3}};
    known->transfers = {Json{{"transfer_id", "j1"}, {"phase", "waiting"}}, Json{{"transfer_id", "j2"}}};
    // recent_aways() returns the list nested at away.recent in the machine's record.
    known->machine = Json{{"away", {{"recent", {{{"away_id", "a1"}}}}}}};
  }
  EXPECT_EQ(cloud.hours(), (Json{{"used", 3}}));
  EXPECT_EQ(cloud.transfer("j1"), (Json{{"transfer_id", "j1"}, {"phase", "waiting"}}));
  EXPECT_FALSE(cloud.transfer("j3"));
  EXPECT_EQ(cloud.recent_aways(), (std::vector<Json>{{{"away_id", "a1"}}}));
  // Not connected: the op is dropped and never sent later.
  EXPECT_FALSE(cloud.op({{"op", "watch"}, {"on", true}}));
  EXPECT_TRUE(client->outbox.lock()->empty());
}

TEST_F(MacCloudSide, AMacWithoutAVaultGetsAFreshOneAndIsNotPaired) {
  ASSERT_TRUE(vault->forget());
  EXPECT_FALSE(cloud.paired());
  // After forget() a vault is stored again, but one without a machine, so the calls below meet an
  // unpaired Mac and not a storage error.
  auto saved = vault->load();
  ASSERT_TRUE(saved && *saved);
  EXPECT_FALSE((*saved)->machine);
  EXPECT_FALSE(cloud.device_id());
  auto planned = cloud.plan({{"marks", Json::array()}});
  ASSERT_FALSE(planned);
  // The same plan on a paired Mac fails with "network" in the next test, so the link is checked
  // before any upload.
  EXPECT_EQ(planned.error().code, "not_paired");
  auto away = cloud.machine_away({"m1"});
  ASSERT_FALSE(away);
  EXPECT_EQ(away.error().code, "not_paired");
}

TEST_F(MacCloudSide, APlanThatCantBeUploadedLeavesNoFile) {
  auto before = plan_files();
  auto planned = cloud.plan({{"marks", Json::array()}});
  ASSERT_FALSE(planned);
  EXPECT_EQ(planned.error().code, "network");
  EXPECT_EQ(plan_files(), before);
  auto unslotted = cloud.unslot("abc");
  ASSERT_FALSE(unslotted);
  EXPECT_EQ(unslotted.error().code, "network");
}

TEST_F(MacCloudSide, AnUnchangedFolderMakesNoChangeSetUnlessRefreshed) {
  snapshot_test::TempDir dir;
  std::ofstream(dir.path() / "a.txt") << "one";
  auto base = transfer::changes::SendBase::now(dir.path());
  ASSERT_TRUE(base) << base.error();
  auto print = transfer::changes::fingerprint(dir.path());
  ASSERT_TRUE(print) << print.error();
  // Base and fingerprint are both taken from the folder as it stands, so the job describes a
  // folder in which nothing has changed.
  cloud::marks::ChangesJob job{.mark_id = "m1",
                               .folder = dir.path().string(),
                               .base = *base,
                               .slot = "s1",
                               .project = "site",
                               .fingerprint = *print,
                               .n = 1};
  auto same = cloud.changes(job);
  ASSERT_TRUE(same) << same.error().message;
  // A success that holds nothing means there was no change to send, which is different from an
  // error.
  EXPECT_FALSE(*same);
  // Refreshed, it packs and goes to upload, which can't be reached here.
  job.refresh = true;
  auto refreshed = cloud.changes(job);
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().code, "network");
  // Turned off again so that the new file alone causes the upload; left on, the job would fail
  // with "network" even if the change went unnoticed.
  job.refresh = false;
  std::ofstream(dir.path() / "b.txt") << "two";
  auto changed = cloud.changes(job);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().code, "network");
}

TEST_F(MacCloudSide, TheControlServiceHearsTheMoveAndItsRefusalsAreTheKeepers) {
  with_control();
  auto away = cloud.machine_away({"m1", "m2"});
  ASSERT_TRUE(away) << away.error().message;
  EXPECT_TRUE(away->contains("away_id"));
  auto seen = control_standin->seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().path, "/v1/cloud/machine/away");
  auto body = Json::parse(seen.back().body);
  EXPECT_EQ(body["device_id"], kDevice);
  EXPECT_EQ(body["marks"], (Json{"m1", "m2"}));

  // The refusal's word picks the text, also with status 0. A word without a sentence of its own
  // here, such as "over_hours", is put into the general one. Of "unreachable: refused" the part
  // before the colon becomes the code, and the whole stands in the message.
  struct Case {
    cloud::control::Refused refused;
    std::string code;
    std::string message;
  };
  std::vector<Case> cases{
      {{409, "no_plan"}, "no_plan", "Di duver doesn't know which agents to start yet. Try again in a minute."},
      {{0, "under_way"}, "under_way", "A move to Di duver is already under way."},
      {{402, "over_hours"}, "over_hours", "Vorn's service refused (over_hours)."},
      {{0, "unreachable: refused"}, "unreachable", "Vorn's service can't be reached (unreachable: refused)."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cloud::api::away_refusal(c.refused), cloud::client::CallError(c.code, c.message)) << c.refused.message;
}

}  // namespace
