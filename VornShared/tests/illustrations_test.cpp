/*
 * Draws the illustrations in a test harness and checks the laid-out tree, the list of drawn items
 * and the SVG text. Motion is off in the plain test environment; movingAt turns it on and picks
 * the time, so an animated picture can be caught at a known point of its cycle. Entrances are
 * tested twice over: by calling run with chosen times, and by advancing a harness until the
 * picture settles. Most timing is counted from referenceDate, because the looping pictures take
 * their phase from it.
 */
#include "vornshared/illustrations/illustrations.h"
#include "views_probe.h"
#include "vornshared/phonekit/phonekit.h"
#include "vornshared/views/views.h"

#include "support/screen_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace VornShared;
using namespace VornShared::views;
using VornSharedTest::all;
using VornSharedTest::isShape;

namespace {

constexpr double referenceDate = 978307200;  // 2001-01-01 in Unix seconds

Environment movingAt(double unixSeconds) {
  Environment env = Harness::testEnvironment();
  env.motionStill = false;
  env.startedAt = unixSeconds;
  return env;
}

Date dateAt(double unixSeconds) {
  // Date{} is the Unix epoch, so the seconds can be added to it directly once they are cast to the
  // clock's own tick.
  return Date{} + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(unixSeconds));
}

// Keeps the drawing order, which callers rely on: they take drawn[0] as the shield's fill and the
// first matching stroke as link 0's signal.
std::vector<DisplayItem> paths(const Harness& screen) {
  std::vector<DisplayItem> out;
  for (DisplayItem& item : displayList(screen.screen()))
    if (item.kind == DisplayItem::Kind::path) out.push_back(std::move(item));
  return out;
}

// Width and dash must match exactly, so a line that was scaled when it should not be drops out of
// the count. An empty dash asks for solid strokes.
std::size_t strokedWith(const std::vector<DisplayItem>& items, double width, std::vector<double> dash) {
  return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [&](const DisplayItem& i) {
    return i.paint.stroke && i.paint.lineWidth == width && i.paint.dash == dash;
  }));
}

TEST(Illustrations, HiddenFromAccessibilityAndFittedInTheirBox) {
  struct Case {
    const char* name;
    std::function<Node()> build;
    Size box;
  } cases[] = {
      {"hub", [] { return HubIllustration{HubIllustration::State::live}.body(); }, {640, 480}},
      {"inbox", [] { return InboxIllustration{}.body(); }, {260, 165}},
      {"cleared", [] { return ClearedIllustration{}.body(); }, {120, 88}},
  };
  // One offer is too wide and the other too tall for all three boxes, so height limits the scale
  // in the first and width in the second.
  for (const Case& c : cases)
    for (Size offered : {Size{800, 300}, Size{300, 800}}) {
      Harness screen([&] { return c.build().frame({.width = offered.width, .height = offered.height}); });
      EXPECT_TRUE(screen.spoken().empty()) << c.name;
      const Laid& picture = screen.screen();
      ASSERT_EQ(picture.node->kind, Node::Kind::reader);
      EXPECT_TRUE(picture.node->hidden);
      // The smaller ratio wins, so the whole picture fits. The 640 by 480 hub offered 800 by 300
      // gets min(1.25, 0.625) and is drawn 400 by 300; offered 300 by 800 it gets about 0.469 and
      // is 300 by 225.
      double s = std::min(offered.width / c.box.width, offered.height / c.box.height);
      EXPECT_NEAR(picture.content().width, c.box.width * s, 1e-9) << c.name;
      EXPECT_NEAR(picture.content().height, c.box.height * s, 1e-9) << c.name;
      EXPECT_NEAR(picture.content().midX(), offered.width / 2, 1e-9) << c.name;  // centred
      EXPECT_NEAR(picture.content().midY(), offered.height / 2, 1e-9) << c.name;
    }
  // No box is measured for these, only their silence. The stack holds real text, \"Done\", which
  // must not be spoken either.
  for (Node still : {ShieldIllustration{"checkmark", PhoneColour::done}.body(), LockMark{40}.body(),
                     NotificationStack{{{"Done", "checkmark", PhoneColour::done}}}.body()}) {
    Harness screen([&] { return still; });
    EXPECT_TRUE(screen.spoken().empty());
  }
}

TEST(HubIllustration, EachLookStrokesItsLinks) {
  using S = HubIllustration::State;
  // Quiet looks the same with or without motion. Live always keeps its four steady lines and adds
  // either a dashed overlay at rest or four solid signals in motion, never both. Lost swaps the
  // steady lines for grey dashes.
  struct Case {
    S state;
    bool moving;
    std::size_t steady, dashedOverlay, greyDashes, signals;
  } cases[] = {
      {S::quiet, false, 4, 0, 0, 0}, {S::quiet, true, 4, 0, 0, 0}, {S::live, false, 4, 4, 0, 0},
      {S::live, true, 4, 0, 0, 4},   {S::lost, true, 0, 0, 4, 0},
  };
  // Each signal mid-run: link 0 at phase 0.5, the others a quarter on each.
  double date = referenceDate + 0.5 * 5.4;
  for (const Case& c : cases) {
    Environment env = c.moving ? movingAt(date) : Harness::testEnvironment();
    // Twice the design size: the rings' widths scale, the links' do not.
    Harness screen([&] { return HubIllustration{c.state}.body().frame({.width = 1280, .height = 960}); }, env);
    auto drawn = paths(screen);
    EXPECT_EQ(strokedWith(drawn, 1.5, {}), c.steady);
    EXPECT_EQ(strokedWith(drawn, 3, {4, 22}), c.dashedOverlay);
    EXPECT_EQ(strokedWith(drawn, 1.5, {3, 6}), c.greyDashes);
    EXPECT_EQ(strokedWith(drawn, 3, {}), c.signals);
    // The frame is exactly twice 640 by 480, so these are design widths of 30, 26 and 22 doubled,
    // and comparing doubles for equality holds. The link widths above are the same as at the
    // design size.
    EXPECT_EQ(strokedWith(drawn, 60, {}) + strokedWith(drawn, 52, {}) + strokedWith(drawn, 44, {}), 3u);
    bool lost = c.state == S::lost;
    for (const Laid* mark : all(screen.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::symbol; }))
      EXPECT_EQ(mark->env.foreground, lost ? PhoneColour::muted : PhoneColour::text);
  }
}

TEST(HubIllustration, SignalsFadeInAndOutOverTheirRun) {
  struct Case {
    // Half opacity comes 0.05 after the start of the run but 0.09 before its end, so the two fades
    // are not mirror images.
    double phase, opacity;
  } cases[] = {{0.05, 0.5}, {0.5, 1}, {0.91, 0.5}};
  for (const Case& c : cases) {
    Harness screen(
        [] { return HubIllustration{HubIllustration::State::live}.body().frame({.width = 640, .height = 480}); },
        movingAt(referenceDate + c.phase * 5.4));
    auto drawn = paths(screen);
    // Link 0's signal is the first solid 3-point stroke drawn.
    auto signal = std::find_if(drawn.begin(), drawn.end(), [](const DisplayItem& i) {
      return i.paint.stroke && i.paint.lineWidth == 3 && i.paint.dash.empty();
    });
    ASSERT_NE(signal, drawn.end());
    // Doubles near 978307200 lie about 1.2e-7 seconds apart, so the phase can't be met exactly.
    // That is why the tolerance is 1e-6 here and not the 1e-9 used for sizes.
    EXPECT_NEAR(signal->paint.strokeOpacity, c.opacity, 1e-6) << c.phase;
  }
}

TEST(ShieldAndLock, KeepTheirSizes) {
  Harness shield([] { return ShieldIllustration{"checkmark", PhoneColour::done}.body(); });
  EXPECT_EQ(shield.screen().frame.size(), (Size{104, 124}));
  auto drawn = paths(shield);
  ASSERT_EQ(drawn.size(), 4u);  // fill, wash, outline, then the symbol
  // The outline fills the frame's height, about 103 wide and centred.
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  // Measures the end points of the segments, not the control points of curves, and leaves out
  // closing segments so that they can't stretch the box.
  for (const PathSegment& s : drawn[0].path) {
    if (s.kind == PathSegment::Kind::close) continue;
    minX = std::min(minX, s.to.x), maxX = std::max(maxX, s.to.x);
    minY = std::min(minY, s.to.y), maxY = std::max(maxY, s.to.y);
  }
  // One design unit is 124 / 120, about 1.033 points: the path is 80 units or 82.67 points wide
  // and runs from 4.13 down to 118.83. Its centre, 52, is half the frame's width of 104.
  double s = 124.0 / 120;
  EXPECT_NEAR(maxX - minX, 80 * s, 1e-9);
  EXPECT_NEAR(minY, 4 * s, 1e-9);
  EXPECT_NEAR(maxY, 115 * s, 1e-9);
  EXPECT_NEAR((minX + maxX) / 2, 52, 1e-9);
  // The wash: the tint from nothing at the top to 12 % at the bottom.
  EXPECT_EQ(drawn[1].paint.fillOpacity, 0);
  EXPECT_NEAR(drawn[1].paint.fillEndOpacity, 0.12, 1e-12);
  // Differing start and end opacities have to reach the SVG as a gradient, not as one flat fill.
  EXPECT_NE(shield.svg().find("linearGradient"), std::string::npos);

  Harness lock([] { return LockMark{40}.body(); });
  auto glyph = paths(lock);
  ASSERT_EQ(glyph.size(), 2u);
  EXPECT_NEAR(glyph[1].paint.lineWidth, 1.6, 1e-12);  // 2 units of 0.8
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const PathSegment& p : glyph[0].path) {
    if (p.kind == PathSegment::Kind::close) continue;
    left = std::min(left, p.to.x), right = std::max(right, p.to.x);
    top = std::min(top, p.to.y), bottom = std::max(bottom, p.to.y);
  }
  // At 0.8 points to the unit, the lock's first path is 14 units wide and 10 high.
  EXPECT_NEAR(right - left, 11.2, 1e-9);
  EXPECT_NEAR(bottom - top, 8, 1e-9);
}

TEST(InboxIllustration, EntranceStepsAtTheirTimes) {
  auto state = std::make_shared<InboxIllustration::State>();
  InboxIllustration::Entrance entrance(state, 0);
  // run answers whether steps are still to come, so it turns false on the very tick that reaches
  // stage 4. The times 0.079 and 0.08, and 0.559 and 0.56, show that a step is taken at its exact
  // time and not a millisecond before.
  struct At {
    double seconds;
    int stage;
    bool going;
  } times[] = {{0, 0, true},    {0.079, 0, true}, {0.08, 1, true},  {0.3, 2, true},
               {0.38, 3, true}, {0.559, 3, true}, {0.56, 4, false}, {5, 4, false}};
  for (const At& t : times) {
    EXPECT_EQ(entrance.run(t.seconds), t.going) << t.seconds;
    EXPECT_EQ(state->stage, t.stage) << t.seconds;
  }
  // Index 2 is the third step. Its time stays 0.38 although run was called three more times after
  // it, so a taken step is not stamped again.
  EXPECT_DOUBLE_EQ(state->takenAt[2], 0.38);
  // A late tick takes every step due at once.
  auto late = std::make_shared<InboxIllustration::State>();
  InboxIllustration::Entrance behind(late, 1);
  EXPECT_FALSE(behind.run(9));
  EXPECT_EQ(late->stage, 4);
}

TEST(InboxIllustration, ViewDroppedMidwayIsWrittenNoMore) {
  auto state = std::make_shared<InboxIllustration::State>();
  auto entrance = std::make_shared<InboxIllustration::Entrance>(state, 0);
  EXPECT_TRUE(entrance->run(0.25));
  EXPECT_EQ(state->stage, 2);
  // The weak pointer shows that the entrance keeps no owning reference: once the test lets go of
  // the state it is destroyed, and a later run must report false, even at 0.3 when steps would
  // still be due.
  std::weak_ptr<InboxIllustration::State> gone = state;
  state.reset();  // the view goes away with its state; the task lives on
  EXPECT_TRUE(gone.expired());
  EXPECT_FALSE(entrance->run(0.3));
  EXPECT_FALSE(entrance->run(1));
}

double wholeOpacity(const Harness& screen) {
  // The picture's outermost group: the zstack the design is drawn in holds it.
  for (const DisplayItem& item : displayList(screen.screen()))
    if (item.kind == DisplayItem::Kind::group && !item.hidden) return item.effects.opacity;
  // With no visible group drawn the answer is fully opaque, so the 0 expected further down can
  // come only from a group really drawn at 0.
  return 1;
}

TEST(InboxIllustration, StillShowsTheFinishedPictureAtOnce) {
  Harness still([] { return InboxIllustration{}.body().frame({.width = 260, .height = 165}); });
  EXPECT_EQ(wholeOpacity(still), 1);
  // The state is made here and handed in, so the test can follow the stage while the harness runs
  // the entrance.
  auto state = std::make_shared<InboxIllustration::State>();
  Harness moving([&] { return InboxIllustration{state}.body().frame({.width = 260, .height = 165}); },
                 movingAt(referenceDate));
  EXPECT_EQ(state->stage, 0);
  EXPECT_EQ(wholeOpacity(moving), 0);  // invisible before the first step
  // Thirty seconds is far past the last step at 0.56, which leaves time for the animations that
  // the steps start to finish too.
  advance(moving, 30);
  EXPECT_EQ(state->stage, 4);
  EXPECT_EQ(moving.svg(), still.svg());  // settled, the same as at rest
  // A new illustration gets a state of its own; sharing the finished one would skip its entrance.
  EXPECT_EQ(InboxIllustration{}.state->stage, 0);
}

TEST(ClearedIllustration, EntrancePopsTicksThenTheBadge) {
  auto build = [] { return ClearedIllustration{}.body().frame({.width = 120, .height = 88}); };
  Harness still(build);
  std::string rest = still.svg();
  Harness moving(build, movingAt(referenceDate));
  // At the start only the back card shows: the front group and badge are off.
  auto opacities = [&] {
    std::vector<double> out;
    for (const DisplayItem& item : displayList(moving.screen()))
      if (item.kind == DisplayItem::Kind::group) out.push_back(item.effects.opacity);
    return out;
  };
  auto first = opacities();
  EXPECT_EQ(std::count(first.begin(), first.end(), 0.0), 5);  // group, three ticks, badge
  advance(moving, 0.6);                                       // two ticks started, the third and the badge not yet
  auto mid = opacities();
  // At least two, because a tick that has only just started may still be drawn at 0 as well.
  EXPECT_GE(std::count(mid.begin(), mid.end(), 0.0), 2);
  advance(moving, 3);
  // Unlike the inbox picture, this one never settles into its resting SVG, so the end is judged by
  // no group being left at 0.
  EXPECT_NE(moving.svg(), rest);  // the badge's pulse runs only with motion
  auto end = opacities();
  EXPECT_EQ(std::count(end.begin(), end.end(), 0.0), 0);
  EXPECT_EQ(rest.find("opacity=\"0\""), std::string::npos);
}

TEST(NotificationStack, FrontIndexFromWholePeriodsSince2001) {
  // The index is floor(seconds since 2001 / 3.2) modulo the count. At 22.5 seconds that is 7, and
  // 7 mod 5 is 2; at -0.1 it is -1, which wraps to 4. In C++ % keeps the minus sign, hence the + 5
  // and second % in the last row. A count of 0 must give 0 without dividing by it.
  struct Case {
    double unixSeconds;
    std::size_t count;
    std::size_t front;
  } cases[] = {
      {referenceDate, 0, 0},
      {referenceDate + 100, 0, 0},
      {referenceDate - 100, 1, 0},
      {referenceDate + 3.2 * 7 + 0.1, 1, 0},
      {referenceDate, 5, 0},
      {referenceDate + 3.1, 5, 0},
      {referenceDate + 3.2 * 3 + 0.1, 5, 3},
      {referenceDate + 3.2 * 7 + 0.1, 5, 2},
      {referenceDate - 0.1, 5, 4},  // the period before 2001
      {referenceDate - 3.2 * 2 - 0.1, 5, 2},
      {0, 5, static_cast<std::size_t>((static_cast<long long>(std::floor(-referenceDate / 3.2)) % 5 + 5) % 5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NotificationStack::frontIndex(dateAt(c.unixSeconds), c.count, true), c.front)
        << c.unixSeconds << " n " << c.count;
    // The bound is at least 1, so that index 0 also passes for an empty stack.
    EXPECT_LT(NotificationStack::frontIndex(dateAt(c.unixSeconds), c.count, true), std::max<std::size_t>(c.count, 1));
    EXPECT_EQ(NotificationStack::frontIndex(dateAt(c.unixSeconds), c.count, false), 0u);
  }
}

TEST(NotificationStack, ThreeCardsShowByDepth) {
  std::vector<NotificationStack::Item> items;
  for (const char* words : {"one", "two", "three", "four", "five"})
    items.push_back({words, "checkmark", PhoneColour::done});
  for (bool moving : {false, true}) {
    // One period on: with motion the second item is in front.
    Environment env = moving ? movingAt(referenceDate + 3.3) : Harness::testEnvironment();
    Harness screen([&] { return NotificationStack{items}.body(); }, env);
    const Laid& stack = screen.screen().children.front();
    // All five cards are laid out, including the two at opacity 0.
    ASSERT_EQ(stack.children.size(), 5u);
    // Drawn deepest first: depths 4, 3, 2, 1, 0.
    double opacities[] = {0, 0, 0.5, 0.75, 1};
    // Each step of depth takes 0.06 off the scale: depth 4 gives 1 - 0.24 = 0.76.
    double scales[] = {0.76, 0.82, 0.88, 0.94, 1};
    for (std::size_t k = 0; k < 5; ++k) {
      EXPECT_NEAR(stack.children[k].node->opacity, opacities[k], 1e-12);
      EXPECT_NEAR(stack.children[k].node->scale, scales[k], 1e-12);
    }
    std::string front = moving ? "two" : "one";
    auto shownTexts = [&](const Laid& card) {
      std::vector<std::string> out;
      for (const Laid* t : all(card, [](const Laid& l) { return l.node->kind == Node::Kind::text; }))
        out.push_back(t->node->text);
      return out;
    };
    // The last child is drawn on top, so it is the front card. At 3.3 seconds one period of 3.2
    // has passed, which makes that the second item, and the animated value is its index as text.
    EXPECT_EQ(shownTexts(stack.children[4]), (std::vector<std::string>{"Vorn", front}));
    EXPECT_EQ(stack.node->animatedValue, moving ? "1" : "0");
  }
  // An empty stack in motion must still build, with no front item to look up.
  Harness empty([] { return NotificationStack{}.body(); }, movingAt(referenceDate + 50));
  EXPECT_TRUE(empty.screen().children.front().children.empty());
}

}  // namespace
