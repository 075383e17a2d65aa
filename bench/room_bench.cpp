// The cloud machine's room, in two benchmarks.
//
// Offer30To8: the room offering 30 new questions to 3 Macs and 5 phones,
// beside plain `cloud::seal::seal` calls of the very messages the offer
// sealed (the phones' push notices among them), to the same recipients
// (aim: at most 1.5 times as long: an offer's cost is its sealing). Each
// round offers to a fresh room, made outside the timing. Counters:
// `offer_median_ms`, `offer_p99_ms`, `seals_median_ms`, `seals_p99_ms`,
// `envelopes` (sealed per offer) and `ratio` (offer over seals at the
// median).
//
// CallRoundTrip: a scripted Mac's sealed call over a relay-standin socket
// to the room, which opens it, asks a fake core and seals the result back,
// until the result's envelope reaches the Mac; beside it, as the baseline,
// the same envelope echoed back unopened by the owner of a second room on
// the same relay (a room of its own: a second owner socket would replace
// the room's). Rounds alternate between the two so both see the same load;
// the Mac seals each call before its timing starts and opens the reply
// after it ends. Counters: `call_median_ms`, `call_p99_ms`,
// `echo_median_ms`, `echo_p99_ms` and `ratio` (call over echo at the
// median; aim at most 2). The relay runs on a thread of this process and
// stops with the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "cloud/wire/wire.h"
#include "cloud/relay/relay.h"
#include "cloud/room/room.h"
#include "cloud/seal/seal.h"
#include "cloud/store/host.h"
#include "relay_standin.h"
#include "support/room_driver.h"
#include "support/room_fake_core.h"
#include "support/room_party.h"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

Json inbox_of(int questions) {
  Json entries = Json::array();
  for (int i = 0; i < questions; ++i) {
    Json q{{"id", "q" + std::to_string(i)},
           {"prompt", "Run the tests?"},
           {"detail", "npm test -- --filter case" + std::to_string(i)},
           {"side_effects", false},
           {"choices",
            {{{"key", 1}, {"label", "Yes"}, {"kind", "answer"}},
             {{"key", 2}, {"label", "No"}, {"kind", "answer"}, {"declines", true}}}}};
    entries.push_back({{"target", "pane-" + std::to_string(i)},
                       {"kind", "claude"},
                       {"project", "shop"},
                       {"title", "Tests"},
                       {"needs_you", true},
                       {"reported", "asking"},
                       {"question", q},
                       {"waited_ms", 10}});
  }
  return {{"entries", entries}, {"overlaps", Json::array()}};
}

struct Parties {
  std::vector<support::RoomParty> all;
  Parties() {
    for (int i = 0; i < 3; ++i) all.push_back(support::RoomParty::make("mac" + std::to_string(i), "mac"));
    for (int i = 0; i < 5; ++i) all.push_back(support::RoomParty::make("phone" + std::to_string(i), "phone"));
  }
};

cloud::room::Room fresh_room(const Parties& parties) {
  auto identity = cloud::store::HostIdentity::fresh();
  for (const auto& p : parties.all) identity->devices.push_back(p.device());
  return std::move(*cloud::room::Room::with_clock(std::move(*identity), "relay.test",
                                                  std::make_shared<support::FakeCore>(), [] { return 1000; }));
}

// What one sealed out carried, to seal again plainly.
struct Carried {
  std::string plaintext;
  cloud::seal::Envelope envelope;
  cloud::seal::PublicKey to;
};

std::vector<Carried> carried(const cloud::room::Room& room, const Parties& parties, const cloud::room::Outs& outs) {
  std::vector<Carried> got;
  for (const auto& out : outs) {
    const auto* send = std::get_if<cloud::room::Send>(&out);
    if (!send) continue;
    std::vector<cloud::seal::Envelope> sealed{send->envelope};
    // A phone's push carries its notice, sealed on its own.
    if (send->push && send->push->contains("notice"))
      if (auto notice = json::decode<cloud::seal::Envelope>(send->push->at("notice"))) sealed.push_back(*notice);
    for (const auto& envelope : sealed)
      for (const auto& p : parties.all) {
        if (envelope.to != p.device_id) continue;
        auto plain = cloud::seal::open(envelope, p.keys, room.keys.public_key());
        if (plain) got.push_back({*plain, envelope, p.keys.public_key()});
      }
  }
  return got;
}

double ms_at(std::vector<Clock::duration> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0
                   : std::chrono::duration<double, std::milli>(v[static_cast<std::size_t>(q * (v.size() - 1))]).count();
}

void Offer30To8(benchmark::State& state) {
  Parties parties;
  const Json inbox = inbox_of(30);
  std::vector<Clock::duration> offers, seals;
  std::size_t envelopes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto room = fresh_room(parties);
    state.ResumeTiming();
    auto start = Clock::now();
    auto outs = room.offer(inbox);
    offers.push_back(Clock::now() - start);
    state.PauseTiming();
    auto again = carried(room, parties, outs);
    envelopes = again.size();
    start = Clock::now();
    for (const auto& c : again) {
      const auto& e = c.envelope;
      benchmark::DoNotOptimize(cloud::seal::seal(c.plaintext, e.room, e.from, e.to, e.ttl_s, c.to, &room.keys));
    }
    seals.push_back(Clock::now() - start);
    state.ResumeTiming();
  }
  state.counters["offer_median_ms"] = ms_at(offers, 0.5);
  state.counters["offer_p99_ms"] = ms_at(offers, 0.99);
  state.counters["seals_median_ms"] = ms_at(seals, 0.5);
  state.counters["seals_p99_ms"] = ms_at(seals, 0.99);
  state.counters["envelopes"] = static_cast<double>(envelopes);
  state.counters["ratio"] = ms_at(offers, 0.5) / ms_at(seals, 0.5);
}
BENCHMARK(Offer30To8)->Iterations(bench::iterations(100))->Unit(benchmark::kMillisecond);

// Stops the benchmark with `what` when `ok` doesn't hold.
void need(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// The first envelope delivered on `socket` within 10 s, and when it came.
std::pair<cloud::seal::Envelope, Clock::time_point> delivered(cloud::relay::Socket& socket) {
  for (auto give_up = Clock::now() + std::chrono::seconds(10); Clock::now() < give_up;) {
    auto frame = socket.recv(std::chrono::milliseconds(100));
    need(frame.has_value(), "the Mac's socket failed");
    if (!*frame || (*frame)->value("op", "") != "deliver") continue;
    const auto at = Clock::now();
    if (auto envelope = json::decode<cloud::seal::Envelope>((*frame)->at("envelope"))) return {*envelope, at};
  }
  throw std::runtime_error("nothing reached the Mac within 10 s");
}

// A call the Mac sealed to the room, and its id.
struct Call {
  cloud::seal::Envelope envelope;
  std::string id;
};

// The relay with two rooms: the room, its driver on a thread of its own,
// and the echo's room, whose owner sends every envelope back to its
// sender. The Mac is a member of both under the same device id.
class CallRoad {
 public:
  CallRoad() {
    auto started = services::relay::Standin::start({.tls = false});
    need(started.has_value(), "the relay stand-in didn't start");
    standin_ = std::move(*started);
    standin_->serve_in_background();
    relay_.emplace(standin_->url());
    core_->answer("host.info", nlohmann::json{{"name", "Di duver"}});

    auto identity = cloud::store::HostIdentity::fresh();
    need(identity.has_value(), "no host identity");
    identity->devices.push_back(mac.device());
    auto made =
        cloud::room::Room::with_clock(std::move(*identity), relay_->host(), core_, [] { return cloud::wire::now(); });
    need(made.has_value(), "no room");
    room_.emplace(std::move(*made));
    room_id_ = room_->identity.room;
    host_ = room_->keys.public_key();
    auto driver = support::RoomDriver::join(*room_, *relay_);
    need(driver.has_value(), "the room didn't join its relay room");
    driver_ = std::thread([this, driver = std::move(*driver)]() mutable {
      driver.pump_until([this] { return stop_.load(); }, std::chrono::hours(1));
    });
    mac_room_ = join(room_id_);

    auto echo = cloud::store::HostIdentity::fresh();
    need(echo.has_value(), "no identity for the echo's room");
    need(relay_->open_room(echo->room, cloud::seal::sha256_hex(echo->owner_secret), false).has_value(),
         "the echo's room didn't open");
    auto owner = relay_->connect(echo->room, {{"op", "hello"}, {"who", "mac"}, {"secret", echo->owner_secret}});
    need(owner.has_value(), "the echo's owner didn't join");
    need(owner
             ->send({{"op", "add_device"},
                     {"device_id", mac.device_id},
                     {"token_hash", mac.device().token_hash},
                     {"push_token", nullptr},
                     {"kind", "mac"}})
             .has_value(),
         "the echo's owner couldn't add the Mac");
    // The Mac may join only once the relay added it.
    for (bool added = false; !added;) {
      auto frame = owner->recv(std::chrono::seconds(10));
      need(frame && *frame, "the relay didn't add the Mac to the echo's room");
      added = (*frame)->value("op", "") == "added";
    }
    echo_ = std::thread([this, owner = std::move(*owner)]() mutable { echo_back(owner); });
    mac_echo_ = join(echo->room);
  }

  ~CallRoad() {
    stop_ = true;
    if (driver_.joinable()) driver_.join();
    if (echo_.joinable()) echo_.join();
  }

  // The Mac's next call, sealed to the room.
  Call next_call() {
    const std::string id = "c" + std::to_string(mac.seq + 1);
    auto message = mac.message("call", {{"call_id", id}, {"method", "host.info"}});
    return {mac.envelope(message, room_id_, host_), id};
  }

  // Sends the call to the room: the time until its result's envelope came.
  Clock::duration call(const Call& call) {
    const auto start = Clock::now();
    need(mac_room_->send_envelope(::json::encode(call.envelope)).has_value(), "the Mac's call didn't go");
    for (;;) {
      auto [envelope, at] = delivered(*mac_room_);
      auto reply = mac.open(cloud::room::Send{envelope, std::nullopt}, host_);
      if (!reply || reply->type != "result") continue;
      need(reply->body.value("call_id", "") == call.id && reply->body.value("ok", false),
           "the room's reply wasn't the call's result: " + reply->body.dump());
      return at - start;
    }
  }

  // Sends the call's envelope into the echo's room: the time until it came back.
  Clock::duration echo(const Call& call) {
    const auto start = Clock::now();
    need(mac_echo_->send_envelope(::json::encode(call.envelope)).has_value(), "the Mac's echo didn't go");
    auto [envelope, at] = delivered(*mac_echo_);
    need(envelope.id == call.envelope.id, "the echo brought another envelope back");
    return at - start;
  }

 private:
  // The Mac's socket in `room`, tried again while the relay may still be
  // adding the Mac (the owner's add and this join are separate connections).
  std::optional<cloud::relay::Socket> join(const std::string& room) {
    const nlohmann::json hello{{"op", "hello"}, {"who", mac.device_id}, {"token", "token of " + mac.device_id}};
    for (auto give_up = Clock::now() + std::chrono::seconds(10);;) {
      auto socket = relay_->connect(room, hello);
      if (socket) return std::move(*socket);
      need(Clock::now() < give_up, "the Mac didn't join: " + socket.error());
    }
  }

  void echo_back(cloud::relay::Socket& owner) {
    while (!stop_) {
      auto frame = owner.recv(std::chrono::milliseconds(50));
      if (!frame) return;
      if (!*frame || (*frame)->value("op", "") != "deliver") continue;
      nlohmann::json envelope = (*frame)->at("envelope");
      envelope["to"] = std::exchange(envelope["from"], "mac");
      if (!owner.send_envelope(envelope)) return;
    }
  }

  support::RoomParty mac = support::RoomParty::make("0123456789abcdef0123456789abcdef", "mac");
  std::unique_ptr<services::relay::Standin> standin_;
  std::optional<cloud::relay::Relay> relay_;
  std::shared_ptr<support::FakeCore> core_ = std::make_shared<support::FakeCore>();
  // Used by the driver's thread once it runs; the Mac keeps its own copies.
  std::optional<cloud::room::Room> room_;
  std::string room_id_;
  cloud::seal::PublicKey host_{};
  std::optional<cloud::relay::Socket> mac_room_, mac_echo_;
  std::atomic<bool> stop_ = false;
  std::thread driver_, echo_;
};

void CallRoundTrip(benchmark::State& state) {
  CallRoad road;
  std::vector<Clock::duration> calls, echoes;
  for (auto _ : state) {
    const auto call = road.next_call();
    calls.push_back(road.call(call));
    echoes.push_back(road.echo(call));
  }
  state.counters["call_median_ms"] = ms_at(calls, 0.5);
  state.counters["call_p99_ms"] = ms_at(calls, 0.99);
  state.counters["echo_median_ms"] = ms_at(echoes, 0.5);
  state.counters["echo_p99_ms"] = ms_at(echoes, 0.99);
  state.counters["ratio"] = ms_at(calls, 0.5) / ms_at(echoes, 0.5);
}
BENCHMARK(CallRoundTrip)->Iterations(bench::iterations(300))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
