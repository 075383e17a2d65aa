// The sheet, tiles and frames, the segmented control and group, the place
// filter, settings rows and the digit slots.
#include "vornshared/phonekit/phonekit.h"
#include "views_probe.h"
#include "vornshared/views/views.h"

#include "support/screen_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VornShared;
using namespace VornShared::views;
using VornSharedTest::all;
using VornSharedTest::isShape;
using VornSharedTest::isText;

namespace {

std::size_t moves(const Path& path) {
  return static_cast<std::size_t>(
      std::count_if(path.begin(), path.end(), [](const PathSegment& s) { return s.kind == PathSegment::Kind::move; }));
}

TEST(PhoneSheet, TileIsTheFaceOnAnInkSquare) {
  Harness screen([] { return VornTile{88, false}.body(); });
  const Laid& tile = screen.screen();
  EXPECT_EQ(tile.frame.size(), (Size{88, 88}));
  EXPECT_TRUE(tile.node->hidden);
  auto squares = all(tile, isShape(Shape::Form::roundedRect));
  ASSERT_FALSE(squares.empty());
  EXPECT_DOUBLE_EQ(squares.front()->node->shape.radius, 0.28 * 88);
  EXPECT_EQ(squares.front()->node->paint.fill, VornColour::ink);
  // The face inside is 0.62 of the side, centred.
  EXPECT_NEAR(tile.content().width, 54.56, 1e-9);
  EXPECT_NEAR(tile.content().x, (88 - 54.56) / 2, 1e-9);
}

TEST(PhoneSheet, DotGridHasADotPerCentre) {
  Path dots = DotGrid{22, PhoneColour::edge}.dots({100, 50});
  ASSERT_EQ(moves(dots), 10u);
  std::vector<Point> centres;
  for (std::size_t i = 0; i < dots.size(); ++i)
    if (dots[i].kind == PathSegment::Kind::move) centres.push_back({dots[i].to.x - 0.75, dots[i].to.y});
  EXPECT_EQ(centres.front(), (Point{11, 11}));
  EXPECT_EQ(centres[4], (Point{99, 11}));
  EXPECT_EQ(centres.back(), (Point{99, 33}));
  // Drawn at 65 % of the colour's opacity, hidden, filling its space.
  Harness screen([] { return DotGrid{22, PhoneColour::edge}.body().frame({.width = 100, .height = 50}); });
  auto drawn = all(screen.screen(), isShape(Shape::Form::path));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0]->node->paint.fill, PhoneColour::edge.withOpacity(0.65));
  EXPECT_TRUE(screen.spoken().empty());
}

TEST(PhoneSheet, DotGridOfNoSpacingOrNoSpaceDrawsNothing) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double spacing;
    Size size;
  } cases[] = {{0, {100, 50}}, {-1, {100, 50}},    {nan, {100, 50}},    {22, {0, 0}},
               {22, {10, 50}}, {1e-9, {390, 800}}, {22, {infinity, 50}}};
  for (const Case& c : cases) {
    EXPECT_TRUE((DotGrid{c.spacing, PhoneColour::edge}.dots(c.size).empty())) << c.spacing << " " << c.size.width;
    if (c.size != Size{100, 50}) continue;
    Harness screen([&] { return DotGrid{c.spacing, PhoneColour::edge}.body().frame({.width = 100, .height = 50}); });
    EXPECT_TRUE(all(screen.screen(), isShape(Shape::Form::path)).empty()) << c.spacing;
  }
}

TEST(PhoneSheet, FrameClipsItsIllustrationAndSpeaksNothing) {
  Harness screen([] { return IllustrationFrame{120, text("Too large").frame({.width = 900, .height = 400})}.body(); });
  const Laid& frame = screen.screen();
  EXPECT_EQ(frame.frame.size(), (Size{390, 120}));
  EXPECT_TRUE(frame.node->clipped);
  EXPECT_EQ(frame.node->clipRadius, 22);
  EXPECT_TRUE(screen.spoken().empty());
  std::string svg = screen.svg();
  EXPECT_NE(svg.find("clip-path"), std::string::npos);
}

TEST(PhoneSheet, ShortContentSitsAtTheBottom) {
  Node sheet = PhoneSheet{text("Hero"), text("Content")}.body();
  Laid laid = layout(sheet, Harness::testEnvironment(), FixedMetrics(), {390, 800});
  const Laid* content = nullptr;
  const Laid* hero = nullptr;
  for (const Laid* t : all(laid, isText("Content"))) content = t;
  for (const Laid* t : all(laid, isText("Hero"))) hero = t;
  ASSERT_TRUE(content && hero);
  EXPECT_EQ(laid.frame.height, 800);
  // 24 under the content, the hero 20 above the sheet's 28-point top.
  EXPECT_NEAR(content->content().maxY(), 800 - 24, 1e-9);
  EXPECT_NEAR(hero->content().maxY(), content->content().y - 28 - 20, 1e-9);
  EXPECT_GT(hero->content().y, 400);
}

// The segmented control over a caller's value, with every write counted.
struct Segments {
  std::string selection;
  std::vector<std::string> writes;
  bool fills = true;
  Node body() {
    using Segment = PhoneSegmented<std::string>::Segment;
    PhoneSegmented<std::string> control{
        {Segment{"a", "Alpha", "seg-a", 7}, Segment{"b", "Beta", "seg-b", 0}, Segment{"c", "Gamma", "seg-c", -2},
         Segment{"d", "Delta", "seg-d", std::nullopt}},
        {[this] { return selection; },
         [this](std::string v) {
           writes.push_back(v);
           selection = v;
         }},
        fills};
    return control.body();
  }
};

bool hasPill(const Laid& segment) {
  return !all(segment, [](const Laid& l) {
            return l.node->kind == Node::Kind::shape && l.node->shape.form == Shape::Form::capsule &&
                   l.node->paint.fill == PhoneColour::controlOn;
          }).empty();
}

std::vector<std::string> withPill(const Harness& screen) {
  std::vector<std::string> out;
  for (const char* id : {"seg-a", "seg-b", "seg-c", "seg-d"})
    if (hasPill(*screen.find(id))) out.push_back(id);
  return out;
}

TEST(PhoneSegmented, PillFollowsTheSelectionOnePerTap) {
  Segments segments{"none"};
  Harness screen([&] { return segments.body(); });
  EXPECT_TRUE(withPill(screen).empty());  // matches no segment: no pill
  ASSERT_TRUE(screen.tap("seg-c"));
  EXPECT_EQ(segments.writes, (std::vector<std::string>{"c"}));
  EXPECT_EQ(withPill(screen), (std::vector<std::string>{"seg-c"}));
  EXPECT_TRUE(screen.find("seg-c")->node->traits & Trait::selected);
  EXPECT_FALSE(screen.find("seg-a")->node->traits & Trait::selected);
  ASSERT_TRUE(screen.tap("seg-a"));
  ASSERT_TRUE(screen.tap("seg-a"));  // the selected one again: written again, nothing moves
  EXPECT_EQ(segments.writes, (std::vector<std::string>{"c", "a", "a"}));
  EXPECT_EQ(withPill(screen), (std::vector<std::string>{"seg-a"}));
  // The track moves with the panel spring keyed on the selection, still under test.
  EXPECT_EQ(screen.screen().node->animatedValue, "seg-a");
  EXPECT_EQ(screen.screen().node->animation, Motion::panel);
  EXPECT_FALSE(animationOf(screen.screen()));
  Harness moving([&] { return segments.body(); }, VornSharedTest::moving());
  EXPECT_EQ(animationOf(moving.screen()), Motion::panel);
}

TEST(PhoneSegmented, OnlyCountsOfOneOrMoreShow) {
  Segments segments{"a"};
  Harness screen([&] { return segments.body(); });
  EXPECT_EQ(screen.spoken(),
            (std::vector<std::string>{"Alpha 7, button, selected", "Beta, button", "Gamma, button", "Delta, button"}));
  const Laid* title = all(*screen.find("seg-a"), isText("Alpha")).front();
  const Laid* count = all(*screen.find("seg-a"), isText("7")).front();
  EXPECT_NEAR(count->frame.x - title->frame.maxX(), 5, 1e-9);
  EXPECT_EQ(count->env.font.design, Design::monospaced);
}

TEST(PhoneSegmented, FilledSegmentsShareTheWidthNaturalOnesDoNot) {
  for (bool fills : {true, false}) {
    Segments segments{"a", {}, fills};
    Harness screen([&] { return segments.body(); });
    double a = screen.find("seg-a")->frame.width, d = screen.find("seg-d")->frame.width;
    if (fills) {
      EXPECT_NEAR(a, d, 1e-9);
      EXPECT_NEAR(screen.screen().frame.width, 390, 1e-9);
    } else {
      EXPECT_LT(screen.screen().frame.width, 390);
    }
    EXPECT_GE(screen.find("seg-b")->frame.height, PhoneTokens::Size::segment);
  }
}

TEST(PhoneGroup, HeaderReadsAsOneHeading) {
  struct Case {
    std::optional<long long> count;
    std::optional<std::string> summary;
    std::string spoken;
    bool dot;
  } cases[] = {
      {std::nullopt, std::nullopt, "Agents", false},
      {0, std::nullopt, "Agents", false},
      {3, "2 waiting", "Agents, 3, 2 waiting", true},
      {std::nullopt, "", "Agents", true},
  };
  for (const Case& c : cases) {
    Harness screen(
        [&] { return PhoneGroup{"Agents", c.count, c.summary, "person", PhoneColour::done, text("Row")}.body(); });
    std::vector<std::string> spoken = screen.spoken();
    ASSERT_EQ(spoken.size(), 2u);
    EXPECT_EQ(spoken[0], c.spoken + ", heading");
    EXPECT_EQ(spoken[1], "Row");
    const Laid* heading = findLabel(screen, c.spoken);
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->node->traits & Trait::header);
    EXPECT_EQ(!all(screen.screen(), isText("\u00B7")).empty(), c.dot) << c.spoken;
  }
}

TEST(PlaceControl, NarrowsToAllMacOrCloud) {
  PlaceFilter place = PlaceFilter::mac;
  int writes = 0;
  Harness screen([&] {
    return PlaceControl{{[&] { return place; },
                         [&](PlaceFilter p) {
                           ++writes;
                           place = p;
                         }},
                        "All",
                        "Mac",
                        "Cloud",
                        "Show"}
        .body();
  });
  EXPECT_EQ(placeFilterAllCases, (std::array{PlaceFilter::all, PlaceFilter::mac, PlaceFilter::cloud}));
  const Laid* control = screen.find("place-control");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->node->label, "Show");
  EXPECT_TRUE(screen.find("place-mac")->node->traits & Trait::selected);
  struct Tap {
    const char* id;
    PlaceFilter then;
  } taps[] = {{"place-all", PlaceFilter::all},
              {"place-all", PlaceFilter::all},
              {"place-cloud", PlaceFilter::cloud},
              {"place-mac", PlaceFilter::mac}};
  int expected = 0;
  for (const Tap& t : taps) {
    ASSERT_TRUE(screen.tap(t.id)) << t.id;
    EXPECT_EQ(place, t.then) << t.id;
    EXPECT_EQ(writes, ++expected);
    EXPECT_TRUE(screen.find(t.id)->node->traits & Trait::selected);
  }
  // No segment shows a count: each button holds its title alone.
  for (const char* id : {"place-all", "place-mac", "place-cloud"})
    EXPECT_EQ(all(*screen.find(id), [](const Laid& l) { return l.node->kind == Node::Kind::text; }).size(), 1u);
}

TEST(SettingRow, DetailOnlyWhenThereIsOne) {
  for (std::optional<std::string> detail : {std::optional<std::string>{}, std::optional<std::string>{""},
                                            std::optional<std::string>{"Tell me when an agent needs me"}}) {
    Harness screen([&] { return SettingRow{"Notifications", detail, "paperplane", text("On")}.body(); });
    std::vector<std::string> expected{"Notifications"};
    if (detail && !detail->empty()) expected.push_back(*detail);
    expected.push_back("On");
    EXPECT_EQ(screen.spoken(), expected);  // the icon tile is hidden
    EXPECT_GE(screen.screen().frame.height, PhoneTokens::Size::rowMinHeight);
    const Laid* title = findText(screen, "Notifications");
    const Laid* tile = all(screen.screen(), VornSharedTest::isSymbol("paperplane")).front();
    if (!detail || detail->empty()) {
      EXPECT_NEAR(title->frame.midY(), tile->frame.midY(), 1e-9);
    }
  }
}

TEST(SettingSection, LabelSurfaceAndFootnoteTenApart) {
  Harness both([] { return SettingSection{"Phone", "Asks for Face ID.", text("Row")}.body(); });
  EXPECT_EQ(both.spoken(), (std::vector<std::string>{"Phone, heading", "Row", "Asks for Face ID."}));
  const Laid& stack = both.screen();
  ASSERT_EQ(stack.children.size(), 3u);
  EXPECT_NEAR(stack.children[1].frame.y - stack.children[0].frame.maxY(), 10, 1e-9);
  EXPECT_NEAR(stack.children[2].frame.y - stack.children[1].frame.maxY(), 10, 1e-9);
  Harness bare([] { return SettingSection{std::nullopt, std::nullopt, text("Row")}.body(); });
  EXPECT_EQ(bare.screen().children.size(), 1u);
  Harness empty([] { return SettingSection{"", "", text("Row")}.body(); });
  EXPECT_EQ(empty.screen().children.size(), 3u);  // empty texts count as present
}

TEST(DigitSlots, OnlyDecimalDigitsBecomeSlots) {
  struct Case {
    const char* code;
    std::vector<int> digits;
  } cases[] = {
      {"12 34", {1, 2, 3, 4}},
      {"123-456", {1, 2, 3, 4, 5, 6}},
      {"\u0661\u0662\u0663", {1, 2, 3}},  // Arabic-Indic
      {"\uFF17", {7}},                    // full width
      {"\u00B2\u00B3", {}},               // superscripts have a value but are no decimal digits
      {"\u216B", {}},                     // a Roman numeral
      {"a1b", {1}},
      {"", {}},
      {"1\xFF"
       "2",
       {1, 2}},  // a broken byte is skipped
  };
  for (const Case& c : cases) EXPECT_EQ(DigitSlots::digits(c.code), c.digits) << c.code;
}

// The slots drawn and the border of each, left to right.
std::vector<bool> landedBorders(const Laid& root) {
  std::vector<bool> out;
  for (const Laid* l : all(root, isShape(Shape::Form::roundedRect)))
    if (l->node->paint.stroke) out.push_back(*l->node->paint.stroke == PhoneColour::edge);
  return out;
}

std::size_t separators(const Laid& root) { return all(root, isShape(Shape::Form::capsule)).size(); }

TEST(DigitSlots, GroupsAndSpeaksTheCode) {
  struct Case {
    const char* code;
    std::size_t slots, dashAfter;  // 0: none
  } cases[] = {{"123456", 6, 3}, {"123 456", 6, 3}, {"12345", 5, 2}, {"7", 1, 0}};
  for (const Case& c : cases) {
    Harness screen([&] { return DigitSlots{c.code}.body(); });
    EXPECT_EQ(landedBorders(screen.screen()), std::vector<bool>(c.slots, true)) << c.code;
    EXPECT_EQ(screen.spoken(), (std::vector<std::string>{std::string("Number ") + c.code}));
    const Laid& row = screen.screen().children.front();
    ASSERT_EQ(row.children.size(), c.slots);
    for (std::size_t i = 0; i < c.slots; ++i)
      EXPECT_EQ(separators(row.children[i]), i + 1 == c.dashAfter ? 1u : 0u) << c.code << " " << i;
  }
  Harness empty([] { return DigitSlots{""}.body(); });
  EXPECT_TRUE(all(empty.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::shape; }).empty());
  EXPECT_TRUE(empty.spoken().empty());
}

TEST(DigitSlots, RollInLandsOneEveryStepAndRestartsForANewCode) {
  std::string code = "123456";
  auto rollIn = std::make_shared<DigitSlots::RollIn>();
  Harness screen([&] { return DigitSlots{code, rollIn}.body(); }, VornSharedTest::moving());
  auto landedCount = [&] {
    auto borders = landedBorders(screen.screen());
    return std::count(borders.begin(), borders.end(), true);
  };
  struct At {
    double seconds;
    long landed;
  } times[] = {{0, 0}, {0.29, 0}, {0.301, 1}, {0.71, 1}, {0.721, 2}, {0.301 + 5 * 0.42, 6}, {9, 6}};
  double now = 0;
  for (const At& t : times) {
    advance(screen, t.seconds - now);
    now = t.seconds;
    EXPECT_EQ(landedCount(), t.landed) << t.seconds;
  }
  code = "987 654";  // a new code empties the slots and rolls in from the left
  screen.rebuild();
  EXPECT_EQ(landedCount(), 0);
  advance(screen, 0.301);
  EXPECT_EQ(landedCount(), 1);
  advance(screen, 0.42);
  EXPECT_EQ(landedCount(), 2);
  screen.rebuild();  // the same code again: the run goes on
  EXPECT_EQ(landedCount(), 2);
}

TEST(DigitSlots, StillShowsEveryDigitAtOnce) {
  Environment env = VornSharedTest::moving();
  env.reduceMotion = true;
  Harness screen([] { return DigitSlots{"4821"}.body(); }, env);
  EXPECT_EQ(landedBorders(screen.screen()), std::vector<bool>(4, true));
  // Each landed reel rests on its digit, fully seen.
  for (const char* digit : {"4", "8", "2", "1"}) {
    bool resting = false;
    for (const Laid* t : all(screen.screen(), isText(digit))) resting |= t->node->offset.y == 0;
    EXPECT_TRUE(resting) << digit;
  }
}

}  // namespace
