/*
 * Checks the path from a tree of nodes to what a user sees, hears and touches. layout places a
 * node under an Environment, a proposal and text metrics; effectsOf, displayList and the geometry
 * check read the placed tree, and svg writes the display list. Harness runs a build function and
 * lays out its result, so a changed variable or environment shows only after a rebuild, which
 * typing and tapAt do themselves. Fixed metrics make positions exact enough to work out by hand;
 * the real fonts of FreeTypeMetrics have a test of their own.
 */
#include "vornshared/views/views.h"
#include "views_probe.h"

#include <gtest/gtest.h>

#include <clocale>
#include <algorithm>
#include <deque>
#include <locale>
#include <regex>
#include <set>

using namespace VornShared::views;

namespace {

// 10-point text under fixed metrics: 6 points a character, 12 a line.
Environment tenPoint() {
  // Each call returns its own copy, so a test can set the clock, text size or motion without
  // touching another.
  Environment env = Harness::testEnvironment();
  env.font = {.size = 10};
  return env;
}

// A placed tree points into its nodes: the tests' nodes are kept to the end.
const Node& kept(Node node) {
  // A deque doesn't move its elements when it grows at the end, so references handed out earlier
  // stay good; a vector could move them.
  static std::deque<Node> nodes;
  return nodes.emplace_back(std::move(node));
}

// The node goes through kept first because the Laid returned still points at it after this
// function has ended.
Laid laidOut(Node node, Proposal proposal) {
  return layout(kept(std::move(node)), tenPoint(), FixedMetrics(), proposal);
}

// A letter starts a command, and commas or spaces part its numbers. A command with too few is
// dropped, and surplus numbers are ignored. Only capitals draw here, so l and z add nothing.
// Exponents aren't read: in L1e1 20 the e starts a new command, which leaves L with one number.
// Numbers before the first letter count as a move.
TEST(ViewsPath, ReadsTheGrammar) {
  using K = PathSegment::Kind;
  auto move = [](double x, double y) { return PathSegment{K::move, {}, {}, {x, y}}; };
  auto line = [](double x, double y) { return PathSegment{K::line, {}, {}, {x, y}}; };
  PathSegment close{K::close, {}, {}, {}};
  struct Case {
    const char* text;
    Path path;
  } cases[] = {
      {"", {}},
      {"M10 10 L20 20 30 30", {move(10, 10), line(20, 20)}},
      {"M10,10L20,20", {move(10, 10), line(20, 20)}},
      {"M10 10 l20 20", {move(10, 10)}},
      {"M10 10 L1e1 20", {move(10, 10)}},
      {"10 10 L20 20", {move(10, 10), line(20, 20)}},
      {"M0 0 L5 5 Z M9 9 L1 1 Z", {move(0, 0), line(5, 5), close, move(9, 9), line(1, 1), close}},
      {"M0 0 z", {move(0, 0)}},
      {"M1,,  2 L+3 -4.5", {move(1, 2), line(3, -4.5)}},
      {"M1\t2 L3 4", {line(3, 4)}},  // a tab spoils its token: the move is left with one number
      {"M1 2 L3\n 4", {move(1, 2)}},
      {"M1 2 C1 2 3 4 5", {move(1, 2)}},
      {"M1 2 C1 2 3 4 5 6 7", {move(1, 2), {K::cubic, {1, 2}, {3, 4}, {5, 6}}}},
      {"M1.5.5 2 L3 4", {line(3, 4)}},
      {"M1 2 Lé3 4", {move(1, 2)}},  // any letter is a command, one that draws nothing here
      {"1,5 2", {move(1, 5)}},       // a decimal comma splits the number: a lone move, nothing drawn
  };
  for (const auto& c : cases) EXPECT_EQ(readPath(c.text), c.path) << c.text;
}

// The square's side is the rectangle's shorter one, and the rest is split evenly. In 200 by 100
// the side is 100 and x starts at (200 - 100) / 2 = 50. In the tall case the scale is 64 / 256, so
// x 128 becomes 10 + 32 = 42 and y starts at 20 + 32 = 52; control points move the same way.
TEST(ViewsPath, FitsTheBoxIntoTheLargestCentredSquare) {
  Path p = readPath("M0 0 L256 256");
  Path inWide = fitted(p, 256, {0, 0, 200, 100});
  EXPECT_EQ(inWide[0].to, (Point{50, 0}));
  EXPECT_EQ(inWide[1].to, (Point{150, 100}));
  Path inTall = fitted(readPath("M128 0 C0 0 0 256 256 256"), 256, {10, 20, 64, 128});
  EXPECT_EQ(inTall[0].to, (Point{42, 52}));
  EXPECT_EQ(inTall[1].c2, (Point{10, 116}));
  EXPECT_EQ(inTall[1].to, (Point{74, 116}));
}

TEST(ViewsLayout, PlacesNestedStacksExactly) {
  struct Case {
    const char* name;
    Node node;
    Proposal proposal;
    std::vector<Rect> frames;  // the root's, then its children's in order
  };
  std::vector<Case> cases;
  cases.push_back({"vertical, leading",
                   vstack({text("ab"), text("abcd")}, 4, HAlign::leading),
                   {100, {}},
                   {{0, 0, 24, 28}, {0, 0, 12, 12}, {0, 16, 24, 12}}});
  cases.push_back({"vertical, centred",
                   vstack({text("ab"), text("abcd")}, 4),
                   {100, {}},
                   {{0, 0, 24, 28}, {6, 0, 12, 12}, {0, 16, 24, 12}}});
  // The spacer gets what is left: 100 - 12 - 6 - 2 * 2 = 78. It has no height, so centring puts it
  // at y 6.
  cases.push_back({"horizontal with a spacer",
                   hstack({text("ab"), spacer(), text("c")}, 2),
                   {100, {}},
                   {{0, 0, 100, 12}, {0, 0, 12, 12}, {14, 6, 78, 0}, {94, 0, 6, 12}}});
  // The padding comes last and wraps the finished stack, so the short text ends at 3 + 36 = 39 and
  // starts at 39 - 12 = 27.
  cases.push_back({"overlay, bottom trailing",
                   zstack({text("abcdef"), text("ab")}, {HAlign::trailing, VAlign::bottom}).padding(3),
                   {100, {}},
                   {{0, 0, 42, 18}, {3, 3, 36, 12}, {27, 3, 12, 12}}});
  cases.push_back({"vertical spacer in a fixed height",
                   vstack({text("a"), spacer(), text("b")}).frame({.height = 100}),
                   {50, {}},
                   {{0, 0, 6, 100}, {0, 0, 6, 12}, {3, 12, 0, 76}, {0, 88, 6, 12}}});
  // The frame with an infinite maximum takes all 80, which widens the stack. The row stays at 10 +
  // 3 + 18 = 31 and is centred at (80 - 31) / 2 = 24.5.
  cases.push_back({"a growing frame takes the width",
                   vstack({hstack({symbol("checkmark"), text("abc")}, 3),
                           text("x").frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})}),
                   {80, {}},
                   {{0, 0, 80, 24}, {24.5, 0, 31, 12}, {0, 12, 80, 12}}});
  cases.push_back(
      {"min height and min width", text("ab").frame({.minWidth = 40, .minHeight = 64}), {300, {}}, {{0, 0, 40, 64}}});
  // Each text needs 54 on one line and gets half of 60, so both wrap to two lines of 24. The stack
  // then takes only 48.
  cases.push_back({"texts share a narrow row",
                   hstack({text("aaaa aaaa"), text("bbbb bbbb")}),
                   {60, {}},
                   {{0, 0, 48, 24}, {0, 0, 24, 24}, {24, 0, 24, 24}}});
  for (const auto& c : cases) {
    Laid laid = laidOut(c.node, c.proposal);
    std::vector<Rect> frames{laid.frame};
    // Only the root and its direct children are compared; deeper frames, such as that of the row's
    // symbol, aren't.
    for (const auto& child : laid.children) frames.push_back(child.frame);
    EXPECT_EQ(frames, c.frames) << c.name;
  }
}

// Modifiers apply in the order written, and levels[k + 1] is the rectangle after modifier k. The
// padded text is 12 + 10 = 22 square, so it starts at (50 - 22) / 2 = 14 and (40 - 22) / 2 = 9;
// the content lies 5 further in.
TEST(ViewsLayout, PaddingAndFrameNestTheContent) {
  Laid laid = laidOut(text("ab").padding(5).frame({.width = 50, .height = 40}), {300, {}});
  EXPECT_EQ(laid.frame, (Rect{0, 0, 50, 40}));
  EXPECT_EQ(laid.levels[1], (Rect{14, 9, 22, 22}));  // the padded text, centred in the frame
  EXPECT_EQ(laid.content(), (Rect{19, 14, 12, 12}));
}

// At 6 points a character, 30 points hold five. Lines are broken first, and the last one allowed
// then takes the ellipsis, giving up characters only if needed: "aa bb" becomes "aa b…", while
// "two" without a width becomes "two…". A word too long for a line is split, é counts as one
// character though it has two bytes, and an empty text has no lines.
TEST(ViewsLayout, WrapsAndCutsLines) {
  FixedMetrics fixed;
  Font font{.size = 10};
  struct Case {
    const char* text;
    std::optional<double> width;
    std::optional<int> limit;
    std::vector<std::string> lines;
  } cases[] = {
      {"aa bb cc", 30, {}, {"aa bb", "cc"}},
      {"aa bb cc", std::nullopt, {}, {"aa bb cc"}},
      {"aa bb cc dd", 30, 1, {"aa b…"}},
      {"aa bb cc dd ee", 30, 2, {"aa bb", "cc d…"}},
      {"aa bb", 30, 1, {"aa bb"}},
      {"abcdefgh", 30, {}, {"abcde", "fgh"}},
      {"one\ntwo", std::nullopt, {}, {"one", "two"}},
      {"one\ntwo\nthree", std::nullopt, 2, {"one", "two…"}},
      {"ééééééé", 30, {}, {"ééééé", "éé"}},
      {"", 30, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapped(c.text, c.width, c.limit, font, 10, fixed), c.lines) << c.text;
}

TEST(ViewsLayout, LineLimitLiftedAtAccessibilitySizesOnlyWhenAsked) {
  // The text needs 66 points and is given 60, so without a limit it would wrap even at size 1.
  Node limited = text("aa bb cc dd");
  limited.environment.lineLimit = LineLimit{1, true};
  Node fixedLimit = text("aa bb cc dd");
  fixedLimit.environment.lineLimit = LineLimit{1, false};
  for (double size : {1.0, 1.5, accessibilityTextSize}) {
    Environment env = tenPoint();
    env.textSize = size;
    bool lifted = size >= accessibilityTextSize;
    std::size_t lines = layout(limited, env, FixedMetrics(), {60, {}}).lines.size();
    if (lifted) {
      EXPECT_GT(lines, 1u);
    } else {
      EXPECT_EQ(lines, 1u) << size;
    }
    EXPECT_EQ(layout(fixedLimit, env, FixedMetrics(), {60, {}}).lines.size(), 1u) << size;
  }
}

TEST(ViewsHarness, FindsTapsAndTypes) {
  int taps = 0;
  std::string typed;
  bool enabled = true;
  Harness screen([&] {
    return vstack({text("Title"), button(text("Go"), [&] { ++taps; }).id("go").disabled(!enabled),
                   vstack({button(text("Inner"), [&] { ++taps; }).id("inner")}).disabled(!enabled),
                   symbol("faceid").accessibilityLabel("Face ID").id("mark"),
                   text("typed: " + typed).id("field").accessibilityLabel("Field")});
  });
  EXPECT_FALSE(screen.type("field", "x"));  // takes no typing
  EXPECT_NE(findText(screen, "Title"), nullptr);
  EXPECT_EQ(findText(screen, "Titl"), nullptr);
  EXPECT_EQ(findLabel(screen, "Face ID")->node->identifier, "mark");
  EXPECT_EQ(screen.find("nothing"), nullptr);

  EXPECT_TRUE(screen.tap("go"));
  EXPECT_TRUE(screen.tap("inner"));
  EXPECT_EQ(taps, 2);
  EXPECT_FALSE(screen.tap("mark"));  // nothing to fire

  // Without the rebuild the nodes would keep the state they were built with.
  enabled = false;
  screen.rebuild();
  EXPECT_FALSE(screen.tap("go"));
  EXPECT_FALSE(screen.tap("inner"));  // disabled through its parent
  EXPECT_EQ(taps, 2);
}

TEST(ViewsHarness, TypingFiresAndRebuilds) {
  std::string typed;
  Harness screen([&] {
    Node field = text(typed.empty() ? "Say something" : typed).id("say").accessibilityLabel("Say");
    field.onText = [&](const std::string& t) { typed = t; };
    return field;
  });
  EXPECT_TRUE(screen.type("say", "hello"));
  EXPECT_EQ(typed, "hello");
  EXPECT_NE(findText(screen, "hello"), nullptr);
}

// hitRectangle follows the frame, so it covers the full height of 40 and the stretched width.
// Without it only drawn content takes taps, and a spacer draws nothing. Two rows of 40 put y 20 in
// the first and y 60 in the second.
TEST(ViewsHarness, TapsLandOnTheRowsWholeRectangleOnlyWhenItSaysSo) {
  int row = 0, plain = 0;
  Harness screen([&] {
    return vstack({button(hstack({text("Row"), spacer()}).frame({.maxWidth = infinity, .minHeight = 40}).hitRectangle(),
                          [&] { ++row; })
                       .id("row"),
                   button(hstack({text("Plain"), spacer()}).frame({.maxWidth = infinity, .minHeight = 40}), [&] {
                     ++plain;
                   }).id("plain")});
  });
  EXPECT_TRUE(tapAt(screen, {300, 20}));  // empty trailing part of the row
  EXPECT_FALSE(tapAt(screen, {300, 60}));
  EXPECT_TRUE(tapAt(screen, {10, 60}));  // on the plain row's text
  EXPECT_EQ(row, 1);
  EXPECT_EQ(plain, 1);
}

TEST(ViewsHarness, TheClockMovesMotionOn) {
  Environment moving = Harness::testEnvironment();
  // Motion has to be let go here: with motionStill set, the square would show its end state at
  // once.
  moving.motionStill = false;
  Harness screen(
      [] {
        Node square = roundedRect(4, black).frame({.width = 10, .height = 10}).id("square");
        // A straight curve over one second after a wait of 0.5, so it is half way at second 1 and
        // done at 1.5.
        square.appear = Appear{{TimingCurve{0, 0, 1, 1, 1}, 0.5}, 0, 6, 8};
        return vstack({std::move(square)});
      },
      moving);
  // Looks the square up on each call, because a rebuild replaces the placed tree that an earlier
  // pointer led into.
  auto opacity = [&] { return effectsOf(*screen.find("square")).opacity; };
  EXPECT_EQ(opacity(), 0);
  advance(screen, 1);
  EXPECT_NEAR(opacity(), 0.5, 1e-6);
  advance(screen, 1);
  EXPECT_EQ(opacity(), 1);
  EXPECT_EQ(screen.svg().find("opacity="), std::string::npos);
}

// Each entry is the words, then the role, then the state or hint. A button is read once, with the
// words of its content, and hiding a node also silences what is inside it. A symbol that isn't
// hidden and has no label is read by its name, as "wind" is.
TEST(ViewsHarness, SpokenListReadsWhatAScreenReaderWould) {
  Harness screen([] {
    Node head = text("Inbox");
    head.traits |= Trait::header;
    return vstack({std::move(head), symbol("checkmark").accessibilityHidden(),
                   button(hstack({symbol("faceid").accessibilityHidden(), text("Allow")}), [] {})
                       .id("allow")
                       .accessibilityHint("Confirms with Face ID"),
                   button(text("Later"), [] {}).id("later").disabled(),
                   vstack({text("hidden words")}).accessibilityHidden(), symbol("wind"),
                   roundedRect(4, black).accessibilityLabel("Amber swatch").frame({.width = 4, .height = 4})});
  });
  EXPECT_EQ(screen.spoken(), (std::vector<std::string>{"Inbox, heading", "Allow, button, Confirms with Face ID",
                                                       "Later, button, dimmed", "wind", "Amber swatch"}));
}

TEST(ViewsHarness, GeometryCheckFindsEachFault) {
  FixedMetrics fixed;
  auto problems = [&](Node node) { return geometryProblems(laidOut(node, {100, {}}), fixed); };
  // The faultless screen comes first, so that the checks below can't pass merely because something
  // is always reported.
  EXPECT_TRUE(problems(vstack({text("ab"), button(text("Go"), [] {}).id("go")}, 4)).empty());
  // A fixed frame smaller than its text: the line spills out of its box.
  EXPECT_FALSE(problems(vstack({text("abcdef").frame({.width = 12, .height = 12})})).empty());
  // A child wider than its parent's frame.
  EXPECT_FALSE(problems(vstack({text("x").frame({.width = 50})}).frame({.width = 20})).empty());
  // The background is 36 wide behind a text of 6, so the layer overflows its place.
  EXPECT_FALSE(problems(vstack({text("x").background(text("abcdef"))})).empty());
  // Overlapping siblings: an offset does not move the frame, but negative spacing does.
  EXPECT_FALSE(problems(vstack({text("a"), text("b")}, -5)).empty());
  auto unnamed = problems(vstack({button(text("Go"), [] {})}));
  ASSERT_EQ(unnamed.size(), 1u);
  EXPECT_NE(unnamed[0].find("without an identifier"), std::string::npos);
  // The hidden symbol gives no words, and the id rules out the other complaint.
  auto unlabelled = problems(vstack({button(symbol("faceid").accessibilityHidden(), [] {}).id("x")}));
  ASSERT_EQ(unlabelled.size(), 1u);
  EXPECT_NE(unlabelled[0].find("without a label"), std::string::npos);
  // A disabled control needs neither.
  EXPECT_TRUE(problems(vstack({button(text("Go"), [] {}).disabled()})).empty());
}

// Appear names the animation and the start: opacity 0, 6 points lower, blur 8. With a straight
// one-second curve after a wait of 0.5, nothing has moved by 0.5, and at 1.0 all three are half
// way: 0.5, 3 and 4. Either motion switch gives the end state from second 0.
TEST(ViewsMotion, AppearingFollowsTheClockUnlessMotionIsOff) {
  Animation fade{TimingCurve{0, 0, 1, 1, 1}, 0.5};
  Node node = text("a");
  node.appear = Appear{fade, 0, 6, 8};
  struct Case {
    bool still, reduce;
    double seconds;
    Effects effects;
  } cases[] = {
      {false, false, 0, {0, {0, 6}, 1, 8}},
      {false, false, 0.5, {0, {0, 6}, 1, 8}},
      {false, false, 1.0, {0.5, {0, 3}, 1, 4}},
      {false, false, 2.0, {1, {0, 0}, 1, 0}},
      {true, false, 0, {}},
      {false, true, 0, {}},
  };
  for (const auto& c : cases) {
    Environment env = tenPoint();
    env.motionStill = c.still;
    env.reduceMotion = c.reduce;
    env.seconds = c.seconds;
    Effects e = effectsOf(layout(node, env, FixedMetrics(), {100, {}}));
    EXPECT_NEAR(e.opacity, c.effects.opacity, 1e-6) << c.seconds;
    EXPECT_NEAR(e.offset.y, c.effects.offset.y, 1e-6) << c.seconds;
    EXPECT_NEAR(e.blur, c.effects.blur, 1e-6) << c.seconds;
  }
}

TEST(ViewsMotion, SpringsSettleAsTheirDampingSays) {
  // A spring overshoots when its damping is below 2 * sqrt(stiffness * mass). For {0.5, 420, 40}
  // that is about 29, so 40 is more; for {1, 100, 20} it is exactly 20; for {0.7, 480, 24} it is
  // about 36.7. Sampling each millisecond for two seconds catches the highest point.
  auto peak = [](Spring s) {
    double most = 0;
    for (int i = 0; i <= 2000; ++i) most = std::max(most, Animation{s}.progress(i / 1000.0));
    return most;
  };
  EXPECT_LE(peak({0.5, 420, 40}), 1.0);   // over-damped: no overshoot
  EXPECT_LE(peak({1, 100, 20}), 1.0);     // critically damped
  EXPECT_GT(peak({0.7, 480, 24}), 1.05);  // under-damped: overshoots visibly
  Animation panel{Spring{0.5, 420, 40}};
  EXPECT_NEAR(panel.progress(3), 1, 1e-6);
  EXPECT_EQ(panel.progress(0), 0);
  // The first four numbers shape the curve, the fifth is its length of 0.3, and 0.12 is the wait,
  // so it ends at 0.42. At 0.2 just over a quarter of the time has gone.
  Animation curve{TimingCurve{0.16, 1, 0.3, 1, 0.3}, 0.12};
  EXPECT_EQ(curve.progress(0.12), 0);
  EXPECT_NEAR(curve.progress(0.42), 1, 1e-9);
  EXPECT_GT(curve.progress(0.2), 0.5);  // a fast start
}

// At most two decimals, with trailing zeros cut and no thousands separators. A value that rounds
// to zero loses its sign, so -0.001 gives "0", not "-0".
TEST(ViewsSvg, WritesNumbersInTheCLocale) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0"},     {-0.001, "0"},    {12.5, "12.5"}, {3.14159, "3.14"},
               {100, "100"}, {-2.25, "-2.25"}, {0.999, "1"},   {1234567.891, "1234567.89"}};
  for (const auto& c : cases) EXPECT_EQ(number(c.value), c.text) << c.value;
}

TEST(ViewsSvg, CarriesIdentifiersLabelsAndHiding) {
  Harness screen([] {
    return vstack({text("A < B & \"C\"").id("words"), symbol("faceid").accessibilityHidden(),
                   roundedRect(4, Colour::pair(0x112233, 0x445566))
                       .frame({.width = 10, .height = 10})
                       .id("swatch")
                       .accessibilityLabel("Swatch"),
                   symbol("no.such.symbol").id("unknown")});
  });
  std::string light = screen.svg();
  EXPECT_NE(light.find("<g id=\"words\">"), std::string::npos);
  EXPECT_NE(light.find("A &lt; B &amp; &quot;C&quot;"), std::string::npos);
  EXPECT_NE(light.find("aria-hidden=\"true\" data-symbol=\"faceid\""), std::string::npos);
  EXPECT_NE(light.find("id=\"swatch\" aria-label=\"Swatch\""), std::string::npos);
  EXPECT_NE(light.find("fill=\"#112233\""), std::string::npos);
  // The unknown symbol: a box with its name.
  EXPECT_NE(light.find(">no.such.symbol</text>"), std::string::npos);
  // The pair takes the light colour first; the dark one shows once the environment has changed and
  // the screen is rebuilt.
  screen.environment().dark = true;
  screen.rebuild();
  EXPECT_NE(screen.svg().find("fill=\"#445566\""), std::string::npos);
}

// A locale that writes a decimal comma, as German does.
struct DecimalComma : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character of value 3 asks for groups of three digits.
  std::string do_grouping() const override { return "\3"; }
};

// The drawing has fractions in its padding, spacing, path, frame and line width, so a decimal
// comma from either locale would make the bytes differ.
TEST(ViewsSvg, SameBytesUnderADecimalCommaLocale) {
  auto draw = [] {
    Harness screen([] {
      return vstack({text("1.5").padding(2.25),
                     pathShape(readPath("M10.5 10.25 C1 2 3 4 5.5 6"), 16, {.stroke = black, .lineWidth = 1.5})
                         .frame({.width = 33.3, .height = 20})},
                    1.75);
    });
    return screen.svg();
  };
  std::string plain = draw();
  // The locale takes over the facet, so nothing deletes it here. A locale built this way has no
  // name, so making it global leaves the C library's locale alone and setlocale has to be called
  // as well.
  std::locale before = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
  // The C library's locale too.
  std::string cBefore = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locales-all gives the German locale";
  std::string german = draw();
  // Both locales hold for the whole process, so they are put back before the comparison. cBefore
  // is a copy because a later setlocale may overwrite the string the C library returned.
  std::setlocale(LC_ALL, cBefore.c_str());
  std::locale::global(before);
  EXPECT_EQ(german, plain);
  EXPECT_NE(plain.find("stroke-width=\"1.5\""), std::string::npos);
}

TEST(ViewsSymbols, EveryNamedSymbolReadsAndStaysInItsBox) {
  std::vector<std::string> names = symbolNames();
  for (const char* needed : {"checkmark", "faceid", "chevron.right", "xmark", "xmark.octagon", "terminal", "sparkle",
                             "wind", "curlybraces", "cpu", "checklist", "bubble.left.and.bubble.right",
                             "chevron.left.forwardslash.chevron.right", "exclamationmark.triangle", "doc.text"})
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
  for (const auto& name : names) {
    const SymbolOutline* outline = symbolOutline(name);
    ASSERT_NE(outline, nullptr) << name;
    EXPECT_FALSE(outline->stroke.empty() && outline->fill.empty()) << name;
    // Control points are checked too: a cubic curve stays within the hull of its end and control
    // points, so with all of them in the box the curve is too.
    for (const Path* p : {&outline->stroke, &outline->fill})
      for (const auto& s : *p)
        for (Point q : {s.c1, s.c2, s.to})
          EXPECT_TRUE(q.x >= 0 && q.x <= symbolBox && q.y >= 0 && q.y <= symbolBox) << name;
  }
  EXPECT_EQ(symbolOutline("Checkmark"), nullptr);
}

TEST(ViewsTextMetrics, FreeTypeMeasuresDejaVu) {
  auto metrics = FreeTypeMetrics::open();
  ASSERT_NE(metrics, nullptr) << "DejaVu fonts (fonts-dejavu-core) missing";
  Font sans{.size = 10}, bold{.size = 10, .weight = Weight::semibold}, mono{.size = 10, .design = Design::monospaced};
  // DejaVu Sans Mono: every character 1233/2048 em.
  EXPECT_NEAR(metrics->width("iiii", mono, 10), 4 * 10 * 1233.0 / 2048, 1e-9);
  EXPECT_NEAR(metrics->width("WWWW", mono, 10), metrics->width("iiii", mono, 10), 1e-9);
  EXPECT_LT(metrics->width("iiii", sans, 10), metrics->width("WWWW", sans, 10));
  EXPECT_LT(metrics->width("abc", sans, 10), metrics->width("abc", bold, 10));
  // Doubling the size doubles the width, so widths aren't rounded to whole pixels.
  EXPECT_NEAR(metrics->width("ab", sans, 20), 2 * metrics->width("ab", sans, 10), 1e-9);
  // Tracking is added for each character, the last included: two times -0.5 makes -1.
  EXPECT_NEAR(metrics->width("ab", {.size = 10, .tracking = -0.5}, 10), metrics->width("ab", sans, 10) - 1, 1e-9);
  EXPECT_GT(metrics->width("é€", sans, 10), 0);
  EXPECT_EQ(FreeTypeMetrics::open("/nonexistent"), nullptr);
}

}  // namespace

namespace {

std::vector<DisplayItem> drawnItems(const Node& node, Environment env = tenPoint(), Proposal proposal = {200, {}}) {
  return displayList(layout(kept(node), env, FixedMetrics(), proposal));
}

}  // namespace

TEST(ViewsStyledText, RunsKeepTheirLinksAcrossWrappedLines) {
  // "see the docs" has twelve characters and a line holds ten, so the break falls inside the link.
  // Both halves must keep the address, and the space at the break is dropped.
  StyledText said{{"see "}, {"the docs", "https://example.org/a?b=1&c=2"}, {" or ", std::nullopt, Weight::bold}};
  // 10-point fixed metrics: 6 points a character, so 60 points hold ten.
  auto items = drawnItems(styledText(said), tenPoint(), {60, {}});
  std::vector<std::vector<std::pair<std::string, std::optional<std::string>>>> lines;
  for (const auto& item : items)
    if (item.kind == DisplayItem::Kind::text) {
      lines.emplace_back();
      for (const auto& piece : item.pieces) lines.back().emplace_back(piece.text, piece.link);
    }
  using L = std::vector<std::pair<std::string, std::optional<std::string>>>;
  std::optional<std::string> docs = "https://example.org/a?b=1&c=2";
  EXPECT_EQ(lines, (std::vector<L>{{{"see ", std::nullopt}, {"the", docs}}, {{"docs", docs}, {" or ", std::nullopt}}}));

  // The full name is needed, because the variable declared here hides the function svg.
  std::string svg = VornShared::views::svg(items, {60, 24}, std::nullopt);
  EXPECT_NE(svg.find("<a href=\"https://example.org/a?b=1&amp;c=2\"><tspan fill=\"#0A60D0\" "
                     "text-decoration=\"underline\">the</tspan></a>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<tspan font-weight=\"700\"> or </tspan>"), std::string::npos) << svg;
  // A line cut short ends in the ellipsis after the runs it still shows.
  Node cut = styledText(said);
  // The first line is "see the", and the ellipsis fits after it as a piece of its own, which makes
  // three.
  cut.environment.lineLimit = LineLimit{1};
  auto one = drawnItems(cut, tenPoint(), {60, {}});
  const auto& last =
      std::find_if(one.begin(), one.end(), [](const auto& i) { return i.kind == DisplayItem::Kind::text; })->pieces;
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[1].text, "the");
  EXPECT_EQ(last[2].text, "\u2026");
}

TEST(ViewsHarness, LinksGoThroughTheOpenLinkAction) {
  std::vector<std::string> opened;
  std::optional<LinkResult> answer;
  Harness screen([&] {
    Node line =
        styledText({{"a", "mailto:x@example.org"}, {" b ", std::nullopt}, {"c", "https://example.org"}}).id("line");
    // The action is attached while building, so a new `answer` needs a rebuild before it is used
    // the first time. With no answer the node has no action, and the address goes to systemOpener.
    if (answer) line.environment.openLink = [&](const std::string&) { return *answer; };
    return line;
  });
  screen.systemOpener = [&](const std::string& address) { opened.push_back(address); };
  EXPECT_EQ(screen.activateLink("line", 0), LinkResult::systemAction);  // no action: the system opens it
  EXPECT_EQ(screen.activateLink("line", 2), LinkResult::discarded);     // no third link
  answer = LinkResult::discarded;
  screen.rebuild();
  // The number counts links, not runs: " b " has none, so 1 means "c".
  EXPECT_EQ(screen.activateLink("line", 1), LinkResult::discarded);
  answer = LinkResult::handled;
  screen.rebuild();
  EXPECT_EQ(screen.activateLink("line", 1), LinkResult::handled);
  // Neither a handled nor a discarded link reaches the system, so only the first activation is in
  // the list.
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:x@example.org"}));
}

TEST(ViewsLayout, ReadersSpacersLinesAndMiddleCuts) {
  // A reader sees the environment it is laid out in, its own changes included.
  Node reader = environmentReader([](const Environment& env) { return text(env.dark ? "dark" : "light"); });
  reader.environment.dark = true;
  Laid read = laidOut(vstack({std::move(reader)}), {100, {}});
  EXPECT_EQ(read.children[0].children[0].lines, (std::vector<std::string>{"dark"}));

  // A spacer keeps its least length when nothing is left to share.
  Laid spaced = laidOut(vstack({text("a"), spacer(16), text("b")}, 4), {100, {}});
  EXPECT_EQ(spaced.children[2].frame.y, 12 + 4 + 16 + 4);
  // With a height of 100 the spacer grows to 100 - 24 - 8 = 68, and "b" ends at the bottom.
  Laid grown = laidOut(vstack({text("a"), spacer(16), text("b")}, 4), {100, 100});
  EXPECT_EQ(grown.children[2].frame.y, 100 - 12);

  // Line spacing between lines, none after the last; centred lines.
  Node two = text("ab\nabcd");
  two.environment.lineSpacing = 3;
  two.environment.centredLines = true;
  auto items = drawnItems(vstack({std::move(two)}), tenPoint(), {100, {}});
  std::vector<Point> at;
  for (const auto& i : items)
    if (i.kind == DisplayItem::Kind::text) at.push_back(i.at);
  // "ab" is 12 wide in a text of 24, so it starts at 6; the second line comes 12 + 3 lower.
  EXPECT_EQ(at, (std::vector<Point>{{6, 9}, {0, 9 + 12 + 3}}));
  EXPECT_EQ(laidOut(vstack({text("ab\nabcd")}), {}).frame.height, 24);

  // One line cut in its middle: head and tail, as many characters as fit.
  EXPECT_EQ(wrapped("abcdefghij", 42, 1, {}, 10, FixedMetrics(), true), (std::vector<std::string>{"abc\u2026hij"}));
  // Seven characters fill 42 points exactly, so nothing is cut; ten need the cut, which leaves
  // three on each side of the ellipsis.
  EXPECT_EQ(wrapped("abc def", 42, 1, {}, 10, FixedMetrics(), true), (std::vector<std::string>{"abc def"}));
}

TEST(ViewsSvg, ArcsDashesClipsAndImages) {
  Node stack = zstack({arc(0.25, -90, {.stroke = black, .lineWidth = 2}),
                       circle({.stroke = black, .lineWidth = 1, .strokeInside = true, .dash = {2, 2}}),
                       image("data:image/png;base64,AAAA")})
                   .frame({.width = 20, .height = 20})
                   .clip(4);
  auto items = drawnItems(stack);
  // The clip opens a group that comes before what it holds, so the arc is the second item.
  ASSERT_EQ(items.front().kind, DisplayItem::Kind::group);
  EXPECT_EQ(items.front().clip, (Rect{0, 0, 20, 20}));
  // A quarter from the top, inset by half the line: from (10, 1) to (19, 10).
  const DisplayItem& quarter = items[1];
  ASSERT_EQ(quarter.kind, DisplayItem::Kind::path);
  ASSERT_EQ(quarter.path.size(), 2u);
  EXPECT_NEAR(quarter.path[0].to.x, 10, 1e-9);
  EXPECT_NEAR(quarter.path[0].to.y, 1, 1e-9);
  EXPECT_NEAR(quarter.path[1].to.x, 19, 1e-9);
  EXPECT_NEAR(quarter.path[1].to.y, 10, 1e-9);
  std::string svg = VornShared::views::svg(items, {20, 20}, std::nullopt);
  EXPECT_NE(svg.find("-clip1\"><rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" rx=\"4\"/></clipPath>"),
            std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray=\"2 2\""), std::string::npos);
  EXPECT_NE(svg.find("<image x=\"0\" y=\"0\" width=\"20\" height=\"20\" preserveAspectRatio=\"none\" "
                     "href=\"data:image/png;base64,AAAA\"/>"),
            std::string::npos);
}

// Pictures put on one page side by side: each clip, gradient and blur
// name belongs to one picture, and each reference finds its own picture's.
TEST(ViewsSvg, NamesAreThePicturesOwn) {
  // The width changes only the gradient's shape, so clip and blur are alike in both pictures and
  // must still get different names.
  auto drawn = [](double width) {
    Node blurred = text("a");
    blurred.blur = 2;
    Node picture =
        zstack({shape({}, {.fill = black, .fillEnd = white}).frame({.width = width, .height = 10}), std::move(blurred)})
            .frame({.width = 20, .height = 20})
            .clip(4);
    return VornShared::views::svg(drawnItems(picture), {20, 20}, std::nullopt);
  };
  auto names = [](const std::string& svg, const std::string& pattern) {
    std::set<std::string> found;
    std::regex named(pattern);
    for (std::sregex_iterator it(svg.begin(), svg.end(), named), end; it != end; ++it) found.insert((*it)[1]);
    return found;
  };
  std::string one = drawn(8), other = drawn(12);
  auto oneNames = names(one, "id=\"([^\"]+)\""), otherNames = names(other, "id=\"([^\"]+)\"");
  EXPECT_EQ(oneNames.size(), 3u) << one;
  for (const auto& name : oneNames) EXPECT_FALSE(otherNames.contains(name)) << name;
  // Equal sets mean that each reference finds a definition and no definition is left unused.
  EXPECT_EQ(names(one, "url\\(#([^)]+)\\)"), oneNames);
  EXPECT_EQ(names(other, "url\\(#([^)]+)\\)"), otherNames);
  // The same picture is named the same each time it is drawn.
  EXPECT_EQ(drawn(8), one);
}

TEST(ViewsHarness, RoundTapAreasLeaveTheCornersOut) {
  int taps = 0;
  Harness screen([&] {
    return vstack({button(text("Go").frame({.width = 40, .height = 40}).hitRectangle(true), [&] { ++taps; }).id("go")});
  });
  // The left edge is read from the layout, since the stack's place across the screen isn't fixed
  // here. The circle's centre is (20, 20) and its radius 20: for (2, 2) the squared distance is
  // 648, over 400, while for (6, 6) it is 392, just inside.
  double x = screen.find("go")->frame.x;
  EXPECT_FALSE(tapAt(screen, {x + 2, 2}));  // the square's corner, outside the circle
  EXPECT_TRUE(tapAt(screen, {x + 20, 2}));
  EXPECT_TRUE(tapAt(screen, {x + 6, 6}));
  EXPECT_EQ(taps, 2);
}

TEST(ViewsHarness, TextsWithoutWordsAreNotRead) {
  Harness screen([] { return vstack({text(""), text("Row")}); });
  EXPECT_EQ(screen.spoken(), (std::vector<std::string>{"Row"}));
}
