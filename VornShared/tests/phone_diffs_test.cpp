/*
 * Checks how a paired phone asks the Mac for the diff of one file and what it makes of the answer.
 * SetUp waits until the phone holds recap `t1`, because a diff can be asked for only through a
 * recap. Each test then sets what the recording core answers, or checks that it was never asked.
 */
#include "phone_fixture.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

class PhoneDiffsTest : public PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    phone = paired();
    room->offer(std::vector<TaskRecap>{finished("t1")});
    ASSERT_TRUE(eventually([&] { return phone->recaps().contains("t1"); }));
  }
  std::unique_ptr<PhoneSession> phone;
};

TEST_F(PhoneDiffsTest, ADiffWaitsForTheMacsAnswer) {
  auto recap = phone->recaps().at("t1");
  EXPECT_EQ(recap.diffs, true);
  ASSERT_TRUE(recap.undo);
  EXPECT_TRUE(phone->questions().contains(recap.undo->questionId));

  // Task and path are left empty here, so the ones checked below come from the request.
  recording.diff = {"", "", TaskDiff::State::lines, 1, 0, false, false, {}, std::nullopt};
  auto got = phone->diff("t1", "src/cart.c");
  ASSERT_TRUE(got) << describe(got.error());
  ASSERT_TRUE(*got);
  EXPECT_EQ((*got)->taskId, "t1");
  EXPECT_EQ((*got)->path, "src/cart.c");
  EXPECT_EQ((*got)->state, TaskDiff::State::lines);
  EXPECT_EQ(phone->diffs().count(TaskDiff::key("t1", "src/cart.c")), 1u);
}

TEST_F(PhoneDiffsTest, ARefusedDiffShowsWhatTheMacSaid) {
  recording.refusals["diff"] = CoreRefusal{"gone", "That copy of the file is gone."};
  auto got = phone->diff("t1", "src/pay.c");
  // A refusal by the Mac still counts as an answer: the call succeeds and the diff carries the
  // refusal.
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->state, TaskDiff::State::refused);
  EXPECT_EQ((*got)->said, "That copy of the file is gone.");
}

TEST_F(PhoneDiffsTest, OnlyAListedFileOfARecapThatOffersDiffsIsAskedFor) {
  // The first pair names a file the recap doesn't list, the second a task without a recap.
  for (auto [task, path] :
       std::vector<std::pair<std::string, std::string>>{{"t1", "src/other.c"}, {"t9", "src/cart.c"}}) {
    auto got = phone->diff(task, path);
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error(), PhoneError(PhoneFailure{PhoneFailure::Case::notOffered}));
  }
  EXPECT_EQ(recording.count("diff"), 0u);
}

TEST_F(PhoneDiffsTest, AGivenNumberLeavesTheSavedOne) {
  auto seq = phone->state()->seq;
  ASSERT_TRUE(phone->requestDiff("t1", "src/cart.c", 1));
  EXPECT_EQ(phone->state()->seq, seq);
}

}  // namespace
