// How fast the app side reads the inbox it polls, and how long one service
// call takes on a kept connection.
#include "../VornShared/tests/scripted_server.h"

#include "client/core_client.h"
#include "models/inbox_list.h"
#include "models/setup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace VornShared;
using Json = nlohmann::json;

namespace {

// An "inbox.list" reply of `count` agents as the service writes it: every
// other agent waits on a question with a rating and three choices.
std::string inboxReply(int count) {
  Json entries = Json::array();
  for (int i = 0; i < count; ++i) {
    Json e = {
        {"origin", i % 3 == 0 ? "yours" : "vorn"},
        {"pane_id", "%" + std::to_string(i)},
        {"target", "w" + std::to_string(i)},
        {"kind", "claude"},
        {"cwd", "/home/me/src/app" + std::to_string(i)},
        {"reported", i % 2 ? "blocked" : "working"},
        {"question", nullptr},
        {"waited_ms", 1200 + i},
        {"unread", false},
        {"needs_you", i % 2 == 1},
        {"label", i % 2 ? "Needs you" : "Working"},
        {"title", "Fix the login form"},
        {"activity", "Editing src/login.ts"},
        {"changed", 4},
        {"last_said", "I'll update the tests next."},
        {"project", "app"},
        {"branch", "main"},
        {"root", "/home/me/src/app"},
        {"app", nullptr},
        {"waiting_for", nullptr},
        {"step", {{"doing", "edit"}, {"what", "src/login.ts"}, {"count", 3}}},
        {"turn_started", "2026-01-02T03:04:05.678Z"},
        {"stuck", nullptr},
        {"asks_rarely", nullptr},
        {"quiet_since", nullptr},
        {"waiting_reply", nullptr},
        {"asked", {{"text", "Fix login"}, {"at", 1767323045678}}},
        {"allowances",
         Json::array(
             {{{"id", "r-a1"}, {"what", "command"}, {"words", "npm test"}, {"used", 2}, {"since", 1767323045}}})}};
    if (i % 2) {
      e["question"] = {
          {"id", "r-q" + std::to_string(i)},
          {"subject", "Bash"},
          {"prompt", "Do you want to proceed?"},
          {"command", "npm test -- --watch=false"},
          {"said", "Running the tests."},
          {"risk", {{"level", "check"}, {"reason", "Runs a command"}, {"source", "rules"}}},
          {"choices",
           Json::array({{{"key", 1}, {"label", "Yes"}, {"selected", true}, {"kind", "answer"}},
                        {{"key", 2}, {"label", "Yes, and don't ask again"}, {"selected", false}, {"lasting", true}},
                        {{"key", 3}, {"label", "No"}, {"selected", false}, {"declines", true}}})},
          {"confidence", "certain"},
          {"side_effects", true}};
    }
    entries.push_back(e);
  }
  Json reply = {{"entries", entries},
                {"waiting", count / 2},
                {"moves", Json::array()},
                {"launches", Json::array()},
                {"talk", {{"waiting", Json::array()}, {"threads", Json::array()}}},
                {"talk_changes", Json::array()},
                {"overlaps", Json::array()},
                {"reads", Json::array()},
                {"home", "/home/me"}};
  return reply.dump();
}

void BM_DecodeInboxList50(benchmark::State& state) {
  Json parsed = Json::parse(inboxReply(50));
  for (auto _ : state) {
    auto list = decode<InboxList>(parsed);
    if (!list || list->entries.size() != 50) state.SkipWithError("didn't decode");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_DecodeInboxList50);

// The reply line as it arrives: parsing included.
void BM_ParseAndDecodeInboxList50(benchmark::State& state) {
  std::string text = inboxReply(50);
  for (auto _ : state) {
    auto list = decode<InboxList>(Json::parse(text));
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndDecodeInboxList50);

void BM_SetupStatusRoundTrip(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "vornshared-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return state.SkipWithError("no temporary folder");
  std::string socket = folder + "/wendle.sock";
  {
    VornSharedTest::ScriptedServer server(socket, [](const Json& request, int) {
      Json setup = {
          {"state", "ready"}, {"message", "Vorn's terminals are ready."}, {"reason", nullptr}, {"note", nullptr}};
      return VornSharedTest::ScriptedServer::Reply{VornSharedTest::ScriptedServer::result(request, setup)};
    });
    CoreClient client(socket, 5);
    client.useSecret(std::string(64, 'a'));
    for (auto _ : state) {
      auto setup = client.call<VornShared::Setup>("setup.status");
      if (!setup) state.SkipWithError("call failed");
      benchmark::DoNotOptimize(setup);
    }
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SetupStatusRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
