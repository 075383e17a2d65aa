// `wendle host` run for real: its start and its end, a restart that keeps
// the room, and agents brought back after a pause. The relay is the
// stand-in, in this process; the local service, its pane server and the
// agents are the real programs in a home of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <thread>

#include "base/json/read.h"
#include "cloud/resume/resume.h"
#include "cloud/store/host.h"
#include "relay_standin.h"
#include "support/real_agents.h"
#include "support/room_party.h"
#include "support/standin_home.h"
#include "support/temp_tree.h"
#include "support/wendle_run.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using wendle_test::Wendle;

// Long enough for a loaded machine; only waited out when something broke.
constexpr auto kLimit = 120s;

bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

std::optional<cloud::store::HostIdentity> identity_at(const fs::path& path) {
  auto loaded = cloud::store::HostIdentity::load(path);
  if (!loaded || !*loaded) return std::nullopt;
  return **loaded;
}

struct HostHome {
  panex_test::StandinHome home{"claude"};
  std::unique_ptr<services::relay::Standin> relay;

  HostHome() {
    auto made = services::relay::Standin::start({.tls = false});
    EXPECT_TRUE(made) << made.error();
    relay = std::move(*made);
    relay->serve_in_background();
    fs::create_directories(workspace());
  }
  fs::path dir() const { return home.work().parent_path(); }
  fs::path data() const { return dir() / "host-data"; }
  fs::path workspace() const { return home.work(); }

  std::unique_ptr<Wendle> start() {
    return std::make_unique<Wendle>(
        dir(), std::vector<std::string>{"host"}, false,
        std::vector<std::pair<std::string, std::string>>{{"VORN_HOST_DATA", data().string()},
                                                         {"VORN_RELAY_URL", relay->url()},
                                                         {"VORN_WORKSPACE", workspace().string()},
                                                         {"VORN_HOST_SOCKET", (dir() / "local.sock").string()}});
  }
};

TEST(HostRun, AKeyThatDoesNotDecodeEndsTheStart) {
  snapshot_test::TempDir dir;
  auto identity = cloud::store::HostIdentity::fresh();
  ASSERT_TRUE(identity);
  identity->key = "not a key";
  fs::create_directories(dir / "data");
  snapshot_test::write(dir / "data/host.json", identity->text());
  const std::string before = snapshot_test::read(dir / "data/host.json");
  Wendle host(dir.path(), {"host"}, false,
              {{"VORN_HOST_DATA", (dir / "data").string()},
               {"VORN_RELAY_URL", "http://127.0.0.1:9"},
               {"VORN_HOST_SOCKET", (dir / "local.sock").string()}});
  EXPECT_EQ(host.wait(), 1);
  EXPECT_EQ(std::count(host.err().begin(), host.err().end(), '\n'), 1) << host.err();
  EXPECT_NE(host.err().find("host.json"), std::string::npos) << host.err();
  EXPECT_EQ(snapshot_test::read(dir / "data/host.json"), before);
  EXPECT_FALSE(fs::exists(dir / "local.sock"));
}

TEST(HostRun, ARestartKeepsTheRoomItsPairingsAndSeq) {
  HostHome home;
  auto identity = cloud::store::HostIdentity::fresh();
  ASSERT_TRUE(identity);
  auto mac = support::RoomParty::make("0123456789abcdef0123456789abcdef", "mac");
  identity->devices = {mac.device()};
  identity->seq = 7;
  ASSERT_TRUE(identity->save(home.data() / "host.json"));

  auto first = home.start();
  ASSERT_TRUE(eventually([&] {
    auto now = identity_at(home.data() / "host.json");
    return now && now->opened;
  })) << (first->signal(SIGKILL), first->wait(), first->err());
  first->signal(SIGKILL);
  first->wait();
  // Its local service ends with the pipe the host held.
  ASSERT_TRUE(eventually([&] { return !fs::exists(home.dir() / "local.sock"); }));

  // Closed at the relay meanwhile, as far as the file says: the next start
  // opens it again and writes that down.
  auto kept = identity_at(home.data() / "host.json");
  ASSERT_TRUE(kept);
  kept->opened = false;
  ASSERT_TRUE(kept->save(home.data() / "host.json"));
  auto second = home.start();
  ASSERT_TRUE(eventually([&] {
    auto now = identity_at(home.data() / "host.json");
    return now && now->opened;
  })) << (second->signal(SIGKILL), second->wait(), second->err());
  second->signal(SIGTERM);
  EXPECT_EQ(second->wait(), 0) << second->err();

  auto last = identity_at(home.data() / "host.json");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->room, identity->room);
  EXPECT_EQ(last->owner_secret, identity->owner_secret);
  EXPECT_EQ(last->key, identity->key);
  EXPECT_EQ(last->devices, identity->devices);
  EXPECT_GE(last->seq, 7u);
  EXPECT_FALSE(fs::exists(home.dir() / "local.sock")) << "the local service ended with the host";
}

TEST(HostRun, AColdStartBringsTheAgentsBackAndTellsThem) {
  HostHome home;
  fs::create_directories(home.workspace() / "api");
  cloud::resume::Resume list{1,
                             {cloud::resume::Row{"claude", "api", std::nullopt, (home.workspace() / "api").string(),
                                                 std::nullopt, std::nullopt, "working"},
                              cloud::resume::Row{"claude", "gone", std::nullopt, (home.workspace() / "gone").string(),
                                                 std::nullopt, std::nullopt, "idle"}}};
  ASSERT_TRUE(cloud::resume::Resume::save(list, home.data() / "resume.json"));

  realagent::Reaper reaper;  // what the host leaves behind is reparented here, and counted
  auto host = home.start();
  const bool told = eventually([&] {
    return home.home.recorded().find("text " + std::string(cloud::resume::paused_text) + "\n") != std::string::npos;
  });
  // The list follows the inbox: the agent back in it is its one row.
  const bool listed = eventually([&] {
    auto now = cloud::resume::Resume::load(home.data() / "resume.json");
    return now.agents.size() == 1 && now.agents[0].name == "api";
  });
  host->signal(SIGTERM);
  EXPECT_EQ(host->wait(), 0) << host->err();
  // The signal ended the local service, its pane server and the agent in it too.
  EXPECT_TRUE(eventually([] {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return realagent::descendants(getpid()).empty();
  })) << realagent::descendants(getpid()).size()
      << " left\n"
      << host->err();
  EXPECT_TRUE(told) << host->err() << home.home.recorded();
  EXPECT_TRUE(listed) << host->err();
  EXPECT_NE(host->err().find("host: bringing api back in "), std::string::npos) << host->err();
  EXPECT_NE(host->err().find("host: gone didn't come back: its folder is gone"), std::string::npos) << host->err();
  EXPECT_NE(home.home.recorded().find("args --continue\n"), std::string::npos) << home.home.recorded();
}

}  // namespace
