#include "common/hpke_pool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/hpke.h"

namespace {

using namespace std::chrono_literals;

std::optional<std::thread> no_thread(std::function<void()>) { return std::nullopt; }

// Waits, within a generous limit, until the pool holds `n` pairs.
bool holds(const hpke::Pool& pool, size_t n) {
  for (auto give_up = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < give_up;) {
    if (pool.ready() >= n) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// The pair seals: the receiver's decapsulation finds the same secret.
void seals_with(hpke::Ephemeral pair) {
  const auto sk = hpke::derive_private("receiver");
  const hpke::Own receiver{sk, *hpke::public_of(sk)};
  const auto enc = pair.public_key;
  auto sent = hpke::encap(receiver.public_key(), nullptr, std::move(pair));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->enc, enc);
  auto got = hpke::decap(sent->enc, receiver, nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes(), sent->shared_secret.bytes());
}

// However many take and however fast, from however many threads, no pair
// is handed out twice, and each one seals.
TEST(HpkePool, NoPairIsHandedOutTwice) {
  struct Case {
    size_t capacity;
    int threads;
    int takes_each;
    bool with_thread;
  };
  for (const Case& c : std::vector<Case>{{8, 1, 200, true}, {1, 1, 50, true}, {8, 4, 60, true}, {8, 4, 20, false}}) {
    SCOPED_TRACE(testing::Message() << c.capacity << " pairs, " << c.threads << " threads, thread " << c.with_thread);
    hpke::Pool pool(c.capacity, c.with_thread ? &hpke::Pool::start_thread : &no_thread);
    std::mutex lock;
    std::vector<hpke::Key> seen;
    std::vector<std::thread> takers;
    for (int t = 0; t < c.threads; ++t) {
      takers.emplace_back([&] {
        for (int i = 0; i < c.takes_each; ++i) {
          auto pair = pool.take();
          ASSERT_TRUE(pair);
          ASSERT_TRUE(pair->object);
          std::lock_guard hold(lock);
          seen.push_back(pair->public_key);
        }
      });
    }
    for (auto& taker : takers) taker.join();
    EXPECT_EQ(seen.size(), size_t(c.threads * c.takes_each));
    EXPECT_EQ(std::set(seen.begin(), seen.end()).size(), seen.size());
    if (!c.with_thread) {
      EXPECT_EQ(pool.ready(), 0u);
    }
    auto last = pool.take();
    ASSERT_TRUE(last);
    seals_with(std::move(*last));
  }
}

TEST(HpkePool, AFullPoolHandsOutItsPairsOldestFirstAndFillsAgain) {
  hpke::Pool pool(3);
  ASSERT_TRUE(pool.take());
  ASSERT_TRUE(holds(pool, 3));
  std::vector<hpke::Key> taken;
  for (int i = 0; i < 3; ++i) {
    auto pair = pool.take();
    ASSERT_TRUE(pair);
    taken.push_back(pair->public_key);
    seals_with(std::move(*pair));
  }
  EXPECT_TRUE(holds(pool, 3));
  EXPECT_EQ(std::set(taken.begin(), taken.end()).size(), 3u);
}

TEST(HpkePool, WhenItsThreadCantStartEveryTakeMakesItsOwn) {
  int tries = 0;
  hpke::Pool pool(8, [&](std::function<void()>) -> std::optional<std::thread> {
    ++tries;
    return std::nullopt;
  });
  for (int i = 0; i < 3; ++i) {
    auto pair = pool.take();
    ASSERT_TRUE(pair);
    seals_with(std::move(*pair));
  }
  EXPECT_EQ(tries, 1) << "tried once, not on every take";
  EXPECT_EQ(pool.ready(), 0u);
}

TEST(HpkePool, AStoppedPoolStillGivesPairs) {
  hpke::Pool pool(4);
  ASSERT_TRUE(pool.take());
  ASSERT_TRUE(holds(pool, 1));
  pool.stop();
  EXPECT_EQ(pool.ready(), 0u) << "the waiting pairs are wiped";
  auto pair = pool.take();
  ASSERT_TRUE(pair);
  seals_with(std::move(*pair));
  EXPECT_EQ(pool.ready(), 0u) << "no thread again";
}

// What a forked child saw: the pairs its pool held, the one it took,
// whether it sealed, and the pairs its pool held after.
struct ChildReport {
  size_t ready;
  hpke::Key taken;
  bool sealed;
  size_t ready_after;
};

// A child forked from a sealing process never gets a pair its parent
// holds: its pool starts empty, and what it takes the parent never had.
// It makes its pairs on the spot, starting no thread.
TEST(HpkePool, AForkedChildSharesNoPairWithItsParent) {
  const auto sk = hpke::derive_private("receiver");
  ASSERT_TRUE(hpke::seal(*hpke::public_of(sk), nullptr, "info", "", "first"));
  auto& pool = hpke::Pool::process();
  ASSERT_TRUE(holds(pool, 8));

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    ChildReport report{hpke::Pool::process().ready(), {}, false, 0};
    if (auto pair = hpke::Pool::process().take()) report.taken = pair->public_key;
    report.sealed = hpke::seal(*hpke::public_of(sk), nullptr, "info", "", "child").has_value();
    report.ready_after = hpke::Pool::process().ready();
    _exit(write(out[1], &report, sizeof report) == sizeof report ? 0 : 1);
  }
  close(out[1]);
  // The parent's pairs at the fork, oldest first, as the parent takes them.
  std::set<hpke::Key> parents;
  for (int i = 0; i < 8; ++i) {
    auto pair = pool.take();
    ASSERT_TRUE(pair);
    parents.insert(pair->public_key);
  }
  ChildReport report{};
  const auto got = read(out[0], &report, sizeof report);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, ssize_t(sizeof report));
  EXPECT_EQ(report.ready, 0u);
  EXPECT_FALSE(parents.contains(report.taken));
  EXPECT_TRUE(report.sealed);
  EXPECT_EQ(report.ready_after, 0u);
}

}  // namespace
