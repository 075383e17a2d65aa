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
  nlohmann::json branch_of(const std::string& target) {
    const auto listed = service::inbox_list(service, nullptr);
    for (const auto& entry : listed["entries"])
      if (entry["target"] == target) return entry["branch"];
    return "not listed";
  }
  // An idle "bo" beside "ada", seen by a refresh of the keeper's before
  // the branch moves to "next"; that refresh's listing.
  std::shared_ptr<const inbox::Listing> quiet_bo_then_next() {
    inbox->with([&](inbox::Inbox& in) {
      in.upsert(Origin::Yours, inbox_fixture::agent("%2", "bo", AgentState::Idle, "claude", app.string()),
                std::nullopt);
    });
    service.kept().keep();
    describing::refresh_kept(service);
    auto before = inbox->with([](inbox::Inbox& in) { return in.listing(); });
    on("next");
    return before;
  }
};

TEST(KeptDescriptions, WithAKeeperTheListingShowsTheLastRefresh) {
  OnBranch o;
  EXPECT_FALSE(o.service.kept().nudge()) << "no keeper runs yet";
  o.service.kept().keep();  // marked as running; here nothing refreshes unless the test does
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

// An agent whose pane just appeared is listed at once from what the inbox
// knows, its description left to the keeper, which the listing asks for a
// refresh: the listing waits on no file and no program. The agents the
// keeper already saw keep what it found.
TEST(KeptDescriptions, AnAgentThatJustAppearedIsListedAtOnceAndDescribedByTheKeeper) {
  OnBranch o;
  o.service.kept().keep();  // a keeper that hasn't refreshed since
  describing::refresh_kept(o.service);
  o.on("next");
  const fs::path web = o.fake.dir() / "web";
  fs::create_directories(web / ".git");
  std::ofstream(web / ".git/HEAD") << "ref: refs/heads/trunk\n";
  const fs::path docs = web / "docs";
  fs::create_directories(docs);
  o.inbox->with([&](inbox::Inbox& in) {
    in.upsert(Origin::Yours, inbox_fixture::agent("%2", "bo", AgentState::Idle, "claude", docs.string()),
              inbox_fixture::asking());
  });

  const auto entries = [&] {
    const auto listed = service::inbox_list(o.service, nullptr)["entries"];
    EXPECT_EQ(listed.size(), 2u);
    return std::pair(listed[0]["target"] == "bo" ? listed[0] : listed[1],
                     listed[0]["target"] == "ada" ? listed[0] : listed[1]);
  };
  auto [bo, ada] = entries();
  EXPECT_EQ(bo["cwd"], docs.string());
  EXPECT_EQ(bo["question"]["command"], "npm test") << "its question is the inbox's own";
  EXPECT_EQ(bo["project"], nullptr) << "no file read on the request";
  EXPECT_EQ(ada["branch"], "main") << "the agent the keeper saw is described from its refresh";
  EXPECT_TRUE(o.service.kept().nudge()) << "the keeper is asked to refresh";

  o.service.kept().wait_for_nudge();
  describing::refresh_kept(o.service);
  std::tie(bo, ada) = entries();
  EXPECT_EQ(bo["project"], "web");
  EXPECT_EQ(bo["root"], web.string());
  EXPECT_EQ(bo["branch"], "trunk");
  EXPECT_EQ(bo["question"]["command"], "npm test");
}

// When one agent changes, the listing describes that one again and keeps
// the others' encoding as it was.
TEST(KeptDescriptions, AChangeOfOneAgentDescribesOnlyThatOneAgain) {
  OnBranch o;
  const auto bo = [&](AgentState state) {
    o.inbox->with([&](inbox::Inbox& in) {
      in.upsert(Origin::Yours, inbox_fixture::agent("%2", "bo", state, "claude", o.app.string()), std::nullopt);
    });
  };
  bo(AgentState::Idle);
  o.service.kept().keep();
  describing::refresh_kept(o.service);
  const auto encoded = [&](const std::string& target) {
    (void)service::inbox_list(o.service, nullptr);
    const auto settled = o.service.kept().settled();
    for (std::size_t i = 0; i < settled->listing->entries.size(); ++i)
      if (settled->listing->entries[i].target == target) return settled->entries[i];
    return std::shared_ptr<const parts::WireEntry>();
  };
  const auto ada_before = encoded("ada"), bo_before = encoded("bo");
  ASSERT_TRUE(ada_before && bo_before);
  bo(AgentState::Done);
  EXPECT_EQ(encoded("ada"), ada_before) << "unchanged";
  EXPECT_NE(encoded("bo"), bo_before);
  const auto listed = service::inbox_list(o.service, nullptr);
  for (const auto& entry : listed["entries"])
    EXPECT_EQ(entry["reported"], entry["target"] == "bo" ? "done" : "working");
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

// The keeper refreshes on a nudge only when something may have changed:
// the inbox or a working agent's transcript, and wholly every 5 s for what
// lies outside the inbox.
TEST(KeptDescriptions, TheKeeperRefreshesAsThingsChange) {
  using Refresh = describing::Pace::Refresh;
  const auto listing_of = [](AgentState state) {
    auto listing = std::make_shared<inbox::Listing>();
    inbox::Entry entry;
    entry.reported = state;
    listing->entries.push_back(entry);
    return std::shared_ptr<const inbox::Listing>(std::move(listing));
  };
  const auto idle = listing_of(AgentState::Idle);
  const clocks::Steady at;
  using std::chrono::milliseconds;

  describing::Pace pace;
  EXPECT_EQ(pace.due(idle, at), Refresh::whole) << "never refreshed";
  pace.refreshed(Refresh::whole, idle, at);
  EXPECT_EQ(pace.seen(), idle.get());
  struct Case {
    std::shared_ptr<const inbox::Listing> listing;
    milliseconds after;
    Refresh due;
  };
  const Case cases[] = {
      {idle, milliseconds(200), Refresh::none},
      {idle, milliseconds(4'999), Refresh::none},
      {idle, milliseconds(5'000), Refresh::whole},
      {listing_of(AgentState::Idle), milliseconds(200), Refresh::changed},
      {listing_of(AgentState::Working), milliseconds(200), Refresh::changed},
  };
  for (const auto& c : cases) EXPECT_EQ(pace.due(c.listing, at + c.after), c.due) << c.after.count();
  const auto working = listing_of(AgentState::Working);
  pace.refreshed(Refresh::changed, working, at + milliseconds(200));
  EXPECT_EQ(pace.due(working, at + milliseconds(400)), Refresh::changed) << "a working agent's transcript grows";
  EXPECT_EQ(pace.due(working, at + milliseconds(5'000)), Refresh::whole) << "counted from the last whole one";
}

// A refresh of what changed gathers again only the entries that changed
// since the refresh before or are at work; the rest keep their facts.
TEST(KeptDescriptions, ARefreshOfWhatChangedLeavesTheQuietEntriesAlone) {
  OnBranch o;
  const auto before = o.quiet_bo_then_next();
  describing::refresh_kept(o.service, before.get());
  EXPECT_EQ(o.branch_of("ada"), "next") << "at work";
  EXPECT_EQ(o.branch_of("bo"), "main") << "idle and unchanged";

  o.inbox->with([&](inbox::Inbox& in) {
    in.upsert(Origin::Yours, inbox_fixture::agent("%2", "bo", AgentState::Done, "claude", o.app.string()),
              std::nullopt);
  });
  describing::refresh_kept(o.service, before.get());
  EXPECT_EQ(o.branch_of("bo"), "next") << "changed since";
}

// The whole refresh looks again at what is around a quiet entry: its
// folder's branch.
TEST(KeptDescriptions, AWholeRefreshLooksAroundTheQuietEntriesAgain) {
  OnBranch o;
  const auto before = o.quiet_bo_then_next();
  describing::refresh_kept(o.service, before.get(), true);
  EXPECT_EQ(o.branch_of("bo"), "next");
}

}  // namespace
