// Taking moved agents over: choosing from the plan, the first words, and
// the loop's steps that follow them, carry answers and cap the aways.
#include "cloud/host_moved/host_moved.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/env/env.h"
#include "base/json/read.h"
#include "cloud/resume/resume.h"
#include "support/host_local.h"
#include "support/room_fake_core.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cloud::host::HostCore;
using cloud::moved::Agent;
using cloud::moved::Away;
using cloud::moved::Book;
using host_test::LocalFake;
using Json = nlohmann::json;
using snapshot_test::TempDir;

// Thirty-two hex digits in lower case, the form `away_id_of` accepts.
const std::string kAway(32, 'a');

// A core without loop or relay, for calling the steps of `host_moved` directly. It has a socket
// path but nothing listening there: a test that expects local calls starts a `LocalFake` on the
// same path itself.
struct Host {
  TempDir dir;
  std::shared_ptr<HostCore> core;
  explicit Host(bool resumed = false) {
    cloud::host::Settings settings{(dir / "local.sock").string(), "s3cret", dir / "data", dir / "home",
                                   panex::Owned::vorn(dir / "panex.toml")};
    settings.resumed = resumed;
    core = HostCore::make(std::move(settings));
  }
  Book book() const {
    // Returns a copy made under the lock, so a test never holds the lock while it calls a step
    // that needs it.
    return core->moved.with([](const Book& b) { return b; });
  }
  // `at` throws when there is no away or no agent, so an emptied book shows up as a failed test
  // and not as undefined behaviour.
  Agent agent() const { return book().aways.at(0).agents.at(0); }
  // Replaces the whole book through the lock, without going through `with_moved`. Tests that load
  // `moved.json` afterwards therefore look at what the step under test saved.
  void set(Agent agent) {
    *core->moved.lock() = Book{.aways = {Away{.away_id = kAway, .state = "started", .agents = {std::move(agent)}}}};
  }
};

Json entry(const std::string& target, const std::string& reported, bool needs_you, const std::string& question = "",
           Json offer = nullptr) {
  Json e{{"target", target}, {"reported", reported}, {"needs_you", needs_you}};
  if (!question.empty()) {
    // The offer's fields and the id are put into one object, with the id last so that it wins over
    // one in the offer. The default null offer gives a question that has nothing but its id.
    e["question"] = offer.is_object() ? offer : Json::object();
    e["question"]["id"] = question;
  }
  return e;
}
Json inbox_of(std::vector<Json> entries) { return Json{{"entries", entries}}; }

TEST(HostMovedChoose, EachRuleInItsOrder) {
  // Two marks already in the book: "live" belongs to an agent still at work and blocks a second
  // move, while "gone" has ended and may be moved again.
  std::vector<Away> aways{
      Away{.away_id = "old",
           .agents = {Agent{.mark_id = "live", .state = "working"}, Agent{.mark_id = "gone", .state = "ended"}}}};
  struct Case {
    Json entry;
    // No list and an empty list differ: without one every agent is asked for, while an empty one
    // asks for none and gives "not_asked".
    std::optional<std::vector<std::string>> marks;
    std::string why;  // empty: chosen
  };
  auto e = [](std::string mark, std::string state, Json project, Json kind) {
    Json out{{"mark_id", mark}, {"state", state}, {"project", project}};
    // The field is left out for a null kind, which gives the case of an entry without a kind. It
    // is chosen even though the check on kinds below accepts nothing but "claude".
    if (!kind.is_null()) out["kind"] = kind;
    return out;
  };
  // A project must be a plain folder name that exists: "a/b", "", ".." and the number 7 are
  // refused along with "missing", all with "no_project". Otherwise a plan could point outside the
  // workspace.
  const std::vector<Case> cases = {
      {e("m", "working", "api", "claude"), std::nullopt, ""},
      {e("m", "waiting", "api", nullptr), std::nullopt, ""},
      {e("m", "working", "api", "codex"), std::nullopt, "not_signed_in"},
      {e("m", "working", "api", "opencode"), std::nullopt, "not_signed_in"},
      {e("m", "working", "api", "claude"), std::vector<std::string>{}, "not_asked"},
      {e("m", "working", "api", "claude"), std::vector<std::string>{"other"}, "not_asked"},
      {e("m", "working", "api", "claude"), std::vector<std::string>{"m"}, ""},
      {e("m", "idle", "api", "claude"), std::nullopt, "not_working"},
      {e("live", "working", "api", "claude"), std::nullopt, "already_moved"},
      {e("gone", "working", "api", "claude"), std::nullopt, ""},
      {e("m", "working", "a/b", "claude"), std::nullopt, "no_project"},
      {e("m", "working", "", "claude"), std::nullopt, "no_project"},
      {e("m", "working", "..", "claude"), std::nullopt, "no_project"},
      {e("m", "working", 7, "claude"), std::nullopt, "no_project"},
      {e("m", "working", "missing", "claude"), std::nullopt, "no_project"},
  };
  for (const auto& c : cases) {
    // Each case runs alone with the same two checks: "api" is the one project there is, and
    // "claude" the one kind that can be used.
    auto choice = cloud::host_moved::choose(
        Json{{"agents", Json::array({c.entry})}}, c.marks, aways, [](const std::string& p) { return p == "api"; },
        [](std::string_view kind) { return kind == "claude"; });
    if (c.why.empty()) {
      EXPECT_EQ(choice.chosen, std::vector<Json>{c.entry}) << c.entry;
      EXPECT_TRUE(choice.skipped.empty());
    } else {
      EXPECT_TRUE(choice.chosen.empty()) << c.entry;
      // A skipped agent is reported with its mark and the reason and nothing else from the plan.
      EXPECT_EQ(choice.skipped, std::vector<Json>{Json({{"mark_id", c.entry["mark_id"]}, {"why", c.why}})}) << c.entry;
    }
  }
  // A plan whose "agents" isn't a list gives an empty choice. The null checks show that neither is
  // called when there are no entries to look at.
  EXPECT_TRUE(cloud::host_moved::choose(Json{{"agents", "no"}}, std::nullopt, {}, nullptr, nullptr).skipped.empty());
}

TEST(HostMovedFirstWords, FilledAndFallenBack) {
  // With nothing but a state, each missing part is replaced by stock words, so the sentences stay
  // whole. The state "waiting" adds the last two sentences.
  EXPECT_EQ(cloud::host_moved::first_words(Json{{"state", "waiting"}}),
            "You're continuing a task begun on the user's Mac, which has gone off. The task: the task. Where it "
            "stood: nothing more is known. The project here has the Mac's latest changes, on a branch of its own. "
            "Carry on; when you need the user, ask: they answer from their phone. You were waiting for the user's "
            "answer to: a question. Ask it again.");
  // An empty request counts as a missing one, so the title takes its place. The title holds an
  // escape byte, and that byte alone is removed: "Fix", escape, "[2J the build" becomes "Fix[2J
  // the build". The text is typed into a terminal agent, where a control byte could act as a
  // command.
  const std::string words =
      cloud::host_moved::first_words(Json{{"state", "waiting"},
                                          {"request", ""},
                                          {"title", "Fix\x1b[2J the build"},
                                          {"summary", "Tests pass."},
                                          {"question", {{"prompt", "Push?"}, {"detail", "to main"}}}});
  EXPECT_NE(words.find("The task: Fix[2J the build. Where it stood: Tests pass."), std::string::npos) << words;
  // The question's detail follows its prompt in brackets, and the question mark stays inside the
  // sentence.
  EXPECT_TRUE(words.ends_with(" You were waiting for the user's answer to: Push? (to main). Ask it again.")) << words;
  EXPECT_EQ(words.find('\x1b'), std::string::npos);
  EXPECT_FALSE(cloud::host_moved::first_words(Json{{"state", "working"}}).contains("waiting"));
}

TEST(HostMovedFollow, StatesFromTheInbox) {
  struct Case {
    std::string was;
    Json entry;
    std::string now;
  };
  // An agent in "starting" stays so while it is merely idle, since it hasn't begun yet; the same
  // idle from "working" on would mean that it stopped. A need for the user gives "waiting"
  // whatever is reported, "blocked" without such a need counts as working, and an entry for
  // another target changes nothing.
  const std::vector<Case> cases = {
      {"starting", entry("t", "idle", false), "starting"},   {"starting", entry("t", "working", false), "working"},
      {"starting", entry("t", "idle", true), "waiting"},     {"working", entry("t", "done", false), "idle"},
      {"idle", entry("t", "blocked", false), "working"},     {"waiting", entry("t", "working", false), "working"},
      {"working", entry("other", "idle", false), "working"},
  };
  for (const auto& c : cases) {
    Host host;
    auto identity = cloud::store::HostIdentity::fresh();
    // The room has its own fake core and a clock fixed at 1000, so the state can come only from
    // the inbox entry and the agent's former state.
    auto room = cloud::room::Room::with_clock(*identity, "relay.test", std::make_shared<support::FakeCore>(),
                                              [] { return int64_t(1000); });
    host.set(Agent{.target = "t", .state = c.was});
    // Cleared after the book is set, so that the flag checked below can come only from `follow`.
    host.core->moved_changed = false;
    cloud::host_moved::follow(*host.core, *room, inbox_of({c.entry}));
    EXPECT_EQ(host.agent().state, c.now) << c.was << " " << c.entry;
    // The flag rises only on a real change. The cases that keep their state must leave it down.
    EXPECT_EQ(host.core->moved_changed.load(), c.was != c.now);
  }
}

TEST(HostMovedFollow, KeepsTheQuestionTheRoomOffered) {
  Host host;
  auto identity = cloud::store::HostIdentity::fresh();
  auto room = cloud::room::Room::with_clock(*identity, "relay.test", std::make_shared<support::FakeCore>(),
                                            [] { return int64_t(1000); });
  host.set(Agent{.target = "t", .state = "working"});
  // The inbox names "q1", but the room hasn't offered it yet. The agent becomes "waiting" all the
  // same, only without a question to keep.
  cloud::host_moved::follow(*host.core, *room, inbox_of({entry("t", "idle", true, "q1")}));
  EXPECT_EQ(host.agent().state, "waiting");
  EXPECT_FALSE(host.agent().question) << "never offered";
  room->offers["q1"] = cloud::room::Offered{"t", Json{{"prompt", "Run?"}}, 2000};
  // The same inbox again, now with the offer in the room. The state is already "waiting", so this
  // shows that the question is also picked up when the state doesn't change.
  cloud::host_moved::follow(*host.core, *room, inbox_of({entry("t", "idle", true, "q1")}));
  ASSERT_TRUE(host.agent().question);
  EXPECT_EQ(host.agent().question->offer, Json({{"prompt", "Run?"}}));
  // What is on disk equals what is in memory, so a restart after this point still knows the
  // question.
  EXPECT_EQ(cloud::moved::Book::load(host.dir / "data/moved.json"), host.book());
}

// A phone's answer to a question asked before the pause reaches the agent
// once it is back: told in words after 10 s, then pressed when it asks the
// same question again.
TEST(HostMovedCarry, AnAnswerAcrossAPause) {
  Host host(true);
  const Json offer{{"prompt", "Run tests?"}, {"choices", Json::array({{{"key", 1}, {"label", "Yes"}}})}};
  // The book as it stands after a pause: the agent asked "q1", and the user's answer came but was
  // neither told nor pressed.
  Agent agent{.target = "t", .state = "waiting"};
  agent.question = cloud::moved::Kept{"q1", offer, 5};
  agent.answer = cloud::moved::Answer{.key = 1, .label = "Yes", .prompt = "Run tests?", .at = host.core->now()};
  host.set(agent);
  LocalFake local(host.dir / "local.sock", host_test::plain_answers());
  // The agent asks again under the new id "q2" with the same offer. The match must therefore go by
  // what is asked and not by the id.
  const Json asking = inbox_of({entry("t", "idle", true, "q2", offer)});

  cloud::host_moved::carry(*host.core, asking, 9);
  EXPECT_TRUE(local.requests().empty()) << "nothing untold is acted on in the first 10 s";
  // One second later the answer is typed. The question is on screen already, but telling comes
  // first and pressing is left to a later call.
  cloud::host_moved::carry(*host.core, asking, 10);
  ASSERT_EQ(local.params_of("agent.type").size(), 1u);
  EXPECT_EQ(local.params_of("agent.type")[0],
            Json({{"target", "t"},
                  {"text",
                   "Vorn Cloud paused while you waited for the user and has just started again. The user has "
                   "answered your question \"Run tests?\": \"Yes\". Carry on from there; if you need to run "
                   "that step again, do."}}));
  EXPECT_TRUE(host.agent().answer->told_at);
  cloud::host_moved::carry(*host.core, asking, 11);
  // The press goes to the new question's id with the key the user chose. Sending it to "q1" would
  // answer a question that is no longer open.
  EXPECT_EQ(local.params_of("inbox.answer"),
            std::vector<Json>{Json({{"target", "t"}, {"question", "q2"}, {"key", 1}})});
  EXPECT_TRUE(host.agent().answer->pressed);
  cloud::host_moved::carry(*host.core, asking, 12);
  // The two requests are the one telling and the one press. `pressed` keeps the fourth call from
  // answering again, and it is saved, so it holds after another restart too.
  EXPECT_EQ(local.requests().size(), 2u) << "pressed once";
  EXPECT_TRUE(cloud::moved::Book::load(host.dir / "data/moved.json").aways[0].agents[0].answer->pressed);
}

TEST(HostMovedCarry, RefusedTellingIsTriedAgain) {
  Host host;
  Agent agent{.target = "t", .state = "waiting"};
  agent.answer = cloud::moved::Answer{.key = 1, .label = "Yes", .prompt = "Go?"};
  host.set(agent);
  // The fake notes a request before refusing it, so refused tellings can be counted.
  LocalFake local(host.dir / "local.sock", [](const std::string&, const Json&) -> host_test::Answer {
    return std::unexpected(std::pair{"no_such_agent", "gone"});
  });
  cloud::host_moved::carry(*host.core, inbox_of({entry("t", "idle", false)}), 20);
  cloud::host_moved::carry(*host.core, inbox_of({entry("t", "idle", false)}), 21);
  EXPECT_EQ(local.params_of("agent.type").size(), 2u);
  // `told_at` is set only once the telling was accepted. While it is empty, each later call tries
  // again: at 20 s and at 21 s, which makes two.
  EXPECT_FALSE(host.agent().answer->told_at);
}

TEST(HostMovedCarry, PausedTextOnlyInItsWindowAndOnlyAfterAResume) {
  for (bool resumed : {false, true}) {
    Host host(resumed);
    Agent agent{.target = "t", .state = "waiting"};
    // A question is kept but no answer has come, so there is nothing to carry over.
    agent.question = cloud::moved::Kept{"q1", Json::object(), 5};
    host.set(agent);
    LocalFake local(host.dir / "local.sock", host_test::plain_answers());
    const Json inbox = inbox_of({entry("t", "idle", false)});
    // The values stand on both sides of 120 and of 130 s. Six calls must give exactly one text
    // after a resume.
    for (int64_t elapsed : {10, 119, 120, 121, 129, 130}) cloud::host_moved::carry(*host.core, inbox, elapsed);
    const auto typed = local.params_of("agent.type");
    if (!resumed) {
      EXPECT_TRUE(typed.empty());
      EXPECT_TRUE(host.agent().question);
      continue;
    }
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0]["text"], cloud::resume::paused_text);
    // The question is dropped once the text has been typed, which also keeps the later calls from
    // typing it again.
    EXPECT_FALSE(host.agent().question);
  }
}

TEST(HostMovedCap, SixHoursEndAnAway) {
  Host host;
  host.set(Agent{.target = "t", .name = "api", .project = "api", .state = "working"});
  LocalFake local(host.dir / "local.sock", host_test::plain_answers());
  // The second argument is the time to add and not a total: 21,599 s is one short of 6 × 3600 =
  // 21,600 and ends nothing, and the next call's 1 s reaches the limit.
  cloud::host_moved::cap(*host.core, 21'599);
  EXPECT_TRUE(local.requests().empty());
  EXPECT_TRUE(host.core->notices.lock()->empty());
  cloud::host_moved::cap(*host.core, 1);
  EXPECT_EQ(local.params_of("agent.interrupt"), std::vector<Json>{Json({{"target", "t"}})});
  EXPECT_EQ(host.book().aways[0].state, "capped");
  // The cap does three things at once: it interrupts the agent, leaves a notice with the agent's
  // name and project for the phones, and raises a "moved" event.
  EXPECT_EQ(*host.core->notices.lock(),
            std::vector<Json>{Json({{"kind", "capped"}, {"agent", "api"}, {"project", "api"}})});
  auto events = *host.core->events.lock();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "moved");
}

TEST(HostMovedAwayId, ThirtyTwoHexDigitsInLowerCase) {
  // Capital digits are accepted and made lower case, so one id can't be in the book in two
  // spellings.
  EXPECT_EQ(cloud::host_moved::away_id_of(Json(std::string(32, 'F'))), std::string(32, 'f'));
  // A path, a letter past "f", one digit too few, and a value that isn't a string at all.
  for (const Json& bad : {Json("x/../y"), Json(std::string(32, 'g')), Json(std::string(31, 'a')), Json(1)}) {
    EXPECT_FALSE(cloud::host_moved::away_id_of(bad)) << bad;
  }
}

// Every id stays one segment of the path, whatever its bytes.
TEST(HostMovedAwayPath, EveryIdIsOneEscapedSegment) {
  // Dots are escaped although a URL allows them, because the segments "." and ".." have a meaning
  // of their own in a path. The percent sign is escaped too: "%2e" becomes "%252e" and decodes
  // back to "%2e" and not to a dot. Text outside ASCII is escaped byte by byte, so "é" gives two
  // escapes.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(32, 'a'), std::string(32, 'a')},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"%2e", "%252e"},
      {"/", "%2F"},
      {"a/../b", "a%2F%2E%2E%2Fb"},
      {"?x=1", "%3Fx%3D1"},
      {"#", "%23"},
      {"\xc3\xa9", "%C3%A9"},
      {"Az09-_~", "Az09-_~"},
      {"", ""},
  };
  for (const auto& [id, segment] : cases)
    EXPECT_EQ(cloud::host_moved::away_path(id), "/v1/cloud/host/away/" + segment) << id;
}

// What this process has written so far, in bytes (files, pipes, sockets).
uint64_t written_so_far() {
  // Linux keeps these counters as lines of a name with a colon and a number. `wchar` adds up the
  // bytes handed to write calls, whether or not they reach a disk. If the file can't be read, the
  // result is 0.
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return 0;
}

// A relay naming away ids nobody knows, long and short, new and repeated,
// keeps only a few of them: the book, its writes and the log stay small,
// and the real away in the book is kept through it.
TEST(HostMovedTake, AFloodOfAwayIdsKeepsTheBookTheLogAndTheWritesSmall) {
  TempDir dir;
  env::Fixed env({{"PATH", "/nowhere"}});
  cloud::host::Settings settings{(dir / "local.sock").string(), "s3cret", dir / "data", dir / "home",
                                 panex::Owned::vorn(dir / "panex.toml")};
  // The core keeps this pointer, so `env` is declared before `core` and outlives it.
  settings.env = &env;
  auto core = HostCore::make(std::move(settings));
  const auto path = dir / "data/moved.json";
  // `with_moved` changes the book and saves it as well, which is why the file can be loaded right
  // after as the state to compare with.
  core->with_moved([](Book& book) {
    book.aways.push_back(Away{.away_id = kAway,
                              .reason = "gone",
                              .at = 5,
                              .device_id = "mac1",
                              .state = "started",
                              .agents = {Agent{.mark_id = "m1", .target = "api-2", .state = "working", .at = 6}}});
  });
  const Book before = Book::load(path);
  ASSERT_EQ(before.aways.size(), 1u);
  // Waits for the background jobs in real time and gives up after 100,000 short sleeps. The
  // assertion leaves only the lambda, so the test goes on after a timeout.
  const auto settle = [&] {
    for (int i = 0; i < 100000 && core->running_jobs.load() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_EQ(core->running_jobs.load(), 0u);
  };

  // Taken after the setup, so only what the flood causes is counted. The captured log is written
  // to a file and counts too.
  const uint64_t written_before = written_so_far();
  testing::internal::CaptureStderr();
  // Eight different ids of 1 MiB each, 8 MiB in all. That equals the limit on writes below, so
  // writing each id out in full just once would already break it.
  for (int i = 0; i < 8; ++i) cloud::host_moved::take_away(*core, std::string(1 << 20, char('a' + i)), "gone");
  constexpr int kShort = 100;
  for (int i = 0; i < kShort; ++i) {
    cloud::host_moved::take_away(*core, "junk-" + std::to_string(i), "gone");
    // Each take-over ends before the next begins, so the limit on how many run at once doesn't
    // turn ids away, and every one of them gets as far as the book.
    settle();
  }
  // The last id is repeated 100 times. It is in the book already, so the repeats must add no entry
  // and next to nothing to the log and the writes.
  for (int i = 0; i < kShort; ++i) cloud::host_moved::take_away(*core, "junk-" + std::to_string(kShort - 1), "gone");
  const std::string said = testing::internal::GetCapturedStderr();
  const uint64_t written = written_so_far() - written_before;

  // 10,000 bytes of log for 208 calls, less than 49 bytes for each, so the repeats can't each have
  // a full line.
  EXPECT_LT(said.size(), 100u * kShort);
  EXPECT_NE(said.find("host: the move aaaa"), std::string::npos) << said.substr(0, 500);
  EXPECT_EQ(said.find(std::string(200, 'a')), std::string::npos) << "ids are cut in the log";
  EXPECT_LT(fs::file_size(path), 8u << 10);
  EXPECT_LT(written, 8u << 20);
  const Book book = core->moved.with([](const Book& b) { return b; });
  // The real away plus the most that may stay of those that took nothing over.
  EXPECT_LE(book.aways.size(), 1 + cloud::moved::most_untaken);
  // The real away is the oldest in the book, and still it is not the one to go: room is made among
  // the entries that took nothing over.
  EXPECT_EQ(book.aways.front(), before.aways.front());
  EXPECT_EQ(book.aways.back().away_id, "junk-" + std::to_string(kShort - 1));
  EXPECT_EQ(book.aways.back().state, "failed");

  // What the next start reads: the real away, and what stayed of the rest.
  const Book loaded = Book::load(path);
  EXPECT_EQ(loaded, book);
}

// While 16 take-overs wait on the control service, a 17th id is left out
// and not booked; it is taken once they have ended.
TEST(HostMovedTake, SixteenTakeOversAtOnceAtMost) {
  // A control service that takes connections and never answers them.
  const int quiet = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system pick a free port, and `getsockname` below reads which one it was, so
  // tests can run side by side.
  sockaddr_in addr{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  ASSERT_EQ(bind(quiet, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Nothing calls `accept`. The system completes connections by itself as long as the queue has
  // room, and 64 is well above 16, so each client connects and then waits for an answer.
  ASSERT_EQ(listen(quiet, 64), 0);
  socklen_t size = sizeof addr;
  ASSERT_EQ(getsockname(quiet, reinterpret_cast<sockaddr*>(&addr), &size), 0);
  TempDir dir;
  env::Fixed env({{"PATH", "/nowhere"},
                  {"VORN_AI_URL", "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port))},
                  {"VORN_MACHINE_TOKEN", "mt"}});
  cloud::host::Settings settings{(dir / "local.sock").string(), "s3cret", dir / "data", dir / "home",
                                 panex::Owned::vorn(dir / "panex.toml")};
  settings.env = &env;
  auto core = HostCore::make(std::move(settings));

  testing::internal::CaptureStderr();
  for (int i = 0; i < 16; ++i) cloud::host_moved::take_away(*core, "away-" + std::to_string(i), "gone");
  cloud::host_moved::take_away(*core, "one-more", "gone");
  // The 16 are in the book while they are still running, as an away is booked before the control
  // service has answered. The 17th left no entry, so its id isn't taken for a known one when it
  // comes again.
  EXPECT_EQ(core->moved.with([](const Book& b) { return b.aways.size(); }), 16u);
  // The connections waiting in the queue are reset: every take-over fails.
  close(quiet);
  for (int i = 0; i < 100000 && core->running_jobs.load() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  ASSERT_EQ(core->running_jobs.load(), 0u);
  // The same id as the one left out before. All jobs have ended, so there is room for it now.
  cloud::host_moved::take_away(*core, "one-more", "gone");
  for (int i = 0; i < 100000 && core->running_jobs.load() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("host: the move one-more wasn't taken: 16 others are being taken"), std::string::npos) << said;
  // Past 16 that failed before taking anything over, the oldest went.
  const Book book = core->moved.with([](const Book& b) { return b; });
  // One more after the 16 would make 17, so "away-0" was dropped: the book now runs from "away-1"
  // to "one-more".
  ASSERT_EQ(book.aways.size(), 16u);
  EXPECT_EQ(book.aways.front().away_id, "away-1");
  EXPECT_EQ(book.aways.back().away_id, "one-more");
}

}  // namespace
