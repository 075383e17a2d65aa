// The cloud machine's room offering 30 new questions to 3 Macs and 5
// phones, beside plain `cloud::seal::seal` calls of the very messages the
// offer sealed (the phones' push notices among them), to the same recipients (aim: at most 1.5 times as long:
// an offer's cost is its sealing). Each round offers to a fresh room, made
// outside the timing. Counters: `offer_median_ms`, `offer_p99_ms`,
// `seals_median_ms`, `seals_p99_ms`, `envelopes` (sealed per offer) and `ratio`
// (offer over seals at the median).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json/decode.h"
#include "cloud/room/room.h"
#include "cloud/seal/seal.h"
#include "cloud/store/host.h"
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
           {"choices", {{{"key", 1}, {"label", "Yes"}, {"kind", "answer"}},
                        {{"key", 2}, {"label", "No"}, {"kind", "answer"}, {"declines", true}}}}};
    entries.push_back({{"target", "pane-" + std::to_string(i)}, {"kind", "claude"}, {"project", "shop"},
                       {"title", "Tests"}, {"needs_you", true}, {"reported", "asking"}, {"question", q},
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
  auto ms = [](std::vector<Clock::duration> v, double q) {
    std::sort(v.begin(), v.end());
    return std::chrono::duration<double, std::milli>(v[static_cast<std::size_t>(q * (v.size() - 1))]).count();
  };
  state.counters["offer_median_ms"] = ms(offers, 0.5);
  state.counters["offer_p99_ms"] = ms(offers, 0.99);
  state.counters["seals_median_ms"] = ms(seals, 0.5);
  state.counters["seals_p99_ms"] = ms(seals, 0.99);
  state.counters["envelopes"] = static_cast<double>(envelopes);
  state.counters["ratio"] = ms(offers, 0.5) / ms(seals, 0.5);
}
BENCHMARK(Offer30To8)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
