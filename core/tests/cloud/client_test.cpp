// The Mac's cloud client with a cloud machine's room held in the test:
// calls and their failures, what it takes from the room and what it drops,
// rising sequence numbers across threads, and the events it records.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

#include "client_fixture.h"

namespace {

using namespace cloud_test;
using cloud::client::CallError;

// The plain path of a call: it is sealed and queued, the room passes it to the core, and the
// result finds the waiting caller by its call id.
TEST_F(PairedMac, ACallReachesTheCloudMachineAndBringsItsResult) {
  host_here(true);
  core->answer("task.list", Json{{"tasks", {{{"task_id", "t1"}}}}});
  // `call` blocks until its result comes, so it runs on a second thread while this one plays the
  // relay.
  auto call = std::async(std::launch::async, [&] { return client->call("task.list", {{"all", true}}); });
  // `pump` takes just what is queued at that moment. Run before the call has queued its frame, it
  // would find nothing, and the call would wait on a clock that stands still.
  ASSERT_TRUE(queued());
  auto frames = pump();
  auto got = call.get();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, (Json{{"tasks", {{{"task_id", "t1"}}}}}));
  ASSERT_EQ(core->calls.size(), 1u);
  EXPECT_EQ(core->calls[0].method, "task.list");
  EXPECT_EQ(core->calls[0].params, (Json{{"all", true}}));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].at("op"), "send");
  // An answered call must take its entry out of `waiting`, or the map would grow with each call.
  EXPECT_TRUE(client->waiting.lock()->empty());
}

TEST_F(PairedMac, ACallWhileTheCloudMachineIsHereSendsNoWake) {
  // The service has to be running here, so that its empty list of requests shows that no wake was
  // sent, not that there was nobody to receive one.
  with_control();
  host_here(true);
  auto call = std::async(std::launch::async, [&] { return client->call("inbox.list", Json::object()); });
  ASSERT_TRUE(queued());
  pump();
  EXPECT_TRUE(call.get());
  EXPECT_TRUE(control_standin->seen().empty());
}

// Waiting for the cloud machine sleeps on the manual clock, which moves with each sleep, so the
// ninety seconds pass at once and on this thread.
TEST_F(PairedMac, AnAbsentCloudMachineIsWokenAndReportedAsleepAfterNinetySeconds) {
  with_control();
  auto start = clock.now();
  auto got = client->call("inbox.list", Json::object());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), CallError("asleep", "Di duver is asleep. Vorn is waking it."));
  EXPECT_GT(clock.now() - start, 90s);
  // The upper bound holds the wait to steps of less than a second past the limit.
  EXPECT_LT(clock.now() - start, 91s);
  auto seen = control_standin->seen();
  // One wake for the whole wait, not one for each look at whether the machine has come.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/v1/cloud/machine/wake");
  // A call reported as asleep was never queued, so it can't run later behind the caller's back.
  EXPECT_TRUE(client->outbox.lock()->empty());
}

TEST_F(PairedMac, ACloudMachineThatJoinsWhileWokenGetsTheCall) {
  with_control();
  // On the real clock, so that the call is still waiting when the cloud machine joins.
  client = std::make_unique<cloud::client::Client>(std::make_unique<SharedVault>(vault),
                                                   cloud::client::Options{.control = [this] { return control(); }});
  auto call = std::async(std::launch::async, [&] { return client->call("inbox.list", Json::object()); });
  // The wake request is the sign that the call waits for the cloud machine.
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (control_standin->seen().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  // The wake alone doesn't let the call go on; the relay's "host" frame does.
  host_here(true);
  ASSERT_TRUE(queued());
  pump();
  EXPECT_TRUE(call.get());
}

TEST_F(PairedMac, NoResultWithinThirtySecondsIsUnreachableAndALateOneIsDropped) {
  host_here(true);
  auto call = std::async(std::launch::async, [&] { return client->call("inbox.list", Json::object()); });
  // The clock may move only once the call is under way. Moved earlier, it would have the thirty
  // seconds counted from the later time, and they would never pass.
  ASSERT_TRUE(queued());
  // Exactly thirty seconds are enough: the limit itself counts as too late.
  clock.advance(30s);
  auto got = call.get();
  EXPECT_EQ(got.error(), CallError("unreachable", "Di duver didn't answer. Try again."));
  EXPECT_TRUE(client->waiting.lock()->empty());
  pump();  // the result comes after all: nobody waits for it
  EXPECT_TRUE(client->waiting.lock()->empty());
}

// Only a boolean true in `ok` is a success. A missing `ok` or the text "yes" is a refusal, and a
// code or message that isn't text falls back to "refused" and an empty message.
TEST_F(PairedMac, RefusalsOfTheCloudMachineReadAsItsErrors) {
  host_here(true);
  struct Case {
    Json body;
    CallError error;
  };
  std::vector<Case> cases{
      {{{"ok", false}}, CallError("refused", "")},
      {Json::object(), CallError("refused", "")},
      {{{"ok", false}, {"error", {{"code", "stale"}, {"message", "It moved on."}}}},
       CallError("stale", "It moved on.")},
      {{{"ok", "yes"}, {"error", {{"code", 3}, {"message", 4}}}}, CallError("refused", "")},
  };
  uint64_t seq = 100;
  for (const auto& c : cases) {
    auto call = std::async(std::launch::async, [&] { return client->call("inbox.list", Json::object()); });
    ASSERT_TRUE(queued());
    // Taken straight from the outbox instead of through `pump`, so the room never sees the call
    // and the test can write the answer itself.
    auto frame = std::exchange(*client->outbox.lock(), {}).at(0);
    Json body = c.body;
    // The client makes a new call id for each call, so it has to be read from the sealed request;
    // a result with another id would reach nobody.
    body["call_id"] = opened(frame).body.at("call_id");
    client->on_relay(from_host("result", body, ++seq));
    auto got = call.get();
    ASSERT_FALSE(got) << c.body;
    EXPECT_EQ(got.error(), c.error) << c.body;
  }
}

TEST_F(PairedMac, WithoutALinkOrAHostKeyNothingIsSent) {
  // Read before the reset below, since `link()` dereferences the stored machine.
  auto unlinked = link();
  auto stored = vault->load()->value();
  stored.machine.reset();
  (void)vault->save(stored);
  EXPECT_EQ(client->call("inbox.list", Json::object()).error().code, "not_paired");

  stored.machine = unlinked;
  stored.machine->host_key = "not a key";
  (void)vault->save(stored);
  // With the cloud machine here, the call doesn't stop to wait for it and gets as far as sealing,
  // where the unusable key is found.
  host_here(true);
  auto got = client->call("inbox.list", Json::object());
  EXPECT_EQ(got.error(), CallError("not_paired", "No key."));
  // A call that can't be sealed must leave no entry behind that waits for an answer to a message
  // never sent.
  EXPECT_TRUE(client->waiting.lock()->empty());
  EXPECT_TRUE(client->outbox.lock()->empty());
}

// Opening is the test: neither seq nor the envelope's room, sender or
// addressee is held against the link; what doesn't open under the link's
// keys, or was taken already, is dropped.
TEST_F(PairedMac, EveryEnvelopeThatOpensIsTakenWhateverItsSeqAndAddress) {
  // Each event carries its own number, so the stored tasks tell which frame was taken last.
  auto tasks = [](int n) { return Json{{"event", "tasks"}, {"data", {{"n", n}}}}; };
  const auto stored_seq = link().host_seq;
  // The first two share one number and the third uses 1 again; the last three are sealed for
  // another room, from another sender and to another addressee.
  const std::vector<Json> taken{
      from_host("event", tasks(1), stored_seq),
      from_host("event", tasks(2), stored_seq),
      from_host("event", tasks(3), 1),
      from_host("event", tasks(4), 9, "fedcba9876543210fedcba9876543210"),
      from_host("event", tasks(5), 9, "", "ffffffffffffffffffffffffffffffff"),
      from_host("event", tasks(6), 9, "", "mac", "ffffffffffffffffffffffffffffffff"),
  };
  for (int n = 1; const auto& frame : taken) {
    // Set back each time, so that the `host_here` found below can come only from the frame: a
    // message that opens proves that the cloud machine is there.
    client->on_relay({{"op", "host"}, {"here", false}});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(client->on_relay(frame)));
    EXPECT_EQ(client->known.lock()->tasks, (Json{{"n", n++}})) << frame.dump();
    EXPECT_TRUE(client->known.lock()->host_here);
  }
  // Taking a message doesn't move the stored `host_seq`.
  EXPECT_EQ(link().host_seq, stored_seq);
  EXPECT_TRUE(std::holds_alternative<cloud::client::Revoke>(client->on_relay(from_host("revoke", {}, stored_seq))));

  auto forged = from_host("event", tasks(7), 10);
  // The room is changed after sealing, so the envelope no longer opens. The fourth frame above
  // named the same room but was sealed with it from the start.
  forged["envelope"]["room"] = "fedcba9876543210fedcba9876543210";
  // One handed over again (the relay does so at each join until it expires).
  const std::vector<Json> dropped{forged, taken[0], {{"op", "deliver"}, {"envelope", "not one"}}};
  client->on_relay({{"op", "host"}, {"here", false}});
  for (const auto& frame : dropped) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(client->on_relay(frame)));
    EXPECT_EQ(client->known.lock()->tasks, (Json{{"n", 6}})) << frame.dump();
    EXPECT_FALSE(client->known.lock()->host_here);
  }
}

// `on_relay` returns what the loop has to act on: a new link for a rekey, `Revoke` for a revoke,
// and `monostate` when there is nothing to do.
TEST_F(PairedMac, RekeyAndRevokeAreHandedToTheLoop) {
  auto rekey = client->on_relay(from_host("rekey", {{"room", "r2"}, {"mac_key", "k2"}}, 7));
  ASSERT_TRUE(std::holds_alternative<cloud::store::MachineLink>(rekey));
  // The new link is the old one with another room and host key; the device id stays.
  auto next = std::get<cloud::store::MachineLink>(rekey);
  EXPECT_EQ(next.room, "r2");
  EXPECT_EQ(next.host_key, "k2");
  EXPECT_EQ(next.device_id, kDevice);
  // A rekey without `mac_key` is ignored as a whole, not applied by half.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(client->on_relay(from_host("rekey", {{"room", "r2"}}, 8))));
  EXPECT_TRUE(std::holds_alternative<cloud::client::Revoke>(client->on_relay(from_host("revoke", {}, 9))));
}

// Taking a number, storing it and queueing the frame must happen as one step. Otherwise two
// threads could seal the same number, or queue a higher one ahead of a lower.
TEST_F(PairedMac, EightThreadsCallingAtOnceSealStrictlyRisingNumbers) {
  host_here(true);
  // A stored number far ahead of the clock: each one must still be above it.
  auto stored = vault->load()->value();
  uint64_t ahead = 4'000'000'000'000;
  stored.machine->seq = ahead;
  (void)vault->save(stored);
  constexpr int kThreads = 8, kCalls = 6;
  std::vector<std::future<bool>> calls;
  for (int t = 0; t < kThreads; ++t)
    calls.push_back(std::async(std::launch::async, [&] {
      bool all = true;
      // The call stands before `&& all`, so it is still made after an earlier one has failed; the
      // other way round, the thread would stop calling and the count would fall short.
      for (int i = 0; i < kCalls; ++i) all = client->call("inbox.list", Json::object()).has_value() && all;
      return all;
    }));
  std::vector<uint64_t> seqs;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  // Measured on the real clock, because the client's stands still.
  while (seqs.size() < kThreads * kCalls && std::chrono::steady_clock::now() < deadline) {
    // Pumping also answers the calls, which lets each thread go on to its next one. The numbers
    // are gathered in the order in which the frames were queued.
    for (const auto& frame : pump()) seqs.push_back(opened(frame).seq);
    std::this_thread::sleep_for(1ms);
  }
  // Calls the room dropped would wait for ever on this clock: end them.
  for (auto& call : calls)
    while (call.wait_for(10ms) != std::future_status::ready) {
      // One second past the limit for a result. The pump that follows serves the calls a thread
      // makes after the one that was ended.
      clock.advance(31s);
      pump();
    }
  for (auto& call : calls) EXPECT_TRUE(call.get());
  // Asserted, not just expected, because `front()` and `back()` below need a filled vector.
  ASSERT_EQ(seqs.size(), size_t{kThreads * kCalls});
  EXPECT_GT(seqs.front(), ahead);
  // Looks for a neighbouring pair whose left number is equal or higher, such as 5, 5 or 6, 5.
  // Finding none means strictly rising.
  EXPECT_TRUE(std::ranges::adjacent_find(seqs, std::greater_equal<>()) == seqs.end());
  // The last number used is the one stored, so a client started again from this vault continues
  // above it.
  EXPECT_EQ(link().seq, seqs.back());
  EXPECT_EQ(core->calls.size(), size_t{kThreads * kCalls});
}

// The link starts with 1 stored, far below the clock, so the clock's milliseconds become the
// number. Where the stored number is the higher one, the next goes above that instead.
TEST_F(PairedMac, TheFirstMessageAfterPairingTakesTheClockInMilliseconds) {
  auto sealed = client->seal_for(link(), "here", Json::object());
  ASSERT_TRUE(sealed);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall().time_since_epoch()).count();
  EXPECT_EQ(link().seq, static_cast<uint64_t>(ms));
  EXPECT_EQ(sealed->from, kDevice);
  EXPECT_EQ(sealed->to, "mac");
  EXPECT_EQ(sealed->room, room->identity.room);
  EXPECT_EQ(sealed->ttl_s, 600u);
}

TEST(CloudClientEvents, EachKindKeepsItsPart) {
  cloud::client::Client client(std::make_unique<cloud::store::MemoryVault>());
  // `sign_in` inside a host event is kept twice: on its own and as part of the whole host record.
  client.on_event("host", {{"sign_in", {{"kind", "claude"}}}, {"v", 1}});
  client.on_event("moved", {{"moved", {{{"target", "w1"}}}}});
  // A `projects` that isn't a list reads as no projects.
  client.on_event("projects", {{"projects", "none"}});
  client.on_event("inbox", {{"entries", Json::array()}});
  client.on_event("hours", {{"used", 2}});
  client.on_event("nothing we know", {{"x", 1}});
  {
    // The lock is held for this block only; the next event has to take it again.
    auto known = client.known.lock();
    EXPECT_EQ(known->sign_in, (Json{{"kind", "claude"}}));
    EXPECT_EQ(known->host, (Json{{"sign_in", {{"kind", "claude"}}}, {"v", 1}}));
    EXPECT_EQ(known->moved, (std::vector<Json>{{{"target", "w1"}}}));
    EXPECT_TRUE(known->projects.empty());
    EXPECT_EQ(known->inbox, (Json{{"entries", Json::array()}}));
    EXPECT_EQ(known->hours, (Json{{"used", 2}}));
  }
  // A null sign-in clears the one kept before.
  client.on_event("sign_in", nullptr);
  EXPECT_FALSE(client.known.lock()->sign_in);

  client.on_relay({{"op", "host"}, {"here", true}});
  EXPECT_TRUE(client.known.lock()->host_here);
  // Anything but a boolean true means that the cloud machine isn't here, even after a frame that
  // said it was.
  client.on_relay({{"op", "host"}, {"here", "yes"}});
  EXPECT_FALSE(client.known.lock()->host_here);
}

TEST(CloudClientEvents, TransferReportsAreKeptByJob) {
  cloud::client::Client client(std::make_unique<cloud::store::MemoryVault>());
  // Hands out a copy made while the lock is held, so the checks below don't read the list while an
  // event changes it.
  auto only = [&] {
    auto known = client.known.lock();
    EXPECT_EQ(known->transfers.size(), 1u);
    return known->transfers.empty() ? Json() : known->transfers[0];
  };
  // The job becomes the transfer's id, the id that came with the report moves to `object_id`, and
  // "to-mac" is turned into "to_mac".
  client.on_event("transfer", {{"transfer_id", "obj1"}, {"job", "j1"}, {"direction", "to-mac"}, {"phase", "waiting"}});
  EXPECT_EQ(
      only(),
      (Json{
          {"transfer_id", "j1"}, {"job", "j1"}, {"object_id", "obj1"}, {"direction", "to_mac"}, {"phase", "waiting"}}));
  // Names the job directly and updates the same entry; fields it doesn't mention, such as
  // `object_id`, stay.
  client.on_event("transfer", {{"transfer_id", "j1"}, {"phase", "failed"}, {"error", {{"code", "x"}}}});
  EXPECT_EQ(only().at("phase"), "failed");
  EXPECT_EQ(only().at("error"), (Json{{"code", "x"}}));
  EXPECT_EQ(only().at("object_id"), "obj1");
  // A null `object_id` doesn't wipe the known one, while the error of the failed phase is gone
  // once the transfer is done.
  client.on_event("transfer", {{"transfer_id", "j1"}, {"phase", "done"}, {"object_id", nullptr}});
  EXPECT_TRUE(only().at("error").is_null());
  EXPECT_EQ(only().at("object_id"), "obj1");
  EXPECT_EQ(only().at("phase"), "done");
}

TEST(CloudClientEvents, EachBringBackIsHandedOutOnce) {
  cloud::client::Client client(std::make_unique<cloud::store::MemoryVault>());
  client.on_event("bring_back", {{"request_id", "r1"}, {"project", "a"}});
  client.on_event("bring_back", {{"request_id", "r1"}, {"project", "b"}});
  client.on_event("bring_back", {{"project", "c"}});
  client.on_event("bring_back", {{"request_id", 7}, {"project", "d"}});
  // Only the second "r1" is turned away, and the first keeps its project "a". The requests without
  // an id and with a number for one both stay.
  EXPECT_EQ(client.known.lock()->backs.size(), 3u);
  auto first = client.take_unstarted_backs();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].at("project"), "a");
  EXPECT_EQ(first[2].at("project"), "d");
  EXPECT_TRUE(client.take_unstarted_backs().empty());
  // Without a text `request_id` they share one key, handed out already.
  client.on_event("bring_back", {{"request_id", 8}, {"project", "e"}});
  EXPECT_TRUE(client.take_unstarted_backs().empty());
}

TEST(CloudClientOp, FramesWaitOnlyWhileTheSocketIsOpen) {
  cloud::client::Client client(std::make_unique<cloud::store::MemoryVault>());
  // Refused, not saved for later: the caller learns from the false that the frame won't go out.
  EXPECT_FALSE(client.op({{"op", "watch"}, {"on", false}}));
  EXPECT_TRUE(client.outbox.lock()->empty());
  client.known.lock()->connected = true;
  EXPECT_TRUE(client.op({{"op", "watch"}, {"on", false}}));
  EXPECT_EQ(client.outbox.lock()->size(), 1u);
}

}  // namespace

namespace {

TEST_F(PairedMac, ForgettingTheMachineKeepsTheKey) {
  auto before = vault->load()->value();
  {
    // Filled by hand, as if a cloud machine had reported all this. The block ends before
    // `forget_machine`, which needs the same lock.
    auto known = client->known.lock();
    known->projects = {{{"name", "site"}}};
    known->host = {{"agents", {{"claude", {{"signed_in", true}}}}}, {"devices", {{{"device_id", "p1"}}}}};
    known->inbox = Json{{"entries", {{{"target", "site"}}}}};
    known->tasks = Json{{"tasks", Json::array()}};
    known->moved = {{{"target", "w1"}}};
    known->connected = known->host_here = true;
  }
  client->forget_machine();
  // A deleted machine's projects, agents, phones and rows aren't listed after it.
  {
    auto known = client->known.lock();
    EXPECT_TRUE(known->projects.empty());
    EXPECT_TRUE(known->host.is_null());
    EXPECT_FALSE(known->inbox);
    EXPECT_FALSE(known->tasks);
    EXPECT_TRUE(known->moved.empty());
    EXPECT_FALSE(known->connected || known->host_here);
  }
  auto after = vault->load()->value();
  EXPECT_FALSE(after.machine);
  // Only the link goes. The key stays, so the Mac can be paired again under the same one.
  EXPECT_EQ(after.key, before.key);
  // What the cloud machine still sends is dropped now.
  client->on_relay(from_host("event", {{"event", "tasks"}, {"data", {{"n", 1}}}}, 5));
  // Without a link there is no host key to open the envelope with.
  EXPECT_FALSE(client->known.lock()->tasks);
}

TEST_F(PairedMac, TheMachineRecordIsFetchedAndKeptWhenTheServiceFails) {
  with_control();
  control_standin->set_machine(
      {{"state", "running"}, {"hours", {{"used", 1}}}, {"away", {{"recent", {{{"away_id", "a1"}}}}}}});
  client->refresh();
  {
    auto known = client->known.lock();
    EXPECT_EQ(known->hours, (Json{{"used", 1}}));
    EXPECT_FALSE(known->unreachable);
  }
  EXPECT_EQ(client->recent_aways(), (std::vector<Json>{{{"away_id", "a1"}}}));
  // A refusal keeps the last record; a 2xx whose body isn't JSON is a record of null.
  control_standin->script("/v1/cloud/machine", "500");
  // `unreachable` marks the record as old but doesn't empty it, so what was last known can still
  // be shown.
  client->refresh();
  EXPECT_EQ(client->known.lock()->hours, (Json{{"used", 1}}));
  EXPECT_TRUE(client->known.lock()->unreachable);
  EXPECT_EQ(client->recent_aways().size(), 1u);
  control_standin->script("/v1/cloud/machine", "not_json");
  client->refresh();
  EXPECT_TRUE(client->known.lock()->machine.is_null());
  EXPECT_TRUE(client->known.lock()->hours.is_null());
  EXPECT_TRUE(client->recent_aways().empty());
  // From here `control()` itself returns an error, so the fetch fails before there is any service
  // to ask.
  control_standin.reset();
  client->refresh();
  EXPECT_TRUE(client->known.lock()->unreachable);
}

// The service's answer that there is no machine is an answer: it clears the old record, where a
// failure would have kept it.
TEST_F(PairedMac, NoMachineAtTheServiceIsKnownAsNoneRatherThanUnreachable) {
  with_control();
  control_standin->set_machine({{"state", "running"}, {"hours", {{"used", 1}}}});
  client->refresh();
  control_standin->script("/v1/cloud/machine", "no_machine");
  client->refresh();
  auto known = client->known.lock();
  EXPECT_FALSE(known->unreachable);
  EXPECT_TRUE(known->machine.is_null());
  EXPECT_TRUE(known->hours.is_null());
}

TEST_F(PairedMac, FlushWaitsForTheOutboxOrItsLimit) {
  // The loop isn't running, so nobody empties the outbox and `flush` has to run to its limit.
  client->outbox.lock()->push_back({{"op", "watch"}});
  auto start = clock.now();
  client->flush(800ms);
  EXPECT_GE(clock.now() - start, 800ms);
  client->outbox.lock()->clear();
  start = clock.now();
  client->flush(800ms);
  // With nothing queued it returns without sleeping even once.
  EXPECT_EQ(clock.now(), start);
}

}  // namespace

namespace {

TEST_F(PairedMac, UnpairedTheLoopOnlyFetchesTheRecordEveryThirtySeconds) {
  with_control();
  auto stored = vault->load()->value();
  stored.machine.reset();
  (void)vault->save(stored);
  std::thread loop([&] { client->run(); });
  auto gets = [&] { return control_standin->seen().size(); };
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (gets() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // Stopped and joined before the first ASSERT, which could otherwise leave the test with the
  // thread still running.
  client->stop();
  loop.join();
  auto seen = control_standin->seen();
  ASSERT_GE(seen.size(), 4u);
  for (const auto& s : seen) EXPECT_EQ(s.method + " " + s.path, "GET /v1/cloud/machine");
  clocks::Duration slept{};
  for (auto d : clock.sleeps()) {
    // Long waits are cut into steps of a second at most, so the loop soon sees that it was
    // stopped.
    EXPECT_LE(d, 1s);
    slept += d;
  }
  // The first fetch comes at once, each next one 30 s of the clock later.
  EXPECT_GE(slept, (seen.size() - 1) * 30s);
  // With four fetches the sleeps add up to at least 90 s and less than 125 s: three full waits,
  // plus whatever part of the fourth had passed before the stop.
  EXPECT_LT(slept, seen.size() * 30s + 5s);
  EXPECT_TRUE(client->outbox.lock()->empty());
  EXPECT_EQ(client->hellos, 0u);
}

}  // namespace

namespace {

// A vault store that reads as empty and can't keep anything.
class UnkeptVault final : public cloud::store::VaultStore {
 public:
  // Reads like a Mac that has no keys yet, which makes the client create some and try to save
  // them.
  std::expected<std::optional<cloud::store::Vault>, std::string> load() override { return std::nullopt; }
  std::expected<void, std::string> save(const cloud::store::Vault&) override {
    return std::unexpected(std::string("the keychain folder is open to others"));
  }
  std::expected<void, std::string> forget() override { return {}; }
};

// Keys that were handed out although saving failed would be different ones at the next start, and
// nothing paired with the first would open. So the failed save becomes the error of `vault()`,
// with the store's own reason at its end.
TEST(MacVault, KeysThatCantBeKeptAreAFailureNotANewKeyEachTime) {
  cloud::client::Client client(std::make_unique<UnkeptVault>());
  auto held = client.vault();
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), "This Mac's cloud keys can't be kept: the keychain folder is open to others");
}

}  // namespace
