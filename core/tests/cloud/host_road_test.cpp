// The cloud machine's road end to end on loopback, processes only: a
// running `wendle host` (its own service, pane server and the fixture agent
// as Claude Code), the relay and services stand-ins, and a Mac's
// `wendle serve`. The person asks for the machine, which then comes up
// (as a made machine does) and brings the Mac's pairing request with its
// first ready report; the Mac pairs, sees the machine's report and
// projects, starts a task there,
// finds the agent's question in its inbox as a cloud agent and answers it.
// The machine's control token stays with the host alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/json/read.h"
#include "cloud/store/host.h"
#include "control_services.h"
#include "host_processes.h"
#include "relay_standin.h"
#include "support/standin_home.h"
#include "support/wendle_run.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Every process of ours whose environment /proc shows, by process id.
std::map<int, std::string> environments() {
  std::map<int, std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream file(entry.path() / "environ", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.empty()) continue;
    std::replace(text.begin(), text.end(), '\0', '\n');
    out[std::stoi(name)] = "\n" + text;
  }
  return out;
}

bool has(const std::string& environment, const std::string& variable) {
  return environment.find("\n" + variable) != std::string::npos;
}

std::string command_line(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

class HostRoad : public wendle_test::WendleTest {};

TEST_F(HostRoad, AMachineMadeForTheMacPairsShowsItsAgentsAndTakesAnswers) {
  panex_test::StandinHome cloud_home{"claude"};
  auto relay_made = services::relay::Standin::start({.tls = false});
  ASSERT_TRUE(relay_made) << relay_made.error();
  auto relay = std::move(*relay_made);
  relay->serve_in_background();
  cloud_test::ServicesProgram services("bearer-1", false);
  ASSERT_FALSE(services.url().empty());

  cloud_test::keep_mac_keys(home_, "bearer-1");
  if (HasFatalFailure()) return;
  auto mac =
      start({"serve"}, {{"VORN_AI_URL", services.url()}, {"VORN_CLOUD_STORE", "keychain"}, {"PATH", "/usr/bin:/bin"}});
  auto ask = [&](const std::string& method, const Json& params = Json::object()) -> Json {
    auto reply = wendle_test::Line(mac->socket()).call(wendle_test::request("1", method, wendle_test::kSecret, params));
    return reply ? *reply : Json();
  };
  auto status = [&] { return ask("cloud.status")["result"]; };
  ASSERT_TRUE(ask("cloud.create").contains("result"));
  const Json waiting = status()["waiting_for"];
  EXPECT_TRUE(waiting == "invitation" || waiting.is_null()) << waiting;

  // The cloud machine, made for the Mac's request.
  const fs::path dir = cloud_home.work().parent_path();
  fs::create_directories(cloud_home.work() / "demo");
  const fs::path data = dir / "host-data";
  const std::string token = "machine-" + std::to_string(getpid());
  auto host_env = cloud_test::host_env(dir, data, relay->url(), cloud_home.work(), services.url());
  for (auto& [name, value] : host_env)
    if (name == "VORN_MACHINE_TOKEN") value = token;
  // A desktop's own folder, outside the machine's home: the host doesn't take it.
  host_env.emplace_back("XDG_STATE_HOME", "/nonexistent/desktop-state");
  wendle_test::Wendle host(dir, {"host"}, false, host_env);
  auto host_json = [&] { return cloud::store::HostIdentity::load(data / "host.json"); };
  ASSERT_TRUE(cloud_test::eventually([&] {
    auto identity = host_json();
    return identity && *identity && (**identity).opened;
  })) << (host.signal(SIGKILL), host.wait(), host.err());
  struct stat folder {};
  ASSERT_EQ(stat(data.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  // Paired, present, and told what the machine holds.
  Json seen;
  const bool shown = cloud_test::eventually([&] {
    seen = status();
    const Json& projects = seen["projects"];
    return seen["paired"] == true && seen["connected"] == true && seen["agents"].is_object() && projects.is_array() &&
           std::any_of(projects.begin(), projects.end(), [](const Json& p) { return p.value("name", "") == "demo"; });
  });
  ASSERT_TRUE(shown) << seen << host.err() << mac->err();
  EXPECT_EQ(seen["state"], "ready") << seen;
  EXPECT_TRUE(seen["waiting_for"].is_null()) << seen;

  // A task there: its agent's question comes to the Mac's inbox as a cloud agent's.
  Json started;
  ASSERT_TRUE(cloud_test::eventually([&] {
    started = ask("cloud.task_start", {{"project", "demo"}, {"request", "clean up"}});
    return started.contains("result");
  })) << started;
  Json asking;
  ASSERT_TRUE(cloud_test::eventually([&] {
    const Json listed = ask("inbox.list");
    for (const auto& entry : listed["result"]["entries"]) {
      if (entry.value("target", "").starts_with("cloud:") && entry.value("needs_you", false) &&
          entry.contains("question")) {
        asking = entry;
        return true;
      }
    }
    return false;
  })) << host.err()
      << cloud_home.recorded();
  EXPECT_TRUE(cloud_test::eventually([&] { return status()["connected"] == true; }));

  // The token: the host holds it; its service, pane server and panes don't.
  const auto all = environments();
  const std::string task_root = "VORN_TASK_ROOT=" + cloud_home.work().string();
  ASSERT_TRUE(all.contains(host.pid()));
  EXPECT_TRUE(has(all.at(host.pid()), "VORN_MACHINE_TOKEN=" + token));
  int beside = 0, pane_servers = 0, panes = 0;
  for (const auto& [pid, environment] : all) {
    if (pid == host.pid() || !has(environment, task_root)) continue;
    ++beside;
    if (command_line(pid).find("panex") != std::string::npos) ++pane_servers;
    if (has(environment, "PANEX_PANE_ID=")) ++panes;
    EXPECT_FALSE(has(environment, "VORN_MACHINE_TOKEN=")) << pid << " " << command_line(pid);
    EXPECT_TRUE(has(environment, "XDG_STATE_HOME=" + (dir / ".local/state").string() + "\n"))
        << pid << " " << command_line(pid);
  }
  EXPECT_GE(beside, 3);
  EXPECT_GE(pane_servers, 1);
  EXPECT_GE(panes, 1);

  // Answered from the Mac like any other agent: the agent goes on with it.
  const Json answered =
      ask("inbox.answer", {{"target", asking["target"]}, {"question", asking["question"]["id"]}, {"key", 1}});
  EXPECT_TRUE(answered.contains("result")) << answered;
  EXPECT_TRUE(cloud_test::eventually([&] { return cloud_home.recorded().find("chose 1") != std::string::npos; }))
      << cloud_home.recorded();

  host.signal(SIGTERM);
  EXPECT_EQ(host.wait(), 0) << host.err();
}

}  // namespace
