// The phones' push notices follow the quiet hours the person chose: held
// while quiet hours let no question through, and a change of the hours
// between two offers is told to the room once.
#include "app_world.h"
#include "phone.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

class VornAppPhonePushes : public ::testing::Test, public AppWorld {
 protected:
  // The model's clock starts at midnight (UTC, the model's calendar); moves it on to `minute` of the day.
  void at(int minute) {
    auto now = VornKit::QuietHours::minutes(model->clock()->wall(), model->calendar());
    clock->advance(std::chrono::minutes((minute - now + 1440) % 1440));
  }
};

TEST_F(VornAppPhonePushes, AnOfferHoldsThemWhileQuietHoursLetNoQuestionThrough) {
  struct Case {
    const char* quiet;
    int minute;
    bool held;
  } cases[] = {
      {"quiet off", 23 * 60, false},
      {"quiet 22:00 08:00 nothing", 21 * 60 + 59, false},
      {"quiet 22:00 08:00 nothing", 22 * 60, true},
      {"quiet 22:00 08:00 nothing", 7 * 60 + 59, true},
      {"quiet 22:00 08:00 nothing", 8 * 60, false},
      {"quiet 22:00 08:00 questions", 23 * 60, false},  // a phone's push is a question
  };
  for (const auto& c : cases) {
    type(c.quiet);
    at(c.minute);
    VornApp::PhonePushes pushes{.told = !c.held};
    EXPECT_EQ(pushes.forOffer(*model), c.held) << c.quiet << " at " << c.minute;
    EXPECT_EQ(pushes.told, c.held);
  }
}

TEST_F(VornAppPhonePushes, AChangeBetweenOffersIsToldOnce) {
  type("quiet 22:00 08:00 nothing");
  at(21 * 60 + 59);
  VornApp::PhonePushes pushes;
  EXPECT_FALSE(pushes.forOffer(*model));
  EXPECT_EQ(pushes.changed(*model), std::nullopt);
  at(22 * 60);
  EXPECT_EQ(pushes.changed(*model), true);
  EXPECT_EQ(pushes.changed(*model), std::nullopt);
  EXPECT_TRUE(pushes.forOffer(*model));
  // Letting questions through frees them at once, without waiting for the morning.
  type("quiet 22:00 08:00 questions");
  EXPECT_EQ(pushes.changed(*model), false);
  EXPECT_EQ(pushes.changed(*model), std::nullopt);
  type("quiet 22:00 08:00 nothing");
  EXPECT_EQ(pushes.changed(*model), true);
  at(8 * 60);
  EXPECT_EQ(pushes.changed(*model), false);
}

}  // namespace
}  // namespace VornKitTest
