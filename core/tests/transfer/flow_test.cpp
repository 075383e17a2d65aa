// The four flows between two temporary machines: the Mac (a home folder
// with the person's project) and the cloud machine (a workspace and a data
// folder), through the transfer stand-in.
#include "transfer/flow/flow.h"

#include <gtest/gtest.h>

#include "standin_fixture.h"

namespace {

using namespace transfer;
using transfer_test::StandinTest;

class FlowTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    mac = dir / "home/site";
    cloud = {dir / "cloud/workspace", dir / "cloud/data"};
  }
  // The day is fixed, so names built from it don't depend on when the tests run.
  pack::PackOptions options() const { return {.mac_name = "Studio", .day = "2026-05-01"}; }
  Result<flow::Sent> send(const std::vector<fs::path>& paths) {
    auto svc = client(false);
    auto r = Reporter::quiet();
    return flow::send_to_cloud(paths, options(), svc, mac_keys, r);
  }
  // The busy flag is the answer given for whichever project name the flow asks about.
  Result<unpack::Unpacked> receive(const flow::Sent& sent, bool busy = false) {
    auto svc = client(true);
    auto r = Reporter::quiet();
    return flow::receive(
        {sent.transfer_id, sent.size, std::nullopt}, cloud, [busy](std::string_view) { return busy; }, svc, cloud_keys,
        r);
  }
  Result<flow::SentBack> send_back(const std::string& project, back::BackOptions options = {.title = "Fix menu"}) {
    auto svc = client(true);
    auto r = Reporter::quiet();
    return flow::send_back(cloud, project, options, svc, cloud_keys, r);
  }
  Result<back::Collected> collect(const std::string& id, const fs::path& into) {
    auto svc = client(false);
    auto r = Reporter::quiet();
    return flow::collect(id, into, {"From Vorn Cloud", "2026-05-01"}, svc, mac_keys, r);
  }
  // Nothing left in the private temporary folder or the data's "incoming".
  void no_scratch_left() {
    EXPECT_EQ(scratch_left(), 0u);
    // A flow refused early may never have made these folders, and listing a missing one would
    // throw.
    if (fs::exists(cloud.data / "incoming")) {
      EXPECT_TRUE(fs::is_empty(cloud.data / "incoming"));
    }
    if (fs::exists(cloud.workspace)) {
      for (const auto& e : fs::directory_iterator(cloud.workspace))
        EXPECT_FALSE(e.path().filename().string().starts_with(".vorn-")) << e.path();
    }
  }

  fs::path mac;
  unpack::Machine cloud;
};

TEST_F(FlowTest, AFolderGoesToTheCloudAndItsWorkComesBack) {
  write(mac / "index.html", "<h1>hi</h1>");
  write(mac / "css/site.css", "body{}");
  write(mac / "old.txt", "old");
  auto sent = send({mac});
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->kind, archive::Kind::folder);
  EXPECT_EQ(sent->project, "site");

  auto got = receive(*sent);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->name, "site");
  EXPECT_FALSE(got->replaced);
  // Receiving uses the transfer up: once the project is in place, the service no longer holds it.
  EXPECT_FALSE(standin->exists(sent->transfer_id));
  EXPECT_EQ(slurp(cloud.workspace / "site/css/site.css"), "body{}");
  auto record = cloud.record("site");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->files.size(), 3u);
  EXPECT_EQ(record->sent.transfer_id, sent->transfer_id);
  // The Mac's project lies in dir/home, and the origin is recorded relative to the home folder,
  // with a tilde in place of its full path.
  EXPECT_EQ(record->origin->path, "~/site");

  write(cloud.workspace / "site/index.html", "<h1>hello</h1>");
  write(cloud.workspace / "site/js/app.js", "go()");
  fs::remove(cloud.workspace / "site/old.txt");
  auto back = send_back("site");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->kind, archive::Kind::folder);
  EXPECT_FALSE(back->branch);

  auto collected = collect(back->transfer_id, mac);
  ASSERT_TRUE(collected) << collected.error();
  auto folder = mac / "From Vorn Cloud \u2013 2026-05-01";
  EXPECT_EQ(collected->folder, text_of(folder));
  // index.html was edited and js/app.js added. old.txt is reported under deleted and not counted,
  // and the Mac keeps its own copy of it.
  EXPECT_EQ(collected->files, 2u);
  EXPECT_EQ(slurp(folder / "index.html"), "<h1>hello</h1>");
  EXPECT_EQ(slurp(folder / "js/app.js"), "go()");
  EXPECT_EQ(collected->deleted, std::vector<std::string>{"old.txt"});
  EXPECT_EQ(slurp(mac / "index.html"), "<h1>hi</h1>");  // the person's files are untouched
  EXPECT_TRUE(fs::exists(mac / "old.txt"));
  no_scratch_left();
}

TEST_F(FlowTest, AGitProjectComesBackOnABranchNothingChecksOut) {
  repo(mac);
  write(mac / "app.txt", "one\n");
  sh(mac, "git add -A && git commit -qm first");
  write(mac / "wip.txt", "uncommitted\n");
  auto sent = send({mac});
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->kind, archive::Kind::git);

  auto got = receive(*sent);
  ASSERT_TRUE(got) << got.error();
  auto project = cloud.workspace / "site";
  // The branch is named after the first eight characters of the transfer id, so each send gets its
  // own.
  EXPECT_EQ(*got->sent_branch, "vorn/sent-" + sent->transfer_id.substr(0, 8));
  EXPECT_EQ(slurp(project / "wip.txt"), "uncommitted\n");
  EXPECT_EQ(sh(project, "git symbolic-ref --short HEAD"), *got->sent_branch);
  // The bundle's helper ref is removed once the branch exists.
  EXPECT_FALSE(git::has_ref(project, "refs/vorn/sent"));

  // Committing needs an identity, and the received repository is given one of its own here.
  sh(project, "git config user.name Agent && git config user.email a@example.invalid");
  write(project / "app.txt", "two\n");
  sh(project, "git commit -qam second");
  // Left out of the commit on purpose: send_back has to commit it before bundling, or it would be
  // missing on the Mac.
  write(project / "new.txt", "left uncommitted\n");
  auto back = send_back("site");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->branch, "vorn/cloud-fix-menu");

  // The status includes the person's untracked wip.txt, so the comparison also covers uncommitted
  // work.
  auto before = sh(mac, "git rev-parse HEAD && git status --porcelain");
  auto collected = collect(back->transfer_id, mac);
  ASSERT_TRUE(collected) << collected.error();
  EXPECT_EQ(collected->branch, "vorn/cloud-fix-menu");
  EXPECT_EQ(sh(mac, "git show vorn/cloud-fix-menu:app.txt"), "two");
  EXPECT_EQ(sh(mac, "git show vorn/cloud-fix-menu:new.txt"), "left uncommitted");
  EXPECT_EQ(sh(mac, "git rev-parse HEAD && git status --porcelain"), before);
  std::vector<std::string> paths;
  for (const auto& c : collected->changes) paths.push_back(c.path);
  // wip.txt isn't listed although it was uncommitted on the Mac: it was part of what was sent, and
  // changes are measured from there.
  EXPECT_EQ(paths, (std::vector<std::string>{"app.txt", "new.txt"}));
  no_scratch_left();
}

TEST_F(FlowTest, ASecondSendReplacesTheFirstUnlessAnAgentWorksThere) {
  write(mac / "a.txt", "1");
  auto first = send({mac});
  ASSERT_TRUE(receive(*first));
  write(mac / "a.txt", "2");
  auto second = send({mac});
  // The busy project is refused with its files as they were, so the agent at work keeps version 1
  // under its hands.
  auto busy = receive(*second, /*busy=*/true);
  EXPECT_EQ(busy.error(), Refused::of(Refused::Code::busy));
  EXPECT_EQ(slurp(cloud.workspace / "site/a.txt"), "1");
  auto third = send({mac});
  auto got = receive(*third);
  ASSERT_TRUE(got) << got.error();
  EXPECT_TRUE(got->replaced);
  EXPECT_EQ(got->name, "site");
  EXPECT_EQ(slurp(cloud.workspace / "site/a.txt"), "2");
  // The record is replaced along with the files and now names the transfer that was really
  // unpacked, not the refused one.
  EXPECT_EQ(cloud.record("site")->sent.transfer_id, third->transfer_id);
  no_scratch_left();
}

TEST_F(FlowTest, TheSealedSizeIsAnnouncedBeforeSealing) {
  write(mac / "a.txt", noise(70000));
  auto sent = send({mac});
  ASSERT_TRUE(sent);
  // The stored object, the size announced in the request and the size returned to the caller must
  // be one number, because receive checks the download against it.
  EXPECT_EQ(standin->stored(sent->transfer_id)->size(), sent->size);
  for (const auto& s : standin->seen())
    if (s.method == "POST") {
      EXPECT_EQ(nlohmann::json::parse(s.body).at("size"), sent->size);
    }
}

TEST_F(FlowTest, ReceivingRefusesWhatArrivedWrong) {
  write(mac / "a.txt", noise(100000));
  {
    auto sent = send({mac});
    standin->reshape_part(0, -1);
    EXPECT_EQ(receive(*sent).error(), Refused::of(Refused::Code::truncated));
    EXPECT_TRUE(standin->exists(sent->transfer_id));  // a failed download leaves it
  }
  {
    auto sent = send({mac});
    auto announced = *sent;
    announced.size = sent->size - 1;
    // One byte less than was stored is taken for tampering, one byte more for a cut-off download.
    // Both run against the same transfer, so the first refusal must have left it in place; a
    // deleted one would answer expired.
    EXPECT_EQ(receive(announced).error(), Refused::of(Refused::Code::tampered));
    announced.size = sent->size + 1;
    EXPECT_EQ(receive(announced).error(), Refused::of(Refused::Code::truncated));
  }
  {
    auto sent = send({mac});
    // The length stays right, so this is noticed only when the seal is opened. By then the
    // transfer has been deleted, unlike after a failed download.
    standin->tamper(sent->transfer_id, 100);
    EXPECT_EQ(receive(*sent).error(), Refused::of(Refused::Code::tampered));
    EXPECT_FALSE(standin->exists(sent->transfer_id));  // deleted before opening
  }
  {
    auto sent = send({mac});
    ASSERT_TRUE(client(true).delete_transfer(sent->transfer_id));
    EXPECT_EQ(receive(*sent).error(), Refused::of(Refused::Code::expired));
  }
  // None of the refusals may leave a half-made project in the workspace.
  EXPECT_FALSE(fs::exists(cloud.workspace / "site"));
  no_scratch_left();
}

TEST_F(FlowTest, ACancellationInAnyPhaseEndsTheFlow) {
  write(mac / "a.txt", noise(1000));
  for (auto phase : {Phase::packing, Phase::sealing, Phase::uploading}) {
    auto svc = client(false);
    // The callback answers false as soon as the chosen phase reports, which is the signal to stop;
    // the other phases run normally.
    Reporter r([&](const Progress& p) { return p.phase != phase; });
    EXPECT_EQ(flow::send_to_cloud({mac}, options(), svc, mac_keys, r).error(), Refused::of(Refused::Code::cancelled));
  }
  for (auto phase : {Phase::downloading, Phase::opening, Phase::unpacking}) {
    auto svc = client(true);
    Reporter r([&](const Progress& p) { return p.phase != phase; });
    // A fresh transfer for each phase, since one cancelled at opening or later has already been
    // deleted from the service.
    auto again = send({mac});
    auto got = flow::receive(
        {again->transfer_id, again->size, std::nullopt}, cloud, [](std::string_view) { return false; }, svc, cloud_keys,
        r);
    EXPECT_EQ(got.error(), Refused::of(Refused::Code::cancelled)) << word(phase);
  }
  no_scratch_left();
}

TEST_F(FlowTest, CollectingIntoAFileIsRefusedBeforeAnyRequest) {
  write(dir / "file", "x");
  // The id belongs to no transfer. The folder is checked first, so the refusal costs no request
  // and can't use up a transfer that has nowhere to go.
  EXPECT_EQ(collect("abcd", dir / "file").error(), Refused::no_such_folder(text_of(dir / "file")));
  EXPECT_TRUE(standin->seen().empty());
}

TEST_F(FlowTest, AFailedUploadLeavesTheTransferAndNoSealedFile) {
  write(mac / "a.txt", "x");
  standin->fail_part(0, 6, 500);
  EXPECT_EQ(send({mac}).error(), Refused::network("HTTP 500"));
  int deletes = 0;
  // The comparison adds 1 for each DELETE request. A failed send is expected to make none.
  for (const auto& s : standin->seen()) deletes += s.method == "DELETE";
  EXPECT_EQ(deletes, 0);
  no_scratch_left();
}

}  // namespace
