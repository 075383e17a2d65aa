/*
 * Checks the main queue, the background pool and the observable values that the app's forms of
 * these share. Work posted to a queue waits until a thread drains or runs it, and a background job
 * hands its result back through such a post. The tests therefore look at a result twice, before
 * the drain and after it. The observable tests cover what an observer is told and how a
 * subscription ends.
 */
#include "vornshared/runtime/background.h"
#include "vornshared/runtime/main_queue.h"
#include "vornshared/runtime/observable.h"
#include "manual_main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VornShared;

TEST(AppMainQueue, RunsPostedWorkInOrderWhenDrained) {
  VornSharedTest::ManualMainQueue main;
  std::vector<int> ran;
  main.post([&] { ran.push_back(1); });
  main.post([&] {
    ran.push_back(2);
    EXPECT_TRUE(main.isCurrent());
    // Posted while the queue is being drained, and still run by that same drain, which is why it
    // counts 3.
    main.post([&] { ran.push_back(3); });
  });
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(main.isCurrent());
  EXPECT_EQ(main.drain(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(main.drain(), 0u);
}

TEST(AppMainQueue, RunServesOtherThreadsUntilStopped) {
  VornSharedTest::ManualMainQueue main;
  std::vector<std::thread::id> where;
  std::thread runner([&] { main.run(); });
  for (int i = 0; i < 3; ++i) main.post([&] { where.push_back(std::this_thread::get_id()); });
  // Posted last, so the three jobs before it have run by the time the queue stops. The join then
  // makes `where` readable here without a lock.
  main.post([&] { main.stop(); });
  runner.join();
  ASSERT_EQ(where.size(), 3u);
  for (auto id : where) EXPECT_NE(id, std::this_thread::get_id());
}

// The last work run may end the queue's owner, and the queue with it, at
// once: the post that brought it must be done with the queue by then.
TEST(AppMainQueue, WorkThatEndsTheQueueFindsThePosterDoneWithIt) {
  // The clash between a returning post and the queue's end depends on timing, so many rounds give
  // it a chance to show.
  for (int round = 0; round < 200; ++round) {
    auto main = std::make_unique<MainQueue>();
    // The poster goes through a plain pointer, because the runner thread resets `main` itself.
    auto* queue = main.get();
    std::thread runner([&main] {
      main->run();
      main.reset();
    });
    queue->post([queue] { queue->stop(); });
    runner.join();
  }
}

TEST(AppBackground, ResultsComeBackOnTheMainQueue) {
  VornSharedTest::ManualMainQueue main;
  std::vector<std::string> got;
  {
    Background pool(2);
    for (int i = 0; i < 4; ++i)
      pool.run([i] { return std::to_string(i); }, main, [&](std::string text) { got.push_back(text); });
  }  // the pool finishes its jobs before it goes
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(main.drain(), 4u);
  // Two threads may finish the jobs in any order.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST(AppBackground, WithoutThreadsJobsRunAtOnce) {
  VornSharedTest::ManualMainQueue main;
  Background inline_(0);
  auto caller = std::this_thread::get_id();
  std::thread::id ranOn;
  int result = 0;
  inline_.run(
      [&] {
        ranOn = std::this_thread::get_id();
        return 7;
      },
      main, [&](int r) { result = r; });
  EXPECT_EQ(ranOn, caller);
  // The job has already run on the caller's thread, but its result still waits for the drain.
  EXPECT_EQ(result, 0);
  main.drain();
  EXPECT_EQ(result, 7);
}

TEST(AppObservable, TellsObserversOfChangesOnly) {
  Observable<std::string> name("a");
  std::vector<std::string> seen;
  auto watch = name.observe([&](const std::string& now) { seen.push_back(now); });
  name.set("b");
  name.set("b");
  name.set("c");
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(name.get(), "c");
  watch.reset();
  name.set("d");
  EXPECT_EQ(seen.size(), 2u);
}

TEST(AppObservable, AnObserverMayCancelAnotherWhileTold) {
  Observable<int> value;
  int firstTold = 0, secondTold = 0;
  Subscription second;
  auto first = value.observe([&](const int&) {
    ++firstTold;
    // Cancels the second observer between its registration and its turn in this same change, so it
    // must not be told of it.
    second.reset();
  });
  second = value.observe([&](const int&) { ++secondTold; });
  value.set(1);
  EXPECT_EQ(firstTold, 1);
  EXPECT_EQ(secondTold, 0);
}

TEST(AppObservable, ASubscriptionMayOutliveItsProperty) {
  Subscription watch;
  {
    Observable<int> value;
    watch = value.observe([](const int&) {});
  }
  watch.reset();  // nothing left to cancel, nothing breaks
}
