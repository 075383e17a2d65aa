// `wendle host` and a Mac's `wendle serve` on loopback, processes only, with
// the relay and services stand-ins: the Mac pairs, marks an agent of its own
// terminals, and leaves; the plan it sealed to the cloud machine is taken
// over there, the agent started on the cloud machine asks its question, a
// phone paired with the cloud machine's room answers it, and the Mac
// bringing the mark back ends the move.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cloud/store/host.h"
#include "control_services.h"
#include "host_processes.h"
#include "relay_standin.h"
#include "support/standin_home.h"
#include "support/wendle_run.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

Json read_json(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  auto value = Json::parse(text.str(), nullptr, false);
  return value.is_discarded() ? Json() : value;
}

// The host's moved-agents book: its first away, or null.
Json first_away(const fs::path& data) {
  auto book = read_json(data / "moved.json");
  if (!book.is_object() || !book.contains("aways") || !book["aways"].is_array() || book["aways"].empty())
    return nullptr;
  return book["aways"][0];
}

class HostTakeover : public wendle_test::WendleTest {};

TEST_F(HostTakeover, AMarkedAgentLeavesWithTheMacAndCarriesOnOnTheCloudMachine) {
  panex_test::StandinHome cloud_home{"claude"};
  const fs::path dir = cloud_home.work().parent_path();
  // Claude Code is signed in on the cloud machine, so the plan's agent may be taken.
  fs::create_directories(dir / ".fixture-sign-in");
  std::ofstream(dir / ".fixture-sign-in" / "claude") << "oauth\n";
  auto relay_made = services::relay::Standin::start({.tls = false});
  ASSERT_TRUE(relay_made) << relay_made.error();
  auto relay = std::move(*relay_made);
  relay->serve_in_background();
  cloud_test::ServicesProgram services("bearer-1", false, "machine-1");
  ASSERT_FALSE(services.url().empty());

  cloud_test::keep_mac_keys(home_, "bearer-1");
  if (HasFatalFailure()) return;
  const std::string path = cloud_home.bin().string() + ":/usr/bin:/bin";
  auto mac = start({"serve"}, {{"VORN_AI_URL", services.url()}, {"VORN_CLOUD_STORE", "keychain"}, {"PATH", path}});
  auto ask = [&](const std::string& method, const Json& params = Json::object()) {
    return wendle_test::Line(mac->socket()).call(wendle_test::request("1", method, wendle_test::kSecret, params));
  };
  auto created = ask("cloud.create");
  ASSERT_TRUE(created && created->contains("result")) << created.value_or(Json()).dump();

  const fs::path data = dir / "host-data";
  wendle_test::Wendle host(dir, {"host"}, false,
                           cloud_test::host_env(dir, data, relay->url(), cloud_home.work(), services.url()));
  auto stop_all = [&] {
    host.signal(SIGTERM);
    host.wait();
    panex::server::stop(panex::Owned::vorn(home_ / "config/wendle/panex.toml"));
  };

  ASSERT_TRUE(cloud_test::eventually([&] {
    auto status = ask("cloud.status");
    return status && status->contains("result") && (*status)["result"]["paired"] == true &&
           (*status)["result"]["connected"] == true;
  })) << host.err()
      << mac->err();

  // A phone the Mac adds to the cloud machine's room, run as vorn-phone.
  cloud_test::PhoneKeys phone_keys;
  auto added = ask("cloud.add_phone", phone_keys.add_params());
  if (!added || !added->contains("result")) stop_all();
  ASSERT_TRUE(added && added->contains("result")) << added.value_or(Json()).dump() << host.err();
  const fs::path phone_home = dir / "phone";
  phone_keys.keep(phone_home / "data", (*added)["result"], relay->url());
  if (HasFatalFailure()) return stop_all();
  cloud_test::PhoneProgram phone(phone_home);

  // An agent in the Mac's own terminals, working on a folder of its own; the
  // fixture's round trip leaves it asking its question.
  const fs::path folder = home_ / "notes";
  fs::create_directories(folder);
  std::ofstream(folder / "todo.txt") << "tidy\n";
  auto begun = ask("task.start", {{"folder", folder.string()}, {"prompt", "tidy the notes"}, {"agent_kind", "claude"}});
  ASSERT_TRUE(begun && begun->contains("result")) << begun.value_or(Json()).dump() << mac->err();
  std::string target;
  ASSERT_TRUE(cloud_test::eventually([&] {
    auto inbox = ask("inbox.list");
    if (!inbox || !inbox->contains("result")) return false;
    for (const auto& entry : (*inbox)["result"].value("entries", Json::array()))
      if (entry.value("cwd", "") == folder.string() && entry.value("needs_you", false))
        target = entry.value("target", "");
    return !target.empty();
  })) << mac->err();

  auto marked = ask("cloud.mark", {{"target", target}});
  ASSERT_TRUE(marked && marked->contains("result")) << marked.value_or(Json()).dump();
  std::string mark_id, project;
  const bool ready = cloud_test::eventually([&] {
    auto marks = ask("cloud.marks");
    if (!marks || !marks->contains("result")) return false;
    for (const auto& mark : (*marks)["result"]["marks"])
      if (mark.value("state", "") == "ready") {
        mark_id = mark.value("mark_id", "");
        project = mark.value("project", Json("")).is_string() ? mark["project"].get<std::string>() : "";
      }
    return !mark_id.empty();
  });
  if (!ready) stop_all();
  ASSERT_TRUE(ready) << host.err() << mac->err();

  auto left = ask("cloud.leaving");
  if (!left || !left->contains("result")) stop_all();
  ASSERT_TRUE(left && left->contains("result")) << left.value_or(Json()).dump() << host.err();
  EXPECT_EQ((*left)["result"]["moving"], Json::array({mark_id}));

  // The cloud machine opened the plan, started the agent with where the task
  // stood, and follows the question it asks.
  Json away;
  const bool asking = cloud_test::eventually([&] {
    away = first_away(data);
    if (!away.is_object() || away.value("state", "") != "started") return false;
    const auto& agents = away["agents"];
    return agents.size() == 1 && agents[0].contains("question") && agents[0]["question"].is_object();
  });
  if (!asking) stop_all();
  ASSERT_TRUE(asking) << away.dump() << host.err();
  EXPECT_EQ(away["agents"][0]["mark_id"], mark_id);
  EXPECT_EQ(away["agents"][0]["project"], project);
  EXPECT_NE(cloud_home.recorded().find("You're continuing a task begun on the user's Mac"), std::string::npos)
      << cloud_home.recorded();
  EXPECT_TRUE(fs::exists(cloud_home.work() / project / "todo.txt")) << project;

  // The question reaches the phone through the relay, and its signed answer the agent.
  auto offered = phone.until("questions 1");
  if (!offered) stop_all();
  ASSERT_TRUE(offered) << phone.shown << host.err();
  phone.say("answer 1 1");
  auto outcome = phone.until("Outcome: ");
  if (!outcome) stop_all();
  ASSERT_TRUE(outcome) << phone.shown << host.err();
  EXPECT_EQ(*outcome, "Outcome: Sent.");
  auto chosen = [&] {
    auto record = cloud_home.recorded();
    size_t count = 0;
    for (auto at = record.find("chose 1"); at != std::string::npos; at = record.find("chose 1", at + 1)) ++count;
    return count;
  };
  EXPECT_TRUE(cloud_test::eventually([&] { return chosen() > 0; })) << cloud_home.recorded();

  // Bringing the mark back ends its move on the cloud machine.
  auto back = ask("cloud.bring_back", {{"mark_id", mark_id}, {"project", project}});
  const bool ended = cloud_test::eventually([&] {
    away = first_away(data);
    return away.is_object() && away.value("state", "") == "ended";
  });
  stop_all();
  // The answer was taken once, however often the phone heard the question.
  EXPECT_EQ(chosen(), 1u) << cloud_home.recorded();
  EXPECT_TRUE(ended) << away.dump() << (back ? back->dump() : std::string()) << host.err();
  auto told = services.requests();
  EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const Json& s) {
    return s["path"] == "/v1/cloud/host/away/" + away.value("away_id", "") && s["method"] == "POST" &&
           s["body"].get<std::string>().find("\"ended\"") != std::string::npos;
  })) << told.dump();
}

}  // namespace
