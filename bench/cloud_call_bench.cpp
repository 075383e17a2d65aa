// The Mac's cloud calls on loopback. A call through the cloud client
// (sealed into its outbox, written by its loop to the relay stand-in,
// answered by the cloud machine's room with a fake host core, the result
// handed back to the waiting caller) beside the room's own round trip: a
// bare member socket sealing the same call, sending it and opening the
// result (aim: within 1.5 times its median). And merging 50 of the cloud
// machine's entries into an `inbox.list` answer of 10 (aim: under 1 ms),
// beside a plain copy of the same values. Rounds are interleaved; counters
// are the medians and p99s in milliseconds and the ratio of the call
// medians. Everything runs in this process and ends with it; nothing is
// written to disk.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "bench_support.h"
#include "cloud/api/api.h"
#include "cloud/client/client.h"
#include "cloud/relay/relay.h"
#include "cloud/room/room.h"
#include "cloud/wire/wire.h"
#include "relay_standin.h"
#include "support/room_driver.h"
#include "support/room_fake_core.h"
#include "support/room_party.h"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const int kRounds = static_cast<int>(bench::rounds(200, 2));

Json entries(int n, const std::string& prefix) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i)
    list.push_back({{"target", prefix + std::to_string(i)},
                    {"pane_id", "%" + std::to_string(i)},
                    {"needs_you", i % 2 == 0},
                    {"question", {{"prompt", "Run the tests?"}, {"choices", {{{"key", 1}, {"label", "Yes"}}}}}}});
  return list;
}

// The room's round trip as a bare member plays it: seal, send, wait, open.
bool bare_call(cloud::relay::Socket& socket, support::RoomParty& mac, const std::string& room,
               const cloud::seal::PublicKey& host, int n) {
  std::string id = "call" + std::to_string(n);
  auto message = mac.message("call", {{"call_id", id}, {"method", "inbox.list"}, {"params", Json::object()}});
  auto envelope = mac.envelope(message, room, host);
  if (!socket.send({{"envelope", json::encode(envelope)}, {"op", "send"}})) return false;
  auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    auto frame = socket.recv(50ms);
    if (!frame) return false;
    if (!*frame || (**frame).value("op", "") != "deliver") continue;
    auto got = json::decode<cloud::seal::Envelope>((**frame)["envelope"], {});
    if (!got) continue;
    auto plain = cloud::seal::open(*got, mac.keys, host);
    auto read = plain ? cloud::wire::Message::from_json(*plain) : std::unexpected(cloud::wire::WireError{});
    if (read && read->type == "result" && read->str("call_id") == id) return true;
  }
  return false;
}

void CallRoundTrip(benchmark::State& state) {
  auto relay_made = services::relay::Standin::start({.tls = false});
  if (!relay_made) return state.SkipWithError(relay_made.error().c_str());
  auto relay = std::move(*relay_made);
  relay->serve_in_background();

  auto bare = support::RoomParty::make("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "mac");
  auto vault = cloud::store::Vault::fresh();
  auto keys = vault->key_pair();
  cloud::store::Device client_device{.device_id = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                                     .kind = "mac",
                                     .name = "Mac",
                                     .hpke_key = keys->public_b64(),
                                     .token_hash = cloud::seal::sha256_hex("token")};
  auto identity = cloud::store::HostIdentity::fresh();
  identity->devices = {bare.device(), client_device};
  auto core = std::make_shared<support::FakeCore>();
  core->answer("inbox.list", Json{{"entries", entries(10, "w")}});
  auto room = std::move(
      *cloud::room::Room::with_clock(std::move(*identity), relay->url(), core, [] { return cloud::wire::now(); }));
  auto driver = support::RoomDriver::join(room, cloud::relay::Relay(relay->url()));
  if (!driver) return state.SkipWithError(driver.error().c_str());
  std::atomic<bool> done{false};
  std::thread hosting([&] { driver->pump_until([&] { return done.load(); }, 3600s); });

  vault->machine = cloud::store::MachineLink{
      room.identity.room, room.keys.public_b64(), relay->url(), client_device.device_id, "token", 1, 0};
  auto store = std::make_unique<cloud::store::MemoryVault>();
  (void)store->save(*vault);
  cloud::client::Client client(std::move(store), {.control = [] {
                                 return std::expected<cloud::control::Control, cloud::client::CallError>(
                                     std::unexpected(cloud::client::CallError("unreachable", "none here")));
                               }});
  std::thread loop([&] { client.run(); });
  auto member = cloud::relay::Relay(relay->url())
                    .connect(room.identity.room,
                             {{"op", "hello"}, {"who", bare.device_id}, {"token", "token of " + bare.device_id}});
  auto ready_by = Clock::now() + 30s;
  while (!client.known.lock()->host_here && Clock::now() < ready_by) std::this_thread::sleep_for(1ms);

  std::vector<Clock::duration> calls, bares;
  bool ok = member.has_value() && client.known.lock()->host_here;
  const auto host = room.keys.public_key();
  const std::string room_id = room.identity.room;
  for (auto _ : state) {
    for (int i = 0; ok && i < kRounds; ++i) {
      auto start = Clock::now();
      ok = client.call("inbox.list", Json::object()).has_value();
      calls.push_back(Clock::now() - start);
      start = Clock::now();
      ok = ok && bare_call(*member, bare, room_id, host, i);
      bares.push_back(Clock::now() - start);
    }
  }
  client.stop();
  loop.join();
  done = true;
  hosting.join();
  if (!ok) return state.SkipWithError("a call didn't come back");
  bench::report_ms(state, bares);
  state.counters["room_median_ms"] = state.counters["median_ms"];
  state.counters["room_p99_ms"] = state.counters["p99_ms"];
  bench::report_ms(state, calls);
  state.counters["ratio"] = state.counters["median_ms"] / state.counters["room_median_ms"];
}
BENCHMARK(CallRoundTrip)->Iterations(bench::iterations(1))->Unit(benchmark::kMillisecond);

void Merge50IntoInbox(benchmark::State& state) {
  cloud::client::Client client(std::make_unique<cloud::store::MemoryVault>());
  cloud::api::Api api(client);
  {
    auto known = client.known.lock();
    known->inbox = Json{{"entries", entries(50, "c")}};
    for (int i = 0; i < 50; i += 5) known->moved.push_back({{"target", "c" + std::to_string(i)}, {"state", "working"}});
  }
  const Json local{{"entries", entries(10, "w")}, {"waiting", 5}};
  std::vector<Clock::duration> merges, copies;
  for (auto _ : state) {
    for (int i = 0; i < kRounds * 5; ++i) {
      auto start = Clock::now();
      benchmark::DoNotOptimize(api.merge("inbox.list", local));
      merges.push_back(Clock::now() - start);
      start = Clock::now();
      Json copy = local;
      Json cloud = *client.known.lock()->inbox;
      benchmark::DoNotOptimize(copy);
      benchmark::DoNotOptimize(cloud);
      copies.push_back(Clock::now() - start);
    }
  }
  bench::report_ms(state, copies);
  state.counters["copy_median_ms"] = state.counters["median_ms"];
  state.counters["copy_p99_ms"] = state.counters["p99_ms"];
  bench::report_ms(state, merges);
}
BENCHMARK(Merge50IntoInbox)->Iterations(bench::iterations(1))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
