// Who posts alerts for questions that waited, what they say, and posting
// one batch at a time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "alert/alert.h"
#include "alert_post/alert_post.h"

namespace {

// The entry gets a question only when a prompt or a subject is given. With neither, it waits
// without any question, which is a case of its own for the wording.
inbox::Entry waiting(std::string target, std::optional<std::string> prompt, std::optional<std::string> subject) {
  inbox::Entry entry{.target = std::move(target)};
  if (prompt || subject) {
    question::Question q;
    q.id = "q";
    q.prompt = std::move(prompt);
    q.subject = std::move(subject);
    entry.question = q;
  }
  return entry;
}

TEST(Alert, NotificationWords) {
  EXPECT_EQ(alert::notification_for(waiting("fix-tests", "Run the tests?", "Bash")),
            (alert::Notification{"Vorn", "fix-tests is waiting for you", "Run the tests?"}));
  // The body is the prompt if there is one, then the subject, then a fixed sentence.
  EXPECT_EQ(alert::notification_for(waiting("w1", std::nullopt, "Bash")).body, "Bash");
  EXPECT_EQ(alert::notification_for(waiting("w1", std::nullopt, std::nullopt)).body, "Waiting for an answer");
  auto bare = waiting("w1", std::nullopt, std::nullopt);
  // The helper can't build a question that has neither prompt nor subject, so it is set by hand.
  // It must read the same as having no question at all.
  bare.question = question::Question{.id = "q"};
  EXPECT_EQ(alert::notification_for(bare).body, "Waiting for an answer");
}

TEST(Alert, TheAppPostsForFiveSeconds) {
  clocks::Manual clock;
  alert::use_clock(clock);
  alert::app_posts();
  EXPECT_TRUE(alert::app_is_posting());
  // The two steps pin the edge of the window: at 4999 ms the app still counts as posting, at
  // exactly 5000 ms it no longer does.
  clock.advance(std::chrono::milliseconds(4999));
  EXPECT_TRUE(alert::app_is_posting());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(alert::app_is_posting());
  // The manual clock is a local of this test, so the real one goes back before it is destroyed.
  alert::use_clock(clocks::real());
}

TEST(Alert, OneBatchPostsAtATime) {
  // Shared with the posting threads, which may outlive the test.
  struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::vector<alert::Notification> shown;
  };
  auto seen = std::make_shared<Seen>();
  alert::use_poster([seen](const alert::Notification& note) {
    std::unique_lock lock(seen->mutex);
    // Holds the first batch open until the test sets release, so the second call surely arrives
    // while posting is under way. The wait gives up the mutex, which lets the test take it.
    seen->changed.wait(lock, [&] { return seen->release; });
    seen->shown.push_back(note);
    seen->changed.notify_all();
  });
  alert::post_in_background({waiting("a", "A?", std::nullopt), waiting("b", std::nullopt, std::nullopt)});
  // Dropped: the first batch is still being posted.
  alert::post_in_background({waiting("c", "C?", std::nullopt)});
  {
    std::unique_lock lock(seen->mutex);
    seen->release = true;
    seen->changed.notify_all();
    ASSERT_TRUE(seen->changed.wait_for(lock, std::chrono::seconds(30), [&] { return seen->shown.size() == 2; }));
    EXPECT_EQ(seen->shown[0].title, "a is waiting for you");
    EXPECT_EQ(seen->shown[1].body, "Waiting for an answer");
  }
  // Once the thread is through, a new batch posts.
  bool posted = false;
  // Showing the second note doesn't mean the posting thread has finished, so a batch sent now may
  // still be dropped. Sending again up to 3000 times with a 10 ms wait allows about 30 seconds.
  // Several of these batches may get through, hence more than 2 notes and not exactly 3.
  for (int i = 0; i < 3000 && !posted; ++i) {
    alert::post_in_background({waiting("d", "D?", std::nullopt)});
    std::unique_lock lock(seen->mutex);
    posted = seen->changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return seen->shown.size() > 2; });
  }
  ASSERT_TRUE(posted);
  std::unique_lock lock(seen->mutex);
  EXPECT_EQ(seen->shown[2].title, "d is waiting for you");
  // Looks through all the notes once a later batch has posted, so a batch that was merely delayed
  // and not dropped would have had time to show.
  for (const auto& note : seen->shown) EXPECT_NE(note.title, "c is waiting for you");
  alert::use_poster(alert::post);
}

}  // namespace
