// The phone's relay road: 1,000 envelopes sent by the owner and delivered
// to a device through the relay stand-in (in process, plain HTTP on
// loopback) by the app's RelayLink, beside the service's relay client
// (cloud::relay) doing the same in a room of its own, in alternating
// batches of one run (aim: the app at least half the service's speed,
// service_over_app_median >= 0.5). Counters: median_us and p99_us of one
// envelope's send-to-delivery on each side. And PhoneSession::openNotice
// from a cold store (a fresh keychain store over a saved pairing on disk,
// each call), median and p99 against its 5 ms budget. Everything it
// starts ends with the run and its folder is removed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../VornShared/tests/relay_corpus.h"
#include "bench_support.h"
#include "cloud/relay/relay.h"
#include "relay_standin.h"
#include "vornshared/phone/phone.h"
#include "vornshared/relay/pairing_invite.h"
#include "vornshared/relay/relay_link.h"
#include "vornshared/relay/sealing.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// The smoke run sends one batch of two.
const int kEnvelopes = static_cast<int>(bench::rounds(1000, 2));
// With the count above, a full run times 4 x 1,000 = 4,000 envelopes on each side and a smoke run
// 1 x 2 = 2.
const int kBatches = static_cast<int>(bench::rounds(4, 1));
const std::string kAppRoom = "0123456789abcdef0123456789abcdef";
const std::string kServiceRoom = "fedcba9876543210fedcba9876543210";
const std::string kSecret = "owner-secret";
const std::string kToken = "device-token";

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Takes a copy, so the sort leaves the caller's samples in the order they were measured. An even
// count gives the upper of the two middle values: for 1, 2, 3, 4 it is v[2] = 3. No samples give
// 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The sealed part is two fixed strings and this benchmark never calls Sealing, so the times hold
// the relay road and no encryption. The index becomes the envelope's id.
VornShared::Envelope envelope(const std::string& room, int i) {
  return {1, room, "mac", "d1", std::to_string(i), 600, {"ZW5j", "Y3Q="}};
}

// Returns nothing, so a benchmark can record the error and leave in one statement, `return
// fail(...)`.
void fail(benchmark::State& state, const std::string& why) { state.SkipWithError(why.c_str()); }

void BM_EnvelopesThroughTheRelay(benchmark::State& state) {
  auto standin = services::relay::Standin::start({.tls = false});
  if (!standin) return fail(state, standin.error());
  (*standin)->serve_in_background();
  const std::string base = (*standin)->url();

  // The order matters and || keeps it, stopping at the first step that fails: the room is opened,
  // the owner connects, the device's token hash is added, and only then does the phone connect
  // with the token itself.
  VornShared::RelayLink mac(base, kAppRoom), phone(base, kAppRoom);
  if (!mac.open(kSecret) || !mac.connect("mac", kSecret) ||
      !mac.addDevice("d1", VornShared::RelayHash::of(kToken), std::nullopt) || !phone.connect("d1", kToken))
    return fail(state, "the app's room didn't open");

  cloud::relay::Relay relay(base);
  if (!relay.open_room(kServiceRoom, VornShared::RelayHash::of(kSecret), false))
    return fail(state, "the service's room didn't open");
  auto owner = relay.connect(kServiceRoom, {{"op", "hello"}, {"who", "mac"}, {"secret", kSecret}});
  if (!owner ||
      !owner->send({{"op", "add_device"}, {"device_id", "d1"}, {"token_hash", VornShared::RelayHash::of(kToken)}}))
    return fail(state, "the service's owner didn't connect");
  // The room has to know the device's token before the device says hello with it. The owner
  // therefore reads in slices of 100 ms, dropping other frames, until "added" comes or 10 s have
  // passed.
  for (auto until = Clock::now() + 10s; Clock::now() < until;) {
    auto frame = owner->recv(100ms);
    if (frame && *frame && (**frame)["op"] == "added") break;
  }
  auto device = relay.connect(kServiceRoom, {{"op", "hello"}, {"who", "d1"}, {"token", kToken}});
  if (!device) return fail(state, "the service's device didn't connect");

  std::vector<double> app, service;
  for (auto _ : state) {
    for (int batch = 0; batch < kBatches; ++batch) {
      // One envelope is under way at a time: the next is sent after the last was delivered. The
      // samples are thus latencies, not throughput under a queue.
      for (int i = 0; i < kEnvelopes; ++i) {
        auto start = Clock::now();
        if (!mac.send(envelope(kAppRoom, i))) return fail(state, "the app's send failed");
        // Events other than a delivery are passed over, their handling counted in the envelope's
        // time. The 10 s limit is for each wait, not for the whole loop.
        for (;;) {
          auto event = phone.events().next(10s);
          if (!event) return fail(state, "the app's envelope didn't arrive");
          if (std::holds_alternative<VornShared::RelayEvent::deliver>(event->value)) break;
        }
        app.push_back(micros(Clock::now() - start));
      }
      for (int i = 0; i < kEnvelopes; ++i) {
        auto start = Clock::now();
        // Writing the envelope as JSON text and parsing it back lies inside the timed span on this
        // side.
        if (!owner->send_envelope(Json::parse(envelopeJson(envelope(kServiceRoom, i)))))
          return fail(state, "the service's send failed");
        for (;;) {
          auto frame = device->recv(10s);
          // Two layers are checked before the frame is read: the result itself and the optional
          // frame within it.
          if (!frame || !*frame) return fail(state, "the service's envelope didn't arrive");
          if ((**frame)["op"] == "deliver") break;
        }
        service.push_back(micros(Clock::now() - start));
      }
    }
  }
  owner->close();
  device->close();
  state.counters["app_median_us"] = median(app);
  state.counters["app_p99_us"] = bench::p99(app);
  state.counters["service_median_us"] = median(service);
  state.counters["service_p99_us"] = bench::p99(service);
  // Above 1 the app is the quicker: 300 us for the service over 200 us for the app gives 1.5,
  // while 0.5 means the app takes twice as long.
  state.counters["service_over_app_median"] = median(service) / median(app);
}

void BM_OpenNoticeFromAColdStore(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
  // mkdtemp writes the folder's final name over the X's in place, so it needs the string's own
  // writable buffer.
  std::filesystem::path folder = mkdtemp(pattern.data());
  env::Fixed environment{{"XDG_DATA_HOME", folder.string()}};
  VornShared::KeychainStore store = VornShared::KeychainStore::forTests(environment);
  hpke::Key macPrivate = hpke::derive_private("bench mac"), phonePrivate = hpke::derive_private("bench phone");
  // The pairing holds the Mac's public key and the phone's private key. The notice below is sealed
  // with the other halves, the phone's public key and the Mac's private one, so what the store
  // holds is enough to open it.
  VornShared::PhoneSession::State pairing{
      kAppRoom, *hpke::public_of(macPrivate), "Work Mac", "d1", kToken, "https://relay.example", phonePrivate, 1, 7};
  VornShared::PushNotice notice =
      VornShared::PushNotice::make("q1", "Codex", std::string_view("demo"), VornShared::QuestionOffer::Kind::dialog,
                                   "Run the tests?", std::string_view("npm test"), 1);
  auto sealed =
      VornShared::Sealing::seal({8, 1700000000, notice}, kAppRoom, "mac", "d1", 86400,
                                "4c16e6406f39554041fa4141f3659425", *hpke::public_of(phonePrivate), &macPrivate);
  if (!pairing.save(store) || !sealed) return fail(state, "the pairing wasn't saved");
  // The envelope's fields stay at the top level of the push payload, with "aps" beside them as
  // Apple's push format has it. It is built once, outside the timed loop.
  Json payload = Json::parse(envelopeJson(*sealed));
  payload["aps"] = {{"alert", {{"title", "Codex"}}}, {"mutable-content", 1}};

  std::vector<Clock::duration> times;
  for (auto _ : state) {
    auto start = Clock::now();
    // Making the store is part of the timed span, and a new object each time means nothing held in
    // an earlier one can shorten the read.
    VornShared::KeychainStore cold(store.service(), environment);
    auto opened = VornShared::PhoneSession::openNotice(payload, cold);
    times.push_back(Clock::now() - start);
    if (!opened) return fail(state, "the notice didn't open");
    benchmark::DoNotOptimize(opened);
  }
  bench::report_ms(state, times);
  // The budget is only reported beside the times; going over it doesn't fail the run.
  state.counters["budget_ms"] = 5;
  store.removeAll();
  std::filesystem::remove_all(folder);
}

}  // namespace

// The function repeats its own batches, so one iteration is asked for here; below, every iteration
// is one sample and 500 are asked for.
BENCHMARK(BM_EnvelopesThroughTheRelay)->Iterations(bench::iterations(1))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenNoticeFromAColdStore)->Iterations(bench::iterations(500))->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
