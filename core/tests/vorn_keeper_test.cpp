/*
 * Runs the keeper on its own thread and steps it from one sleep to the next, against a scripted
 * panex or a home where none is found. The keeper and the test share the setup state, the size and
 * a clock. A sleep on that clock holds the keeper still, so the test can change the script, read
 * the state or swap the stderr capture without racing it. The length asked for tells where the
 * keeper is: 2 s between probes when ready, 100 ms while a new server comes up, 200 ms while
 * waiting to retry. To end it, the stop flag is set and the sleep released.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "panex/server.h"
#include "panex_fake.h"
#include "vorn/vorn.h"

namespace {

using namespace std::chrono_literals;
using panex_test::FakePanex;
using vorn::Reason;
using vorn::SetupState;

// A clock whose sleeps wait for the test: each one blocks until the test
// lets it pass, then moves the time on by what was slept.
class GatedClock : public clocks::Clock {
 public:
  clocks::Steady now() override {
    std::lock_guard<std::mutex> l(m_);
    return now_;
  }
  clocks::Wall wall() override { return clocks::Wall{}; }
  void sleep(clocks::Duration d) override {
    std::unique_lock<std::mutex> l(m_);
    pending_ = d;
    cv_.notify_all();
    // Blocks on the pass count rather than on the notification, so a pass granted before the sleep
    // began still counts.
    cv_.wait(l, [&] { return passes_ > 0; });
    --passes_;
    pending_.reset();
    // Time moves only here, so ten seconds of retry pauses cost the test no real time.
    now_ += d;
    ++slept_;
    cv_.notify_all();
  }

  // Waits until someone sleeps; gives how long they asked for.
  clocks::Duration sleeper() {
    std::unique_lock<std::mutex> l(m_);
    // A sleep that already has a pass is about to end, so it isn't reported. After open() the
    // count stays above zero for good in practice, and this would wait forever.
    cv_.wait(l, [&] { return pending_.has_value() && passes_ == 0; });
    return *pending_;
  }
  // Lets one sleep end and waits until it has.
  void pass() {
    std::unique_lock<std::mutex> l(m_);
    // Counts ended sleeps instead of looking at pending_: the keeper may be in its next sleep
    // before this thread wakes, and pending_ would then be set again.
    int before = slept_;
    ++passes_;
    cv_.notify_all();
    cv_.wait(l, [&] { return slept_ > before; });
  }
  // Lets every sleep from now on pass at once.
  void open() {
    std::lock_guard<std::mutex> l(m_);
    // A large count rather than a flag, so sleep() can go on taking one off each time.
    passes_ = 1 << 30;
    cv_.notify_all();
  }
  // Passes sleeps until a sleep of this length is asked for.
  void pass_until_asked(clocks::Duration d) {
    while (sleeper() != d) pass();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  clocks::Steady now_{};
  std::optional<clocks::Duration> pending_;
  int passes_ = 0;
  int slept_ = 0;
};

// A keeper on its own thread, stopped and joined when the test ends.
class Running {
 public:
  explicit Running(panex::Flocket own) : own_(std::move(own)) {
    size_->with([](panex::Size& s) { s = {120, 40}; });
    thread_ = std::thread([this] {
      // The callback counts its calls and reports success; the comma expression returns true
      // whatever the count.
      vorn::Keeper{own_, setup_, size_, [this] { return ++watchers_, true; }, clock_}.run();
    });
  }
  ~Running() {
    // Stop is set before the clock opens, so the keeper finds it when its sleep ends instead of
    // running on through free sleeps. The join must come before the members go, since the thread
    // uses them.
    setup_->with([](vorn::Setup& s) { s.stop = true; });
    clock_.open();
    thread_.join();
  }

  GatedClock& clock() { return clock_; }
  vorn::Setup setup() {
    // Returns a copy made under the lock, so the checks that follow look at one moment's state.
    return setup_->with([](vorn::Setup& s) { return s; });
  }
  void ask_retry() { vorn::retry(*setup_); }
  int watchers() const { return watchers_; }
  std::string status() { return vorn::status(*setup_).dump(); }

 private:
  panex::Flocket own_;
  locks::Shared<vorn::Setup> setup_ = locks::shared<vorn::Setup>("setup lock");
  locks::Shared<panex::Size> size_ = locks::shared<panex::Size>("size lock");
  GatedClock clock_;
  std::atomic<int> watchers_ = 0;
  std::thread thread_;
};

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Steps on by one character, so overlapping matches count too: "aa" is found twice in "aaa".
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Just the start of the line; the cause of the failure follows it.
const std::string kRetryLine = "vorn: couldn't start Vorn's panex, will retry: ";

TEST(VornKeeper, StartsInTheWorkingState) {
  auto s = locks::shared<vorn::Setup>("setup lock");
  // nlohmann::json keeps object keys sorted, so the dump is in alphabetical order and can be
  // compared as text.
  EXPECT_EQ(vorn::status(*s).dump(),
            R"({"message":"Getting Vorn's terminals ready…","note":null,"reason":null,"state":"working"})");
  // No keeper runs here: a retry request only sets the flag and answers with an empty object.
  EXPECT_EQ(vorn::retry(*s), nlohmann::json::object());
  EXPECT_TRUE(s->with([](vorn::Setup& x) { return x.retry; }));
}

TEST(VornKeeper, MissingPanexIsRetriedEveryTenSecondsOrOnRequest) {
  panex_test::TempHome home;
  testing::internal::CaptureStderr();
  {
    Running keeper(panex::Owned::vorn(home.dir() / "config/wendle/panex.toml"));
    auto& clock = keeper.clock();
    EXPECT_EQ(clock.sleeper(), 200ms);
    auto s = keeper.setup();
    EXPECT_EQ(s.state, SetupState::failed);
    EXPECT_EQ(s.reason, Reason::panex_missing);
    EXPECT_EQ(s.message, "Can't find panex. Install it from https://panex.dev, then check again.");
    EXPECT_EQ(keeper.status(), R"({"message":"Can't find panex. Install it from https://panex.dev, then check again.",)"
                               R"("note":null,"reason":"panex_missing","state":"failed"})");

    // 49 pauses of 200 ms make 9.8 s, still short of the next try. The pass after these reaches 10
    // s and brings the second line.
    for (int i = 0; i < 49; ++i) clock.pass();
    // pass() returns as soon as the sleep ends, with the keeper still at work. Waiting for its
    // next sleep makes sure that whatever it logs is in the capture.
    clock.sleeper();
    EXPECT_EQ(count(testing::internal::GetCapturedStderr(), kRetryLine), 1u);
    testing::internal::CaptureStderr();
    clock.pass();
    clock.sleeper();
    EXPECT_EQ(count(testing::internal::GetCapturedStderr(), kRetryLine), 1u);

    testing::internal::CaptureStderr();
    // Asked just after a try, so the ten seconds are far from over: a new try after one 200 ms
    // pause can only come from the request. The keeper clears the flag as it takes it.
    keeper.ask_retry();
    clock.pass();
    clock.sleeper();
    EXPECT_FALSE(keeper.setup().retry);
  }
  // Read after the block, when the keeper has been joined and can't write to stderr any more.
  EXPECT_EQ(count(testing::internal::GetCapturedStderr(),
                  kRetryLine + "Can't run panex: No such file or directory. Install it, then try again.\n"),
            1u);
}

TEST(VornKeeper, VersionNote) {
  // Only a version that can be read and isn't a tested one gets a note; text without a version is
  // let through silently.
  struct Case {
    const char* version;
    std::optional<std::string> note;
  } cases[] = {
      {"panex 1.2.3\n", "panex 1.2.3 hasn't been tested with Vorn. If something looks wrong, this may be why."},
      {"panex 0.9.5\n", std::nullopt},
      {"panex 0.9.3\n", std::nullopt},
      {"something else\n", std::nullopt},
  };
  for (const auto& c : cases) {
    FakePanex fake;
    fake.on("--version").says(c.version);
    testing::internal::CaptureStderr();
    Running keeper(panex::Owned::vorn(fake.dir() / "config/wendle/panex.toml"));
    EXPECT_EQ(keeper.clock().sleeper(), 2s);
    auto s = keeper.setup();
    EXPECT_EQ(s.state, SetupState::ready);
    EXPECT_EQ(s.message, "Ready.");
    EXPECT_EQ(s.reason, std::nullopt);
    EXPECT_EQ(s.note, c.note);
    EXPECT_EQ(keeper.watchers(), 1);
    // The fake's default answers are enough to pass for a running instance, so the keeper adopts
    // it and starts nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorn: adopted Vorn's panex, already running\n");
  }
}

TEST(VornKeeper, RestartsAStoppedInstanceAndWatchesItOnce) {
  FakePanex fake;
  auto up = fake.dir() / "up";
  panex_test::write_file(up, "");
  // Rules are tried in the order they were added: while the file is there the listing works, and
  // once it's removed the failing rule below takes over. That makes the file the switch for a
  // server that is up or down.
  fake.on("agent list").while_file(up).says(R"({"result":{"agents":[]}})");
  fake.on("agent list").fails(1, R"({"error":{"code":"no_server","message":"not running"}})");
  // Has to come before the plain "server" rule, which would match this command as well.
  fake.on("server reload-config").says("");
  // exec keeps the shell's process id, so the id written to the file is that of the sleep, which
  // the test kills at the end.
  fake.on("server").does("echo $$ > '" + (fake.dir() / "pid").string() + "'; exec sleep 30");
  Running keeper(panex::Owned::vorn(fake.dir() / "config/wendle/panex.toml"));
  auto& clock = keeper.clock();
  EXPECT_EQ(clock.sleeper(), 2s);
  EXPECT_EQ(keeper.setup().state, SetupState::ready);

  std::filesystem::remove(up);
  testing::internal::CaptureStderr();
  clock.pass();
  EXPECT_EQ(clock.sleeper(), 100ms);  // waiting for the new server to answer
  auto s = keeper.setup();
  EXPECT_EQ(s.state, SetupState::working);
  EXPECT_EQ(s.message, "Vorn's terminals stopped. Starting them again…");

  panex_test::write_file(up, "");
  // Stops at the 2 s sleep without passing it, so the keeper is held in the ready state for the
  // checks.
  clock.pass_until_asked(2s);
  EXPECT_EQ(keeper.setup().state, SetupState::ready);
  // The callback ran when the instance was adopted and isn't run again for the restarted one.
  EXPECT_EQ(keeper.watchers(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorn: started Vorn's panex\n");
  ::kill(std::stoi(panex_test::read_file(fake.dir() / "pid")), SIGKILL);
}

TEST(VornKeeper, RetryAskedWhileReadyEndsTheNextWaitAtOnce) {
  FakePanex fake;
  auto up = fake.dir() / "up";
  panex_test::write_file(up, "");
  fake.on("agent list").while_file(up).says(R"({"result":{"agents":[]}})");
  fake.on("agent list").fails(1, "not running");
  fake.on("server reload-config").says("");
  fake.on("server").fails(1, "can't");
  Running keeper(panex::Owned::vorn(fake.dir() / "config/wendle/panex.toml"));
  auto& clock = keeper.clock();
  EXPECT_EQ(clock.sleeper(), 2s);
  keeper.ask_retry();
  clock.pass();
  // A probe that finds the server well doesn't use up the request; it stays set for the next
  // failure.
  EXPECT_TRUE(keeper.setup().retry);

  std::filesystem::remove(up);
  testing::internal::CaptureStderr();
  clock.pass();
  clock.pass_until_asked(200ms);
  auto s = keeper.setup();
  EXPECT_EQ(s.state, SetupState::failed);
  EXPECT_EQ(s.reason, Reason::failed);
  EXPECT_EQ(s.message,
            "Vorn couldn't start its terminals. panex failed: Vorn's panex exited as it started (exit status: 1) "
            "Vorn keeps trying.");
  EXPECT_FALSE(s.retry);
  // The first failed start logs a line, the pending request ends its wait before any sleep, and
  // the second failed start logs another. Only then is 200 ms asked for.
  EXPECT_EQ(count(testing::internal::GetCapturedStderr(), kRetryLine), 2u);
}

TEST(VornKeeper, StopRequestEndsTheKeeper) {
  FakePanex fake;
  auto setup = locks::shared<vorn::Setup>("setup lock");
  auto size = locks::shared<panex::Size>("size lock", panex::Size{80, 24});
  GatedClock clock;
  // Runs the keeper without Running, whose destructor opens the clock. Here it gets a single pass
  // after the stop, so a keeper that slept again would hang the join.
  std::thread t([&] {
    vorn::Keeper{panex::Owned::vorn(fake.dir() / "config/wendle/panex.toml"), setup, size, [] { return true; }, clock}
        .run();
  });
  EXPECT_EQ(clock.sleeper(), 2s);
  // The config is written before the first ready pause, with the shared size of 80 by 24 in it.
  EXPECT_EQ(panex_test::read_file(fake.dir() / "config/wendle/panex.toml"), panex::server::config_text(80, 24));
  setup->with([](vorn::Setup& s) { s.stop = true; });
  clock.pass();
  t.join();  // ends within the probe pause
  EXPECT_EQ(setup->with([](vorn::Setup& s) { return s.state; }), SetupState::ready);
}

}  // namespace
