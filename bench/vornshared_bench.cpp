// How fast the app side reads the inbox it polls, whole and against the
// poll before, and how long one service call takes on a kept connection. And the phone views: the brand mark
// built, laid out and written as SVG (baseline 1 ms), and 500 texts laid
// out with FreeType's advances (baseline three times the same layout with
// fixed advances, measured in the same run); a list of 30 run rows built,
// laid out with FreeType's advances and written as SVG (aim 5 ms), beside
// 30 plain texts through the same road; each with median and p99. And the
// Mac room's send of one 4 KiB message to 3 phones over the relay stand-in
// (aim: at most 1.3 times one durable replace and the seals, ratio), each
// beside its baseline measured just before it: a durable replace of the
// room's state and 3 bare seals of the same message (the send seals while
// the save that numbers the three messages waits on the disk, then hands
// them to the relay); and that save alone beside a bare durable replace of
// its bytes and the disk's fsync.
// And the question card of 8 options built (aim 1 ms) and drawn (aim
// 5 ms), beside run rows of as many nodes. And the phone's answer waited
// for: `PhoneSession::answerAndWait` from the phone through the relay
// stand-in to the Mac room, its core stand-in and back (aim 20 ms), beside
// one envelope's echo through the stand-in between two members of a room.
#include "../VornShared/tests/mac_room_peer.h"
#include "../VornShared/tests/room_entries.h"
#include "../VornShared/tests/scripted_server.h"
#include "bench_support.h"
#include "relay_standin.h"

#include "vornshared/client/core_client.h"
#include "vornshared/illustrations/illustrations.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/models/setup.h"
#include "vornshared/phone/phone.h"
#include "vornshared/phonekit/phonekit.h"
#include "vornshared/relay/relay_random.h"
#include "vornshared/relay/sealing.h"
#include "vornshared/room/mac_room.h"
#include "vornshared/runtime/random.h"
#include "vornshared/views/views.h"

#include "common/atomic_file.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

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

// The poll's next reply line, which differs from the one before in its id
// and every wait: read against the one before, the waits put into a copy
// of its decoding, as the app's kept call does (baseline: the line above).
void BM_InboxList50AgainstTheOneBefore(benchmark::State& state) {
  Json reply = Json::parse(inboxReply(50));
  const auto before = TimedReply(Json{{"id", "1"}, {"result", reply}}.dump(), inboxTimedPlaces);
  const auto decoded = decode<InboxList>(reply).value();
  for (auto& entry : reply["entries"]) entry["waited_ms"] = entry["waited_ms"].get<int>() + 1000;
  const std::string now = Json{{"id", "2"}, {"result", reply}}.dump();
  for (auto _ : state) {
    auto numbers = before.numbersIn(now, "2");
    if (!numbers || numbers->size() != 50) state.SkipWithError("didn't read as the one before");
    InboxList list = decoded;
    for (const auto& number : *numbers) putInTimed(list, number);
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * now.size()));
}
BENCHMARK(BM_InboxList50AgainstTheOneBefore);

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

// Times each run of `body`: median and p99 in µs, beside `baselineUs` when given.
template <class Body>
void timedUs(benchmark::State& state, std::optional<double> baselineUs, Body body) {
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    body();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = bench::p99(us);
  if (baselineUs) state.counters["baseline_us"] = *baselineUs;
}

void BM_BrandMarkToSvg(benchmark::State& state) {
  views::FixedMetrics metrics;
  timedUs(state, 1000, [&] {
    views::Node face = VornFace(true, 88);
    views::Laid laid = views::layout(face, {}, metrics, {88, 88});
    std::string svg = views::svg(views::displayList(laid), {88, 88}, std::nullopt);
    benchmark::DoNotOptimize(svg);
  });
}
BENCHMARK(BM_BrandMarkToSvg)->Unit(benchmark::kMicrosecond);

// 500 rows of text, wrapping at the phone's width.
views::Node fiveHundredTexts() {
  std::vector<views::Node> rows;
  for (int i = 0; i < 500; ++i)
    rows.push_back(phoneFont(
        views::text("Agent " + std::to_string(i) + " asks whether it may run the tests and push the branch to origin"),
        i % 3 ? PhoneType::body : PhoneType::footnote));
  return views::vstack(std::move(rows), 8, views::HAlign::leading);
}

double medianLayoutUs(const views::Node& root, const views::TextMetrics& metrics, int runs) {
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(views::layout(root, {}, metrics, {390, std::nullopt}));
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

void BM_Layout500TextsFixed(benchmark::State& state) {
  views::Node root = fiveHundredTexts();
  views::FixedMetrics metrics;
  timedUs(state, std::nullopt, [&] {
    benchmark::DoNotOptimize(views::layout(root, {}, metrics, {390, std::nullopt}));
  });
}
BENCHMARK(BM_Layout500TextsFixed)->Unit(benchmark::kMicrosecond);

void BM_Layout500TextsFreeType(benchmark::State& state) {
  auto freeType = views::FreeTypeMetrics::open();
  if (!freeType) return state.SkipWithError("no DejaVu fonts");
  views::Node root = fiveHundredTexts();
  double fixedUs = medianLayoutUs(root, views::FixedMetrics(), static_cast<int>(bench::rounds(31, 1)));
  timedUs(state, 3 * fixedUs, [&] {
    benchmark::DoNotOptimize(views::layout(root, {}, *freeType, {390, std::nullopt}));
  });
  state.counters["fixed_median_us"] = fixedUs;
}
BENCHMARK(BM_Layout500TextsFreeType)->Unit(benchmark::kMicrosecond);

// Built, laid out with FreeType's advances at the phone's width, and written as SVG.
template <class Build>
void drawn(const Build& build, const views::TextMetrics& metrics, const views::Environment& env = {}) {
  views::Node root = build();
  views::Laid laid = views::layout(root, env, metrics, {390, std::nullopt});
  std::string svg = views::svg(views::displayList(laid), laid.frame.size(), std::nullopt);
  benchmark::DoNotOptimize(svg);
}

views::Node thirtyRunRows() {
  static const char* const kinds[] = {"claude", "codex", "vibe", "opencode", "grok"};
  std::vector<views::Node> rows;
  for (int i = 0; i < 30; ++i) {
    if (i > 0) rows.push_back(SurfaceDivider{}.body());
    auto mark = i % 3 == 0   ? StatusMark::State::working()
                : i % 3 == 1 ? StatusMark::State::working(0.4)
                             : StatusMark::State::needsYou();
    std::optional<CloudMark> cloud;
    if (i % 4 == 0) cloud = CloudMark{"api", CloudMark::Size::row, false};
    rows.push_back(RunRow{"Agent " + std::to_string(i), "Running the tests of the parser", PhoneColour::secondary,
                          i % 2 == 0, mark, true, kinds[i % 5], cloud, RowFigure{"3:05", PhoneColour::muted}.body()}
                       .body());
  }
  return PhoneSurface{std::move(rows)}.body();
}

views::Node thirtyTexts() {
  std::vector<views::Node> rows;
  for (int i = 0; i < 30; ++i)
    rows.push_back(views::text("Agent " + std::to_string(i) + " Running the tests of the parser"));
  return views::vstack(std::move(rows), 0, views::HAlign::leading);
}

void BM_ThirtyTexts(benchmark::State& state) {
  auto freeType = views::FreeTypeMetrics::open();
  if (!freeType) return state.SkipWithError("no DejaVu fonts");
  timedUs(state, std::nullopt, [&] { drawn(thirtyTexts, *freeType); });
}
BENCHMARK(BM_ThirtyTexts)->Unit(benchmark::kMicrosecond);

void BM_ThirtyRunRows(benchmark::State& state) {
  auto freeType = views::FreeTypeMetrics::open();
  if (!freeType) return state.SkipWithError("no DejaVu fonts");
  timedUs(state, 5000, [&] { drawn(thirtyRunRows, *freeType); });
}
BENCHMARK(BM_ThirtyRunRows)->Unit(benchmark::kMicrosecond);

// One tick of the notification stack: built, laid out and turned into its
// display list with five cards, the wall clock just past a change of front
// card so the cards are moving; beside the same with motion still.
void stackTick(benchmark::State& state, bool moving) {
  auto freeType = views::FreeTypeMetrics::open();
  if (!freeType) return state.SkipWithError("no DejaVu fonts");
  std::vector<NotificationStack::Item> items;
  for (const char* line : {"Claude Code needs you", "Codex finished the tests", "A run failed on the cloud machine",
                           "OpenCode asks about a change", "Vibe is waiting"})
    items.push_back({line, "checkmark", PhoneColour::done});
  views::Environment env;
  env.motionStill = !moving;
  env.startedAt = 978307200;  // the stack's reference date
  env.seconds = 3.2 * 7 + 0.1;
  timedUs(state, 2000, [&] {
    views::Node root = NotificationStack{items}.body();
    views::Laid laid = views::layout(root, env, *freeType, {390, std::nullopt});
    benchmark::DoNotOptimize(views::displayList(laid));
  });
}
void BM_NotificationStackTick(benchmark::State& state) { stackTick(state, true); }
BENCHMARK(BM_NotificationStackTick)->Unit(benchmark::kMicrosecond);
void BM_NotificationStackStillFrame(benchmark::State& state) { stackTick(state, false); }
BENCHMARK(BM_NotificationStackStillFrame)->Unit(benchmark::kMicrosecond);

// The question card of 8 options: built alone (aim 1 ms), and built, laid
// out with FreeType's advances and written as SVG (aim 5 ms), beside a
// list of run rows with at least as many placed nodes through the same road.
QuestionOffer eightOptions() {
  using O = QuestionOffer::Option;
  QuestionOffer offer;
  offer.questionId = "q1";
  offer.agent = {"pane-1", "Claude Code", "claude", "shop", "Fix the cart"};
  offer.prompt = "Which of these should run before the push?";
  offer.command = "npm test -- --watch=false\nnpm run lint";
  offer.risk = Risk{Risk::Level::check, "Runs the project's own scripts.", Risk::Source::rules};
  offer.explain =
      Explanation{{"Runs the tests.", "They write coverage."}, {"Lance les tests.", std::nullopt}, Risk::Source::model};
  for (int key = 1; key <= 6; ++key)
    offer.choices.push_back({key, "Choice number " + std::to_string(key), O::Kind::answer, "A note", std::nullopt});
  offer.choices.push_back({7, "Something else", O::Kind::onMac, std::nullopt, O::Takes::text});
  offer.choices.push_back({8, "Chat about this", O::Kind::onMac, std::nullopt, std::nullopt});
  offer.sideEffects = true;
  offer.phone = QuestionOffer::Phone::faceId;
  return offer;
}

QuestionCardView eightOptionCard() {
  return QuestionCardView(
      eightOptions(), std::nullopt, std::nullopt, std::nullopt, true, true, {}, {}, [](const QuestionOffer::Option&) {},
      [](const PhonePick&) {});
}

std::size_t placedNodes(const views::Laid& laid) {
  std::size_t n = 1;
  for (const auto& child : laid.children) n += placedNodes(child);
  for (const auto& layer : laid.layers)
    if (layer.node) n += placedNodes(layer);
  return n;
}

views::Environment phoneEnvironment() {
  views::Environment env;
  env.phoneStyled = true;
  env.motionStill = true;
  return env;
}

std::size_t cardNodes(const views::TextMetrics& metrics) {
  views::Node root = eightOptionCard().body();
  return placedNodes(views::layout(root, phoneEnvironment(), metrics, {390, std::nullopt}));
}

// Run rows on a surface, as many as it takes to place at least `nodes`.
views::Node runRowsOf(std::size_t nodes, const views::TextMetrics& metrics) {
  std::vector<views::Node> rows;
  for (;;) {
    if (!rows.empty()) rows.push_back(SurfaceDivider{}.body());
    rows.push_back(RunRow{"Agent " + std::to_string(rows.size()), "Running the tests of the parser",
                          PhoneColour::secondary, false, StatusMark::State::working(0.4), true, "codex", std::nullopt,
                          RowFigure{"3:05", PhoneColour::muted}.body()}
                       .body());
    views::Node list = PhoneSurface{rows}.body();
    if (placedNodes(views::layout(list, phoneEnvironment(), metrics, {390, std::nullopt})) >= nodes) return list;
  }
}

void BM_QuestionCardBuild8(benchmark::State& state) {
  QuestionCardView card = eightOptionCard();
  timedUs(state, 1000, [&] { benchmark::DoNotOptimize(card.body()); });
}
BENCHMARK(BM_QuestionCardBuild8)->Unit(benchmark::kMicrosecond);

void BM_QuestionCardDraw8(benchmark::State& state) {
  auto freeType = views::FreeTypeMetrics::open();
  if (!freeType) return state.SkipWithError("no DejaVu fonts");
  QuestionCardView card = eightOptionCard();
  views::Environment env = phoneEnvironment();
  timedUs(state, 5000, [&] { drawn([&] { return card.body(); }, *freeType, env); });
  state.counters["nodes"] = static_cast<double>(cardNodes(*freeType));
}
BENCHMARK(BM_QuestionCardDraw8)->Unit(benchmark::kMicrosecond);

void BM_RunRowsOfTheCardsNodes(benchmark::State& state) {
  auto freeType = views::FreeTypeMetrics::open();
  if (!freeType) return state.SkipWithError("no DejaVu fonts");
  std::size_t nodes = cardNodes(*freeType);
  views::Node list = runRowsOf(nodes, *freeType);
  views::Environment env = phoneEnvironment();
  timedUs(state, std::nullopt, [&] { drawn([&] { return list; }, *freeType, env); });
  state.counters["nodes"] = static_cast<double>(placedNodes(views::layout(list, env, *freeType, {390, std::nullopt})));
}
BENCHMARK(BM_RunRowsOfTheCardsNodes)->Unit(benchmark::kMicrosecond);

class Unanswered final : public PhoneAnswering {
 public:
  Result<void> answerFromPhone(std::string_view, std::string_view, std::int64_t) override { return {}; }
  Result<void> decideFromPhone(std::uint64_t, bool, std::string_view) override { return {}; }
};

hpke::Key randomKey() {
  hpke::Key key{};
  auto bytes = randomBytes(key.size());
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// A new room with three phones paired; their keys are good, their private halves thrown away.
MacRoomState withThreePhones() {
  auto saved = MacRoomState::fresh();
  for (int i = 0; i < 3; ++i)
    saved.devices.push_back({RelayRandom::hex(16), "iPhone " + std::to_string(i), *hpke::public_of(randomKey()),
                             std::string(65, '\x04'), std::string(64, 'a'), std::nullopt, 0, RelayClock::now(),
                             RelayClock::now()});
  return saved;
}

// Runs `body` with the relay stand-in on loopback and a data folder of its own, removed afterwards.
template <class Body>
void withRelay(benchmark::State& state, Body body) {
  auto standin = services::relay::Standin::start({.tls = false});
  if (!standin) return state.SkipWithError("no relay stand-in");
  (*standin)->serve_in_background();
  std::string folder = (std::filesystem::temp_directory_path() / "vornshared-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return state.SkipWithError("no temporary folder");
  {
    env::Fixed env{{"XDG_DATA_HOME", folder}};
    body((*standin)->url(), env);
  }
  std::filesystem::remove_all(folder);
}

// The saved room's phones added at the relay, as their pairing adds them,
// so that the relay takes the room's messages for them; away, they are
// kept for them and the relay answers each with "queued".
bool addedAtRelay(const std::string& relay, const MacRoomState& saved) {
  RelayLink owner(relay, saved.room);
  if (!owner.open(saved.ownerSecret) || !owner.connect("mac", saved.ownerSecret)) return false;
  for (const auto& device : saved.devices)
    if (!owner.addDevice(device.id, device.tokenHash, device.pushToken)) return false;
  for (std::size_t added = 0; added < saved.devices.size();) {
    auto event = owner.events().next(std::chrono::seconds(10));
    if (!event) return false;
    if (std::holds_alternative<RelayEvent::added>(event->value)) ++added;
  }
  owner.close();
  return true;
}

void BM_RoomSendToThreePhones(benchmark::State& state) {
  withRelay(state, [&](const std::string& relay, const env::Env& env) {
    KeychainStore store = KeychainStore::forTests(env);
    auto saved = withThreePhones();
    if (!saved.save(store)) return state.SkipWithError("can't save the room");
    if (!addedAtRelay(relay, saved)) return state.SkipWithError("the relay didn't add the phones");
    Unanswered core;
    auto room = MacRoom::make(store, relay, "Mac", core, RelayClock::now, [](const PairingAsk&) { return false; });
    if (!room || !(*room)->start()) return state.SkipWithError("the room didn't open");
    auto devices = (*room)->devices();
    RelayMessage::Body body = HostRemoved{bench::content(4096, 7)};
    const std::string bytes = saved.json();
    const auto replaced = *env.data_home() / "replaced";

    // Each send beside its baseline, just before it on the same disk: one
    // durable replace of the room's state and the three bare seals.
    std::vector<double> sends, baseline, bare;
    const auto since = [](std::chrono::steady_clock::time_point start) {
      return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      if (!atomic_file::write(replaced, bytes)) return state.SkipWithError("the replace failed");
      const auto sealing = std::chrono::steady_clock::now();
      for (const auto& device : devices)
        benchmark::DoNotOptimize(Sealing::seal({saved.seq + 1, RelayClock::now(), body}, saved.room, "mac", device.id,
                                               MacRoom::answerWindow, RelayRandom::hex(16), device.hpkeKey,
                                               &saved.key));
      bare.push_back(since(sealing));
      baseline.push_back(since(start));
      start = std::chrono::steady_clock::now();
      if (!MacRoomPeer::send(**room, body, devices)) return state.SkipWithError("a send failed");
      sends.push_back(since(start));
    }
    const auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    state.counters["median_us"] = median(sends);
    state.counters["p99_us"] = bench::p99(sends);
    state.counters["replace_and_seals_median_us"] = median(baseline);
    state.counters["replace_and_seals_p99_us"] = bench::p99(baseline);
    state.counters["bare_seals_median_us"] = median(bare);
    state.counters["bare_seals_p99_us"] = bench::p99(bare);
    state.counters["ratio"] = median(sends) / median(baseline);
    state.counters["children"] = 0;  // the room starts no program
    (*room)->stop();
    MacRoom::forget(store, relay);
  });
}
BENCHMARK(BM_RoomSendToThreePhones)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One envelope from a phone to the room's owner and back again, in a room of its own.
std::optional<std::vector<double>> echoes(const std::string& relay, int runs) {
  std::string room = RelayRandom::hex(16), secret = RelayRandom::hex(32), token = RelayRandom::hex(16);
  RelayLink owner(relay, room), phone(relay, room);
  if (!owner.open(secret) || !owner.connect("mac", secret) || !owner.addDevice("d1", RelayHash::of(token), {}) ||
      !phone.connect("d1", token))
    return std::nullopt;
  auto ownerKey = randomKey(), phoneKey = randomKey();
  auto delivered = [](RelayLink& link) -> std::optional<Envelope> {
    for (int waits = 0; waits < 100; ++waits)
      if (auto event = link.events().next(std::chrono::milliseconds(100)))
        if (const auto* got = std::get_if<RelayEvent::deliver>(&event->value)) return got->envelope;
    return std::nullopt;
  };
  std::vector<double> us;
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    auto out = Sealing::seal({1, RelayClock::now(), Here{}}, room, "d1", "mac", 60, RelayRandom::hex(16),
                             *hpke::public_of(ownerKey), &phoneKey);
    if (!out || !phone.send(*out)) return std::nullopt;
    auto in = delivered(owner);
    if (!in) return std::nullopt;
    owner.ack(in->id);
    auto back = Sealing::seal({1, RelayClock::now(), Here{}}, room, "mac", "d1", 60, RelayRandom::hex(16),
                              *hpke::public_of(phoneKey), &ownerKey);
    if (!back || !owner.send(*back)) return std::nullopt;
    auto echoed = delivered(phone);
    if (!echoed) return std::nullopt;
    phone.ack(echoed->id);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  owner.closeRoom(secret);
  std::sort(us.begin(), us.end());
  return us;
}

void BM_PhoneSessionAnswerAndWait(benchmark::State& state) {
  withRelay(state, [&](const std::string& relay, const env::Env& env) {
    KeychainStore macStore = KeychainStore::forTests(env);
    KeychainStore phoneStore(std::string(PhoneSession::keychainService), env);
    Unanswered core;
    auto room = MacRoom::make(macStore, relay, "Mac", core, RelayClock::now, [](const PairingAsk&) { return true; });
    if (!room || !(*room)->start()) return state.SkipWithError("the room didn't open");
    auto invite = (*room)->invite();
    auto phone = PhoneSession::make({.store = phoneStore, .deviceName = "iPhone", .hold = 60, .waits = 20});
    if (!invite || !phone || !(*phone)->pair(invite->text(), std::nullopt, 60) || !(*phone)->connect())
      return state.SkipWithError("the phone didn't pair");
    (*room)->offer(std::vector<Entry>{VornSharedTest::asking("w1", "q1")}, {}, false);
    for (int waits = 0; waits < 200 && !(*phone)->questions().contains("q1"); ++waits) (*phone)->waitForChange(0.05);
    if (!(*phone)->questions().contains("q1")) return state.SkipWithError("no question came");

    auto echoed = echoes(relay, static_cast<int>(bench::rounds(201, 1)));
    if (!echoed) return state.SkipWithError("no echo");
    timedUs(state, 20000, [&] {
      auto delivery = (*phone)->answerAndWait("q1", PhonePick::option(2), 10);
      if (!delivery || !delivery->acknowledged()) state.SkipWithError("no outcome came");
    });
    state.counters["echo_median_us"] = (*echoed)[echoed->size() / 2];
    state.counters["echo_p99_us"] = bench::p99(*echoed);
    phone->reset();
    (*room)->stop();
    MacRoom::forget(macStore, relay);
  });
}
BENCHMARK(BM_PhoneSessionAnswerAndWait)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Where a send's time goes: the room's state saved to the secret store
// after each numbering (median_us, p99_us), beside the same bytes written
// as one durable replace (temporary file, fsync, rename, fsync of the
// folder: replace_median_us, replace_p99_us) and the disk's own fsync of
// such a file (fsync_median_us, fsync_p99_us), in the same folder.
void BM_RoomStateSave(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "vornshared-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return state.SkipWithError("no temporary folder");
  {
    env::Fixed env{{"XDG_DATA_HOME", folder}};
    KeychainStore store = KeychainStore::forTests(env);
    auto saved = withThreePhones();
    const std::string bytes = saved.json();
    const auto file = std::filesystem::path(folder) / "replaced";
    std::vector<double> replaced, synced;
    for (int run = 0; run < bench::rounds(201, 1); ++run) {
      auto start = std::chrono::steady_clock::now();
      if (!atomic_file::write(file, bytes)) return state.SkipWithError("the replace failed");
      replaced.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return state.SkipWithError("can't open the file");
      start = std::chrono::steady_clock::now();
      const bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
      synced.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      close(fd);
      if (!ok) return state.SkipWithError("the fsync failed");
    }
    std::sort(replaced.begin(), replaced.end());
    std::sort(synced.begin(), synced.end());
    timedUs(state, std::nullopt, [&] {
      ++saved.seq;
      if (!saved.save(store)) state.SkipWithError("a save failed");
    });
    state.counters["replace_median_us"] = replaced[replaced.size() / 2];
    state.counters["replace_p99_us"] = bench::p99(replaced);
    state.counters["fsync_median_us"] = synced[synced.size() / 2];
    state.counters["fsync_p99_us"] = bench::p99(synced);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RoomStateSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

// An inbox of 30 agents: ten ask, ten work, ten have finished.
std::vector<Entry> thirtyAgents() {
  std::vector<Entry> entries;
  for (int i = 0; i < 30; ++i) {
    Entry entry;
    entry.paneId = "%" + std::to_string(i);
    entry.target = "agent-" + std::to_string(i);
    entry.kind = "claude";
    entry.project = "shop";
    entry.title = "Task " + std::to_string(i);
    entry.reported = i < 10 ? AgentState::blocked : i < 20 ? AgentState::working : AgentState::done;
    entry.activity = "Reading the cart";
    entry.changed = i;
    if (i < 10) {
      entry.needsYou = true;
      Question question;
      question.id = "q" + std::to_string(i);
      question.prompt = "Run the tests?";
      question.command = "npm test -- " + bench::content(200, i);
      for (std::int64_t key = 1; key <= 3; ++key) {
        Choice choice;
        choice.key = key;
        choice.label = key == 3 ? "No" : "Yes";
        choice.declines = key == 3;
        question.choices.push_back(choice);
      }
      entry.question = std::move(question);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Offering an unchanged inbox to three phones seals nothing: the room
// compares before it seals. Beside it, the first offer of the same inbox,
// which seals ten questions and a status for each phone.
void BM_RoomOfferUnchangedInbox(benchmark::State& state) {
  auto standin = services::relay::Standin::start({.tls = false});
  if (!standin) return state.SkipWithError("no relay stand-in");
  (*standin)->serve_in_background();
  std::string folder = (std::filesystem::temp_directory_path() / "vornshared-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return state.SkipWithError("no temporary folder");
  {
    env::Fixed env{{"XDG_DATA_HOME", folder}};
    KeychainStore store = KeychainStore::forTests(env);
    auto saved = withThreePhones();
    if (!saved.save(store)) return state.SkipWithError("can't save the room");
    Unanswered core;
    auto entries = thirtyAgents();
    auto made = [&] {
      auto room = MacRoom::make(store, (*standin)->url(), "Mac", core, RelayClock::now,
                                [](const PairingAsk&) { return false; });
      if (room && !(*room)->start()) room = std::unexpected(SecretJSONError(DecodeError{"", "didn't open"}));
      return room;
    };
    // Each first offer needs a room that has offered nothing yet.
    std::vector<double> first;
    for (int run = 0; run < bench::rounds(21, 1); ++run) {
      auto room = made();
      if (!room) return state.SkipWithError("the room didn't open");
      auto start = std::chrono::steady_clock::now();
      (*room)->offer(entries, {}, false);
      first.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      (*room)->stop();
    }
    std::sort(first.begin(), first.end());
    auto room = made();
    if (!room) return state.SkipWithError("the room didn't open");
    (*room)->offer(entries, {}, false);
    auto before = MacRoomState::load(store);
    timedUs(state, 1000, [&] { (*room)->offer(entries, {}, false); });
    auto after = MacRoomState::load(store);
    state.counters["sealed_unchanged"] =
        before && after && *before && *after ? static_cast<double>((*after)->seq - (*before)->seq) : -1;
    state.counters["first_median_us"] = first[first.size() / 2];
    state.counters["first_p99_us"] = bench::p99(first);
    state.counters["children"] = 0;  // the room starts no program
    (*room)->stop();
    MacRoom::forget(store, (*standin)->url());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RoomOfferUnchangedInbox)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
