// The descriptions the app's poll shows, as kept in the background: with a
// keeper running the listing describes from the last refresh and reads no
// file itself; without one each listing refreshes first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "describing/describing.h"
#include "support/service_answer_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace service_test;

struct OnBranch : Served {
  fs::path app = fake.dir() / "shop";
  OnBranch() {
    fs::create_directories(app / ".git");
    on("main");
    auto agent = inbox_fixture::agent("%1", "ada", AgentState::Working, "claude", app.string());
    inbox->with([&](inbox::Inbox& in) { in.upsert(Origin::Yours, agent, std::nullopt); });
  }
  void on(const std::string& branch) { std::ofstream(app / ".git/HEAD") << "ref: refs/heads/" << branch << "\n"; }
  nlohmann::json ada() { return service::inbox_list(service, nullptr)["entries"][0]; }
};

TEST(KeptDescriptions, WithAKeeperTheListingShowsTheLastRefresh) {
  OnBranch o;
  EXPECT_FALSE(o.service.kept().nudge()) << "no keeper runs yet";
  o.service.kept().keep();  // marked as running; here nothing refreshes unless the test does
  EXPECT_EQ(o.ada()["branch"], nullptr) << "nothing was kept yet";
  EXPECT_EQ(o.ada()["target"], "ada") << "the entry itself is the inbox's own";

  describing::refresh_kept(o.service);
  EXPECT_EQ(o.ada()["branch"], "main");
  EXPECT_EQ(o.ada()["project"], "shop");

  o.on("next");
  EXPECT_EQ(o.ada()["branch"], "main") << "the listing read no file";
  o.service.kept().wait_for_nudge();  // the listings asked for a refresh: this returns at once
  describing::refresh_kept(o.service);
  EXPECT_EQ(o.ada()["branch"], "next");
}

TEST(KeptDescriptions, WithoutAKeeperEachListingRefreshesFirst) {
  OnBranch o;
  EXPECT_EQ(o.ada()["branch"], "main");
  o.on("next");
  EXPECT_EQ(o.ada()["branch"], "next");
}

// While one listing makes the entries from fresh findings, the others
// describe from the findings before, as long as the inbox's listing is the
// same; once it is done, from the fresh ones.
TEST(KeptDescriptions, WhileAnotherListingMakesTheEntriesTheFindingsBeforeServe) {
  OnBranch o;
  o.service.kept().keep();
  describing::refresh_kept(o.service);
  EXPECT_EQ(o.ada()["branch"], "main");
  o.on("next");
  describing::refresh_kept(o.service);

  std::promise<void> held, done;
  std::thread other([&] {
    auto making = o.service.kept().settling();
    EXPECT_TRUE(making.owns_lock());
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();
  EXPECT_EQ(o.ada()["branch"], "main");
  done.set_value();
  other.join();
  EXPECT_EQ(o.ada()["branch"], "next");
}

// A refresh that finds nothing changed keeps the findings in place, so the
// listing's entries made from them stay too.
TEST(KeptDescriptions, ARefreshThatFindsTheSameKeepsTheFindings) {
  OnBranch o;
  o.service.kept().keep();
  describing::refresh_kept(o.service);
  const auto first = o.service.kept().found();
  describing::refresh_kept(o.service);
  EXPECT_EQ(o.service.kept().found(), first);
  o.on("next");
  describing::refresh_kept(o.service);
  EXPECT_NE(o.service.kept().found(), first);
  EXPECT_EQ(o.ada()["branch"], "next");
}

TEST(KeptDescriptions, AnAgentThatLeftIsDroppedAtTheNextRefresh) {
  OnBranch o;
  o.service.kept().keep();
  describing::refresh_kept(o.service);
  ASSERT_EQ(o.service.kept().found()->facts.size(), 1u);
  o.inbox->with([](inbox::Inbox& in) { in.remove(Origin::Yours, "%1"); });
  describing::refresh_kept(o.service);
  EXPECT_TRUE(o.service.kept().found()->facts.empty());
}

}  // namespace
