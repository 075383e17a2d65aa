// A six-choice question offer through the app side's relay road (write,
// seal in auth mode, open, read) beside the service's road on the same
// message bytes (cloud::wire and cloud::seal), interleaved in one run (aim:
// the app side within 1.5 times the service's median). Counters: median_us
// and p99_us of one round trip on each side, and the ratio of the medians.
// Nothing is started or written.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cloud/seal/seal.h"
#include "cloud/wire/wire.h"
#include "vornshared/relay/sealing.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kRounds = static_cast<int>(bench::rounds(4000, 2));

// Uses fixed values throughout, so every run seals the same message. The offer expires 900 s after
// it was asked.
VornShared::RelayMessage sixChoiceOffer() {
  VornShared::QuestionOffer offer;
  offer.questionId = "5f0c3e0a9d2b4c7e8a1f6b3d2c9e0a71";
  offer.agent = {"agent-7", "Codex", "codex", "demo", "Add a dark mode"};
  offer.prompt = "Codex wants to run a command in /Users/ada/demo. Allow it?";
  offer.detail = "It changes the build settings of the project.";
  offer.command = "npm install --save-dev tailwindcss postcss autoprefixer";
  offer.risk = VornShared::Risk{VornShared::Risk::Level::check, "installs packages", VornShared::Risk::Source::rules};
  const char* labels[] = {"Yes", "Yes, and don't ask again", "Yes, this session", "No, tell it why", "Only the first",
                          "No"};
  // Keys count from 1 and labels from 0, so key 4 takes labels[3], "No, tell it why", the one
  // choice that takes text. Key 6, "No", is the one that declines. A seventh key would read past
  // the array.
  for (int key = 1; key <= 6; ++key)
    offer.choices.push_back(
        {key, labels[key - 1],
         key == 6 ? VornShared::QuestionOffer::Option::Kind::decline : VornShared::QuestionOffer::Option::Kind::answer,
         std::nullopt, key == 4 ? std::optional(VornShared::QuestionOffer::Option::Takes::text) : std::nullopt});
  offer.sideEffects = true;
  offer.phone = VornShared::QuestionOffer::Phone::faceId;
  offer.askedAt = 1700000000;
  offer.expiresAt = 1700000900;
  return {41, 1700000000, offer};
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Needs at least one sample, which the rounds below provide. With 4,000 it returns v[2000], the
// upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_QuestionOfferRoundTrip(benchmark::State& state) {
  const auto message = sixChoiceOffer();
  // Both sides use these same two key pairs, made before the clock starts, so key generation is in
  // neither time.
  const auto mac = *cloud::seal::KeyPair::generate();
  const auto phone = *cloud::seal::KeyPair::generate();
  const std::string room = "0123456789abcdef0123456789abcdef";
  const std::string id = "1ffe8ee20a50cabeaaa331c9544de493";
  // The service's message is parsed from the app's own JSON, so both sides carry the same content.
  const auto wire = *cloud::wire::Message::from_json(message.json());
  std::vector<double> app, service;
  for (auto _ : state) {
    // Clearing here makes the counters describe the last iteration alone, should more than one be
    // run.
    app.clear();
    service.clear();
    for (int i = 0; i < kRounds; ++i) {
      auto start = Clock::now();
      // The Mac's private key goes into the seal and its public key into the open, which ties the
      // message to its sender. The service's side below passes the same keys, so both do
      // authenticated work.
      auto envelope =
          VornShared::Sealing::seal(message, room, "mac", "d1", 600, id, phone.public_key(), &mac.private_key());
      auto opened = VornShared::Sealing::open(*envelope, phone.private_key(), &mac.public_key());
      benchmark::DoNotOptimize(opened);
      app.push_back(micros(Clock::now() - start));

      // The service needs three calls for what the app does in two: its open gives back plain
      // bytes, and from_json reads them into a message. Dropping that last call would leave the
      // reading out of the service's time only.
      start = Clock::now();
      auto sealed = cloud::wire::seal_message(wire, room, "mac", "d1", 600, phone.public_key(), &mac);
      auto plain = cloud::seal::open(*sealed, phone, mac.public_key());
      auto back = cloud::wire::Message::from_json(*plain);
      benchmark::DoNotOptimize(back);
      service.push_back(micros(Clock::now() - start));
    }
  }
  state.counters["app_median_us"] = median(app);
  state.counters["app_p99_us"] = bench::p99(app);
  state.counters["service_median_us"] = median(service);
  state.counters["service_p99_us"] = bench::p99(service);
  // Lower is better for the app: 150 us over 100 us gives 1.5, the edge of the aim.
  state.counters["app_over_service"] = median(app) / median(service);
}

}  // namespace

BENCHMARK(BM_QuestionOfferRoundTrip)->Iterations(bench::iterations(1))->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
