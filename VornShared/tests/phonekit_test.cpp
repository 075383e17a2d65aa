/*
 * Checks the fixed values of the phone kit (colours, lengths, fonts, motion, brand outlines) and
 * the words and symbols it picks for agents. Many tests walk a table written out by hand, so a
 * changed value fails under its own name or text. Tests that need geometry pass a node to laidOut,
 * which stores it through kept, places it with FixedMetrics and returns a Laid tree; they read
 * that tree, or the display list or SVG made from it. The stored nodes are state shared by the
 * tests and only grow. Word tests construct a LanguageBundle before asking for a line, because the
 * calls take no language.
 */
#include "vornshared/phonekit/phonekit.h"
#include "views_probe.h"
#include "vornshared/views/views.h"

#include "language_bundle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <regex>

using namespace VornShared;
using namespace VornShared::views;
using VornSharedTest::LanguageBundle;

namespace {

// One row of a colour table. The numbers are 0xRRGGBB, as the "#8A5A00" check on amberText shows,
// and name is used only in failure messages.
struct Pair {
  const char* name;
  Colour colour;
  std::uint32_t light, dark;
};

TEST(PhoneTokens, ColoursInBothAppearances) {
  using T = PhoneTokens::Colour;
  // The expected numbers are typed out instead of read from the tokens, so editing a token's value
  // means editing its row here too.
  const Pair tokens[] = {
      {"background", T::background, 0xFFFFFF, 0x000000},
      {"surface", T::surface, 0xF2F3F5, 0x17181B},
      {"divider", T::divider, 0xE1E3E7, 0x26282D},
      {"control", T::control, 0xE4E6EA, 0x222428},
      {"controlOn", T::controlOn, 0xFFFFFF, 0x2C2E33},
      {"edge", T::edge, 0xC9CBD1, 0x3A3D44},
      {"text", T::text, 0x000000, 0xFFFFFF},
      {"secondary", T::secondary, 0x5F6168, 0xA1A4AB},
      {"tertiary", T::tertiary, 0x8A8D94, 0x6B6F78},
      {"main", T::main, 0x000000, 0xFFFFFF},
      {"onMain", T::onMain, 0xFFFFFF, 0x000000},
      {"amber", T::amber, 0xF2B544, 0xF2B544},
      {"onAmber", T::onAmber, 0x111111, 0x111111},
      {"amberText", T::amberText, 0x8A5A00, 0xF2B544},
      {"needsYouFill", T::needsYouFill, 0xFFF6E0, 0x17130A},
      {"needsYouEdge", T::needsYouEdge, 0xEBCB7A, 0x4A3A12},
      {"done", T::done, 0x12733A, 0x4ADE80},
      {"stop", T::stop, 0xC62828, 0xFF8A80},
      {"edited", T::edited, 0x1F5FAD, 0x8FC0FF},
      {"diffAddedText", T::diffAddedText, 0x12733A, 0x8FF0B2},
      {"diffRemovedText", T::diffRemovedText, 0xC62828, 0xFFB4AD},
  };
  for (const auto& t : tokens) {
    EXPECT_EQ(t.colour.resolved(false), t.light) << t.name;
    EXPECT_EQ(t.colour.resolved(true), t.dark) << t.name;
    // Opacity is held apart from the RGB number, so a translucent token would pass the two checks
    // above and fail only here.
    EXPECT_EQ(t.colour.opacity, 1) << t.name;
  }
  EXPECT_EQ(hex(T::amberText.resolved(false)), "#8A5A00");
}

TEST(PhoneTokens, LengthsRadiiFontsAndStyles) {
  using S = PhoneTokens::Size;
  // Paired with `expected` by position alone: a name added, dropped or moved here needs the same
  // change at the same place below.
  const std::pair<const char*, double> sizes[] = {
      {"screenPadding", S::screenPadding},
      {"screenGap", S::screenGap},
      {"labelGap", S::labelGap},
      {"rowMinHeight", S::rowMinHeight},
      {"rowPaddingX", S::rowPaddingX},
      {"rowPaddingY", S::rowPaddingY},
      {"rowGap", S::rowGap},
      {"rowLineGap", S::rowLineGap},
      {"logo", S::logo},
      {"logoMark", S::logoMark},
      {"icon", S::icon},
      {"chevron", S::chevron},
      {"check", S::check},
      {"mainButton", S::mainButton},
      {"secondaryButton", S::secondaryButton},
      {"smallButton", S::smallButton},
      {"buttonPaddingX", S::buttonPaddingX},
      {"smallButtonPaddingX", S::smallButtonPaddingX},
      {"buttonGap", S::buttonGap},
      {"iconButton", S::iconButton},
      {"segment", S::segment},
      {"segmentInset", S::segmentInset},
      {"key", S::key},
      {"cardPadding", S::cardPadding},
      {"cardGap", S::cardGap},
      {"codePaddingY", S::codePaddingY},
      {"tile", S::tile},
      {"tileMark", S::tileMark},
      {"brandMark", S::brandMark},
      {"stopMark", S::stopMark},
      {"divider", S::divider},
      {"edge", S::edge},
      {"changeWord", S::changeWord},
      {"heroTile", S::heroTile},
      {"meter", S::meter},
      {"headlineGap", S::headlineGap},
  };
  // The nth number belongs to the nth name above. The fourth, 64, is rowMinHeight, and the 23rd,
  // 28, is key.
  const double expected[] = {20, 16, 10, 64, 16, 10, 12, 2,  40, 24, 18, 16, 22, 56, 48, 44, 20, 16,
                             10, 44, 40, 4,  28, 16, 12, 14, 88, 52, 30, 10, 1,  1,  62, 56, 6,  8};
  // ASSERT stops the test here when the lengths differ; the loop runs to the end of `sizes` and
  // would otherwise read past `expected`.
  ASSERT_EQ(std::size(sizes), std::size(expected));
  for (std::size_t i = 0; i < std::size(sizes); ++i) EXPECT_EQ(sizes[i].second, expected[i]) << sizes[i].first;

  using R = PhoneTokens::Radius;
  EXPECT_EQ((std::vector<double>{R::surface, R::logo, R::key, R::tile, R::stopMark, R::heroTile, R::meter}),
            (std::vector<double>{22, 12, 8, 28, 2, 18, 3}));
  EXPECT_EQ(PhoneTokens::Opacity::diffTint, 0.14);
  using F = PhoneTokens::Font;
  // The last two entries are letter spacing, not sizes, hence the negative numbers.
  EXPECT_EQ((std::vector<double>{F::title, F::detailTitle, F::question, F::header, F::brand, F::body, F::lead,
                                 F::button, F::smallButton, F::segment, F::code, F::line, F::label, F::footnote, F::key,
                                 F::titleTracking, F::questionTracking}),
            (std::vector<double>{34, 30, 22, 20, 19, 17, 16, 17, 15, 15, 15, 14, 14, 13, 13, -0.68, -0.22}));
  using St = PhoneTokens::Style;
  using TS = TextStyle;
  // Fonts of different sizes can share a text style: smallButton at 15 and line at 14 both follow
  // subheadline, and header at 20 and brand at 19 both follow title3.
  EXPECT_EQ(
      (std::vector<TS>{St::title, St::detailTitle, St::question, St::header, St::brand, St::body, St::lead, St::button,
                       St::smallButton, St::segment, St::code, St::line, St::label, St::footnote, St::key}),
      (std::vector<TS>{TS::largeTitle, TS::title, TS::title2, TS::title3, TS::title3, TS::body, TS::callout, TS::body,
                       TS::subheadline, TS::subheadline, TS::subheadline, TS::subheadline, TS::subheadline,
                       TS::footnote, TS::footnote}));
  // Three groups each have a token called `key`: a font size, a box length and a corner radius.
  // Naming them side by side catches one being taken for another.
  EXPECT_EQ(F::key, 13);
  EXPECT_EQ(S::key, 28);
  EXPECT_EQ(R::key, 8);
}

// The palette repeats most tokens under their own names and adds names for roles, such as card,
// hairline or failed. The token amberText appears here only as needsYou.
TEST(PhoneColour, PaletteNamesItsTokens) {
  using P = PhoneColour;
  // From card on, the rows are role names that carry another entry's pair. Muted, working and
  // idle, for example, all resolve to secondary's 0x5F6168 and 0xA1A4AB.
  const Pair palette[] = {
      {"background", P::background, 0xFFFFFF, 0x000000},
      {"surface", P::surface, 0xF2F3F5, 0x17181B},
      {"divider", P::divider, 0xE1E3E7, 0x26282D},
      {"control", P::control, 0xE4E6EA, 0x222428},
      {"controlOn", P::controlOn, 0xFFFFFF, 0x2C2E33},
      {"edge", P::edge, 0xC9CBD1, 0x3A3D44},
      {"text", P::text, 0x000000, 0xFFFFFF},
      {"secondary", P::secondary, 0x5F6168, 0xA1A4AB},
      {"tertiary", P::tertiary, 0x8A8D94, 0x6B6F78},
      {"main", P::main, 0x000000, 0xFFFFFF},
      {"onMain", P::onMain, 0xFFFFFF, 0x000000},
      {"amber", P::amber, 0xF2B544, 0xF2B544},
      {"onAmber", P::onAmber, 0x111111, 0x111111},
      {"needsYouFill", P::needsYouFill, 0xFFF6E0, 0x17130A},
      {"needsYouEdge", P::needsYouEdge, 0xEBCB7A, 0x4A3A12},
      {"done", P::done, 0x12733A, 0x4ADE80},
      {"stop", P::stop, 0xC62828, 0xFF8A80},
      {"edited", P::edited, 0x1F5FAD, 0x8FC0FF},
      {"diffAddedText", P::diffAddedText, 0x12733A, 0x8FF0B2},
      {"diffRemovedText", P::diffRemovedText, 0xC62828, 0xFFB4AD},
      {"card", P::card, 0xF2F3F5, 0x17181B},
      {"sunken", P::sunken, 0xE4E6EA, 0x222428},
      {"selected", P::selected, 0xFFFFFF, 0x2C2E33},
      {"muted", P::muted, 0x5F6168, 0xA1A4AB},
      {"inverse", P::inverse, 0xFFFFFF, 0x000000},
      {"hairline", P::hairline, 0xE1E3E7, 0x26282D},
      {"action", P::action, 0x000000, 0xFFFFFF},
      {"working", P::working, 0x5F6168, 0xA1A4AB},
      {"needsYou", P::needsYou, 0x8A5A00, 0xF2B544},
      {"idle", P::idle, 0x5F6168, 0xA1A4AB},
      {"failed", P::failed, 0xC62828, 0xFF8A80},
      {"added", P::added, 0x12733A, 0x4ADE80},
      {"removed", P::removed, 0xC62828, 0xFF8A80},
  };
  // Guards the table itself: a row deleted by accident would otherwise just go unchecked.
  EXPECT_EQ(std::size(palette), 33u);
  for (const auto& p : palette) {
    EXPECT_EQ(p.colour.resolved(false), p.light) << p.name;
    EXPECT_EQ(p.colour.resolved(true), p.dark) << p.name;
  }
  // These compare the Colour values as wholes, where the loop compared only the two resolved
  // numbers.
  EXPECT_EQ(P::card, P::surface);
  EXPECT_EQ(P::failed, P::stop);
  EXPECT_EQ(P::needsYou, PhoneTokens::Colour::amberText);
}

// A placed tree points into its nodes: the tests' nodes are kept to the end.
const Node& kept(Node node) {
  // It has to be a deque or another container that leaves its elements in place. Growing a vector
  // can move them, and Laid trees returned earlier would then point at freed nodes. Nothing is
  // removed before the program ends.
  static std::deque<Node> nodes;
  return nodes.emplace_back(std::move(node));
}

// Offers a width but no height, so the heights the tests read come from the views themselves. The
// node goes through kept first because the returned tree still refers to it.
Laid laidOut(Node node, double width = 390, Environment env = Harness::testEnvironment()) {
  return layout(kept(std::move(node)), env, FixedMetrics(), {width, {}});
}

TEST(PhoneColour, SurfacesFieldsAndWells) {
  // A surface spans the width and rounds at 22, also with no padding.
  for (double padding : {0.0, 16.0}) {
    // 300 differs from the default 390, so the width check shows that the surface takes what it is
    // offered.
    Laid surface = laidOut(phoneSurface(text("ab"), padding), 300);
    EXPECT_EQ(surface.frame.width, 300) << padding;
    EXPECT_EQ(surface.content().x, padding);
    // The ground is the last layer. It has the frame of the whole surface, padding included, and
    // not that of the content.
    const Laid& ground = surface.layers.back();
    EXPECT_EQ(ground.node->shape.radius, 22);
    EXPECT_EQ(ground.frame, surface.frame);
    EXPECT_EQ(*ground.node->paint.fill, PhoneColour::surface);
  }
  // The card's first length does nothing.
  EXPECT_EQ(svg(displayList(laidOut(phoneCard(text("ab"), 0, 12))), {390, 100}, {}),
            svg(displayList(laidOut(phoneCard(text("ab"), 100, 12))), {390, 100}, {}));
  // A sunken well adds no padding: the content keeps its size.
  Laid well = laidOut(phoneSunken(text("ab"), 0));
  EXPECT_EQ(well.frame, well.content());
  EXPECT_EQ(well.layers[0].node->shape.radius, 0);
  // A field is at least 48 high, padded 16 and 11; focused, a 1.5 border in `main` inside the capsule.
  Laid field = laidOut(phoneField(text("ab"), false));
  // One 17-point line is 17 × 1.2 = 20.4 high, and 11 above and below make 42.4, so here the
  // minimum of 48 decides the height.
  EXPECT_EQ(field.frame.height, 48);
  // Under the fixed metrics a character is 0.6 of the font size wide, so two at 17 points take
  // 20.4. With 16 on each side the field is 52.4 wide.
  EXPECT_EQ(field.frame.width, 2 * 10.2 + 32);
  Laid focused = laidOut(phoneField(text("ab"), true));
  // Focus puts the border in as the last layer; without focus the last layer has no stroke, as
  // checked further down.
  const Laid& border = focused.layers.back();
  EXPECT_EQ(border.node->paint.lineWidth, 1.5);
  EXPECT_TRUE(border.node->paint.strokeInside);
  EXPECT_EQ(*border.node->paint.stroke, PhoneColour::main);
  // The border is drawn inside the capsule, so taking focus does not change the size of the field
  // or move its neighbours.
  EXPECT_EQ(border.frame, focused.frame);
  EXPECT_EQ(field.layers.back().node->paint.stroke, std::nullopt);
  auto items = displayList(focused);
  auto stroked =
      std::find_if(items.begin(), items.end(), [](const DisplayItem& i) { return i.paint.stroke.has_value(); });
  // Needed before the dereference below: if nothing were stroked, `stroked` would be the end
  // iterator.
  ASSERT_NE(stroked, items.end());
  // A stroke is centred on its path, so drawing 1.5 inside means pulling the path in by half of
  // it, 0.75, on each side. Width and height each lose 1.5, which leaves 46.5 of the 48.
  EXPECT_EQ(stroked->rect, (Rect{0.75, 0.75, focused.frame.width - 1.5, 48 - 1.5}));
  // Nobody set phoneStyled: false.
  EXPECT_FALSE(Environment{}.phoneStyled);
}

// Lays out each role at factors 1 and 1.5. Only the size follows the factor: title goes from 34 to
// 51 points, while its tracking stays -0.68.
TEST(PhoneType, SixteenRolesAtTwoTextSizes) {
  struct Role {
    PhoneType type;
    double size;
    TextStyle style;
    Weight weight;
    Design design;
    double tracking;
  } roles[] = {
      {PhoneType::title, 34, TextStyle::largeTitle, Weight::semibold, Design::standard, -0.68},
      {PhoneType::detailTitle, 30, TextStyle::title, Weight::semibold, Design::standard, -0.68},
      {PhoneType::question, 22, TextStyle::title2, Weight::semibold, Design::standard, -0.22},
      {PhoneType::header, 20, TextStyle::title3, Weight::medium, Design::standard, 0},
      {PhoneType::brand, 19, TextStyle::title3, Weight::semibold, Design::standard, 0},
      {PhoneType::body, 17, TextStyle::body, Weight::regular, Design::standard, 0},
      {PhoneType::lead, 16, TextStyle::callout, Weight::regular, Design::standard, 0},
      {PhoneType::button, 17, TextStyle::body, Weight::semibold, Design::standard, 0},
      {PhoneType::smallButton, 15, TextStyle::subheadline, Weight::semibold, Design::standard, 0},
      {PhoneType::segment, 15, TextStyle::subheadline, Weight::medium, Design::standard, 0},
      {PhoneType::code, 15, TextStyle::subheadline, Weight::regular, Design::monospaced, 0},
      {PhoneType::rowTitle, 17, TextStyle::body, Weight::medium, Design::standard, 0},
      {PhoneType::line, 14, TextStyle::subheadline, Weight::regular, Design::standard, 0},
      {PhoneType::label, 14, TextStyle::subheadline, Weight::medium, Design::standard, 0},
      {PhoneType::footnote, 13, TextStyle::footnote, Weight::regular, Design::standard, 0},
      {PhoneType::key, 13, TextStyle::footnote, Weight::medium, Design::monospaced, 0},
  };
  for (const auto& r : roles) {
    int index = static_cast<int>(r.type);
    EXPECT_EQ(textStyle(r.type), r.style) << index;
    for (double factor : {1.0, 1.5}) {
      Environment env = Harness::testEnvironment();
      env.textSize = factor;
      Laid laid = laidOut(phoneFont(text("Aa"), r.type), 390, env);
      EXPECT_EQ(laid.font.size, r.size * factor) << index;
      EXPECT_EQ(laid.font.weight, r.weight) << index;
      EXPECT_EQ(laid.font.design, r.design) << index;
      EXPECT_EQ(laid.font.tracking, r.tracking) << index;
    }
    // A weight the caller gives wins.
    EXPECT_EQ(phoneTypeFont(r.type, Weight::bold).weight, Weight::bold) << index;
  }
  // Tracking reaches the SVG.
  EXPECT_NE(
      svg(displayList(laidOut(phoneFont(text("T"), PhoneType::title))), {390, 60}, {}).find("letter-spacing=\"-0.68\""),
      std::string::npos);
}

TEST(PhoneType, RowsAndLineLimits) {
  Laid row = laidOut(phoneRow(text("Codex")), 300);
  // A single line is far shorter than 64, so the row's minimum sets the height and the text is
  // centred in it, with its middle at 32.
  EXPECT_EQ(row.frame, (Rect{0, 0, 300, 64}));
  EXPECT_EQ(row.content().x, 16);
  EXPECT_NEAR(row.content().midY(), 32, 1e-9);
  int taps = 0;
  // The counter lives outside the builder, which the harness may run again; a counter inside would
  // start over with each build.
  Harness screen([&] { return button(phoneRow(text("Codex")), [&] { ++taps; }).id("row"); });
  // The word ends near 16 + 5 × 10.2 = 67, so a tap at 280, only 4 above the row's foot, can land
  // only if the whole row takes taps.
  EXPECT_TRUE(tapAt(screen, {280, 60}));  // empty trailing part of the row
  EXPECT_EQ(taps, 1);

  // 62 characters at 10.2 each are about 632 wide, so at a width of 200 they need at least four
  // lines even at factor 1. The limit of two therefore has something to cut at each factor.
  std::string words = "one two three four five six seven eight nine ten eleven twelve";
  for (double factor : {1.0, 1.5, 2.0}) {
    Environment env = Harness::testEnvironment();
    env.textSize = factor;
    std::size_t limited = laidOut(phoneLineLimit(text(words), 2), 200, env).lines.size();
    std::size_t open = laidOut(phoneLineLimit(text(words), std::nullopt), 200, env).lines.size();
    EXPECT_GT(open, 2u) << factor;
    // From accessibilityTextSize up the limit is dropped and the text gets as many lines as with
    // no limit; below it, the limit of two holds.
    EXPECT_EQ(limited, factor >= accessibilityTextSize ? open : 2u) << factor;
  }
}

TEST(Motion, ValuesAtFixedTimes) {
  // The table's times are seconds from this instant. `at` converts them with duration_cast, which
  // cuts to the clock's grain, so the phases are compared with a tolerance of 1e-6.
  Date reference = Date{} + std::chrono::seconds(978307200);
  auto at = [&](double seconds) {
    return reference + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
  };
  // `phase` is the expected share of the loop already run, from 0 up to but not including 1.
  struct Case {
    double seconds, every, offset, phase;
  } loops[] = {
      {6.0, 5.4, 0, 0.6 / 5.4},
      {6.0, 5.4, 1.35, 1.95 / 5.4},
      {-1.0, 5.4, 0, 1 - 1 / 5.4},
      {-5.4 * 1000 - 0.54, 5.4, 0, 0.9},
      {0, 3.2, 0, 0},
      {1.3, 1.2, 0, 0.1 / 1.2},
  };
  for (const auto& c : loops) {
    // At 6.0 in a loop of 5.4 one round is over and 0.6 is left, so the phase is 0.6 / 5.4. An
    // offset of 1.35 is added to the time first: 7.35 - 5.4 = 1.95. Times before the reference
    // count back from the end of a round: -1.0 gives 1 - 1 / 5.4, not a negative phase.
    double phase = Motion::loop(at(c.seconds), c.every, c.offset);
    EXPECT_NEAR(phase, c.phase, 1e-6) << c.seconds;
    // The tolerance above would accept a phase just outside the range, so the half-open range is
    // checked by itself.
    EXPECT_TRUE(phase >= 0 && phase < 1) << c.seconds;
  }
  EXPECT_EQ(Motion::pingEase(0), 0);
  // The value of a cubic ease-out, 1 - 0.5³ = 0.875. All three results are exact in binary, so
  // plain equality works.
  EXPECT_EQ(Motion::pingEase(0.5), 0.875);
  EXPECT_EQ(Motion::pingEase(1), 1);
  EXPECT_EQ((std::vector<double>{Motion::reelStep, Motion::signal, Motion::cycle, Motion::pingLength}),
            (std::vector<double>{0.42, 5.4, 3.2, 1.0}));

  // A ratio below 1 overshoots before it settles, as bounce does with 0.655; a ratio above 1, as
  // in panel and layout, approaches without overshoot.
  struct SpringCase {
    const char* name;
    const Animation* animation;
    double response, ratio;
  } springs[] = {{"press", &Motion::press, 0.218, 0.866}, {"swap", &Motion::swap, 0.217, 0.943},
                 {"panel", &Motion::panel, 0.217, 1.380}, {"layout", &Motion::layout, 0.257, 1.089},
                 {"morph", &Motion::morph, 0.314, 0.917}, {"bounce", &Motion::bounce, 0.240, 0.655}};
  for (const auto& s : springs) {
    // std::get throws when the animation holds a timing curve, so this line also checks that each
    // of these is a spring.
    const auto& spring = std::get<Spring>(s.animation->curve);
    // The table's numbers are rounded to three decimals, which can be off by 0.0005; the tolerance
    // is just above that.
    EXPECT_NEAR(response(spring), s.response, 0.0006) << s.name;
    EXPECT_NEAR(spring.dampingRatio(), s.ratio, 0.0006) << s.name;
  }
  // The fifth number of a curve is its length in seconds: the 0.3 of reveal is the time the reveal
  // test below waits between start and end.
  struct CurveCase {
    const char* name;
    const Animation* animation;
    TimingCurve curve;
  } curves[] = {{"reveal", &Motion::reveal, {0.16, 1, 0.3, 1, 0.3}},
                {"roll", &Motion::roll, {0.16, 1, 0.3, 1, 0.3}},
                {"fold", &Motion::fold, {0.16, 1, 0.3, 1, 0.28}},
                {"reel", &Motion::reel, {0.16, 1, 0.3, 1, 0.76}},
                {"ping", &Motion::ping, {0, 0, 0.2, 1, 1.0}}};
  for (const auto& c : curves) EXPECT_EQ(std::get<TimingCurve>(c.animation->curve), c.curve) << c.name;
}

TEST(Motion, RevealAndPressHonourTheSwitches) {
  // Gives the effects of one reveal at a chosen moment by setting the environment's seconds, so no
  // clock has to run. The index sets how late the reveal starts.
  auto revealed = [](int index, bool still, bool reduce, double seconds) {
    Environment env = Harness::testEnvironment();
    env.motionStill = still;
    env.reduceMotion = reduce;
    env.seconds = seconds;
    return effectsOf(laidOut(reveal(text("a"), index), 390, env));
  };
  // Motion off either way: fully shown at once.
  for (int index : {0, 5})
    for (auto [still, reduce] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}})
      EXPECT_EQ(revealed(index, still, reduce, 0), Effects{}) << index;
  // Index 0 starts after 0.12 s, index 5 after 0.27 s, each over 0.3 s.
  EXPECT_EQ(revealed(0, false, false, 0.12), (Effects{0, {0, 6}, 1, 8}));
  // The starts are pinned from both sides: opacity is 0 at the start time itself and above 0 a
  // hundredth of a second later.
  EXPECT_GT(revealed(0, false, false, 0.13).opacity, 0);
  EXPECT_EQ(revealed(5, false, false, 0.27).opacity, 0);
  EXPECT_GT(revealed(5, false, false, 0.28).opacity, 0);
  // 0.27 of delay and 0.3 of reveal end at 0.57. A default Effects means no effect is left: full
  // opacity, no shift, no blur.
  EXPECT_EQ(revealed(5, false, false, 0.57), Effects{});
  EXPECT_EQ(revealed(0, false, false, 0.42), Effects{});

  for (bool reduce : {false, true}) {
    Environment env = Harness::testEnvironment();
    env.motionStill = false;
    env.reduceMotion = reduce;
    Laid pressed = laidOut(pressScale(text("a"), true), 390, env);
    // Reduced motion keeps the pressed scale and drops only the animation, so the press still
    // shows but arrives in one step.
    EXPECT_EQ(effectsOf(pressed).scale, 0.97);
    EXPECT_EQ(effectsOf(laidOut(pressScale(text("a"), false), 390, env)).scale, 1);
    if (reduce) {
      EXPECT_EQ(animationOf(pressed), std::nullopt);
    } else {
      EXPECT_EQ(animationOf(pressed), Motion::press);
    }
  }
  Environment env;
  // The full truth table: motion is allowed only when both switches are off.
  for (auto [still, reduce, allowed] : {std::tuple{false, false, true}, std::tuple{true, false, false},
                                        std::tuple{false, true, false}, std::tuple{true, true, false}}) {
    env.motionStill = still;
    env.reduceMotion = reduce;
    EXPECT_EQ(motionAllowed(env), allowed);
  }
}

struct Box {
  // Starts inside out, so the first point sets all four bounds. After a first point of (28, 56),
  // minX and maxX are both 28 and minY and maxY both 56.
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  bool operator==(const Box&) const = default;
};

// The extent of each closed subpath's points.
std::vector<Box> subpathBoxes(const char* text) {
  std::vector<Box> boxes;
  for (const PathSegment& s : readPath(text)) {
    // Each move opens a new box. The code below adds to the last box, so a path has to begin with
    // a move.
    if (s.kind == PathSegment::Kind::move) boxes.emplace_back();
    // Closing draws back to the subpath's start, which is already counted, so it brings no new
    // point.
    if (s.kind == PathSegment::Kind::close) continue;
    std::vector<Point> points{s.to};
    // Control points count too, so a box spans the points written in the path and can be larger
    // than the drawn curve. The expected boxes are measured the same way.
    if (s.kind == PathSegment::Kind::cubic) points = {s.c1, s.c2, s.to};
    for (Point p : points) {
      Box& b = boxes.back();
      b = {std::min(b.minX, p.x), std::min(b.minY, p.y), std::max(b.maxX, p.x), std::max(b.maxY, p.y)};
    }
  }
  return boxes;
}

TEST(BrandMark, OutlinesMatchTheirDescriptions) {
  // One box per subpath, in path order: a body has one, a pair of eyes two. The eyes of `look` are
  // those of `idle` moved 10 to the right, from 81 to 91 and from 149 to 159.
  struct Case {
    const char* name;
    const char* text;
    std::vector<Box> boxes;
  } cases[] = {
      {"body", VornMarkPaths::body, {{28, 56, 228, 212}}},
      {"smallBody", VornMarkPaths::smallBody, {{28, 56, 228, 212}}},
      {"idle", VornMarkPaths::idle, {{81, 122, 107, 174}, {149, 122, 175, 174}}},
      {"blink", VornMarkPaths::blink, {{80, 154, 108, 166}, {148, 154, 176, 166}}},
      {"happy", VornMarkPaths::happy, {{74, 142, 114, 162}, {142, 142, 182, 162}}},
      {"look", VornMarkPaths::look, {{91, 122, 117, 174}, {159, 122, 185, 174}}},
      {"smallEyes", VornMarkPaths::smallEyes, {{76, 120, 108, 176}, {148, 120, 180, 176}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(subpathBoxes(c.text), c.boxes) << c.name;
    std::string text = c.text;
    EXPECT_TRUE(text.ends_with(" Z")) << c.name;
    // Only capital commands, two decimals, single spaces.
    std::regex word(R"([MCL]\d+\.\d\d|\d+\.\d\d|Z)");
    // Splits by hand at single spaces. A doubled space then gives an empty token, which the
    // pattern rejects; reading words from a stream would skip over it.
    std::size_t start = 0;
    // With `<=` instead of `<`, a space at the very end still yields a last, empty token and
    // fails.
    while (start <= text.size()) {
      std::size_t end = text.find(' ', start);
      std::string token = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      EXPECT_TRUE(std::regex_match(token, word)) << c.name << ": \"" << token << "\"";
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  EXPECT_TRUE(std::string(VornMarkPaths::body).starts_with("M90.00 70.00 "));
  // The notch: the body's top edge between x 90 and 166 lies at y 86, smallBody's between 88 and 168 at 80.
  auto notchFloor = [](const char* text, double from, double to) {
    // Takes the largest y, since y grows downwards, among the end points strictly between the two
    // x values. The limit of 150 leaves out the body's lower edge, which would otherwise win.
    double deepest = 0;
    for (const PathSegment& s : readPath(text))
      if (s.to.x > from && s.to.x < to && s.to.y < 150) deepest = std::max(deepest, s.to.y);
    return deepest;
  };
  EXPECT_EQ(notchFloor(VornMarkPaths::body, 90, 166), 86);
  EXPECT_EQ(notchFloor(VornMarkPaths::smallBody, 88, 168), 80);
}

TEST(BrandMark, KitPathFitsAndFaceChoosesItsOutlines) {
  KitPath path{"M0 0 L256 256"};
  // The outlines live in a 256 square that is scaled to fit and centred. In 200 × 100 the square
  // becomes 100 wide, leaving 50 on each side, so its origin lands at (50, 0).
  EXPECT_EQ(path.path({0, 0, 200, 100})[0].to, (Point{50, 0}));
  EXPECT_TRUE(KitPath{""}.path({0, 0, 10, 10}).empty());
  // A text that does not read draws nothing: no line, whatever its numbers.
  for (const char* bad : {"1,5 2", "M1\t1 L2\t2", "Mx Ly"})
    for (const auto& s : KitPath{bad}.path({0, 0, 10, 10})) EXPECT_EQ(s.kind, PathSegment::Kind::move) << bad;

  // Lays out a face and lists, for each path drawn, its fill and whether the even-odd rule
  // applies, in drawing order.
  auto faceTexts = [](bool amber, double size) {
    Laid face = laidOut(VornFace(amber, size));
    EXPECT_EQ(face.frame.size(), (Size{size, size}));
    EXPECT_TRUE(face.node->hidden);
    std::vector<Path> paths;
    std::vector<DisplayItem> items = displayList(face);
    std::vector<std::pair<std::uint32_t, bool>> fills;
    for (const auto& item : items)
      if (item.kind == DisplayItem::Kind::path) fills.emplace_back(*item.paint.fill, item.paint.evenOdd);
    return fills;
  };
  using Fills = std::vector<std::pair<std::uint32_t, bool>>;
  // The amber face is two paths, the body and then white eyes over it. The plain face is one path
  // under the even-odd rule, so the eyes are holes that show what lies behind.
  EXPECT_EQ(faceTexts(true, 96), (Fills{{0xF2B544, false}, {0xFFFFFF, false}}));
  EXPECT_EQ(faceTexts(false, 96), (Fills{{0xFFFFFF, true}}));
  // Only the amber face has its body as a first child; the plain face carries its single path on
  // the node itself, as read below.
  auto bodyOf = [](double size) { return VornFace(true, size).children[0].shape.path; };
  // 32 is the last size with the small outlines; anything above, such as 32.5, gets the regular
  // ones.
  EXPECT_EQ(bodyOf(32), readPath(VornMarkPaths::smallBody));
  EXPECT_EQ(bodyOf(32.5), readPath(VornMarkPaths::body));
  // Body and eyes are joined into one path text, because the even-odd rule cuts holes only within
  // a single path.
  EXPECT_EQ(VornFace(false, 20).shape.path,
            readPath(std::string(VornMarkPaths::smallBody) + " " + VornMarkPaths::smallEyes));
  EXPECT_EQ((std::vector<std::uint32_t>{VornColour::amber.light, VornColour::ink.light, VornColour::warmWhite.light}),
            (std::vector<std::uint32_t>{0xF2B544, 0x0E0E10, 0xF2EFE8}));
  EXPECT_EQ(VornColour::ink.dark, 0x0E0E10);
}

TEST(NeedsYouWords, Lines) {
  using Names = std::vector<std::string>;
  // Names, when there are some, win over the count: a count of 4 with only "Codex" gives "Codex
  // needs you". With more than two names the rest is counted from the list, so five names give "3
  // more" although the count says 9. No list and an empty list both fall back to the count, where
  // only 1 takes the singular.
  struct Case {
    long long count;
    std::optional<Names> names;
    const char* line;
  } cases[] = {
      {3, std::nullopt, "3 agents need you"},
      {0, std::nullopt, "0 agents need you"},
      {-2, std::nullopt, "-2 agents need you"},
      {1, std::nullopt, "1 agent needs you"},
      {1, Names{}, "1 agent needs you"},
      {4, Names{"Codex"}, "Codex needs you"},
      {0, Names{"Codex", "Grok"}, "Codex and Grok need you"},
      {1, Names{"Codex", "Grok", "Claude Code"}, "Codex, Grok and 1 more need you"},
      {9, Names{"Codex", "Grok", "A", "B", "C"}, "Codex, Grok and 3 more need you"},
      {1, Names{"\"Q\" %@"}, "\"Q\" %@ needs you"},
  };
  auto english = LanguageBundle::english();
  for (const auto& c : cases) EXPECT_EQ(NeedsYouWords::line(c.count, c.names), c.line) << c.line;
}

TEST(NeedsYouWords, TranslatedOnlyWhenThePlaceholdersAgree) {
  // Keys are the English lines. Two entries are wrong on purpose: they put %@ where the English
  // has %lld, and a number formatted as an object would be misread.
  auto french = LanguageBundle::french({{"%@ needs you", "%@ a besoin de toi"},
                                        {"%@ and %@ need you", "%@ et %@ ont besoin de toi"},
                                        {"%lld agents need you", "%@ agents ont besoin de toi"},
                                        {"%@, %@ and %lld more need you", "%@, %@ et %@ autres"},
                                        {"talking", "en discussion"}});
  EXPECT_EQ(NeedsYouWords::line(1, std::vector<std::string>{"Codex"}), "Codex a besoin de toi");
  EXPECT_EQ(NeedsYouWords::line(1, std::vector<std::string>{"Codex", "Grok"}), "Codex et Grok ont besoin de toi");
  // The French entry for this line has the wrong placeholder, so the English line is used instead;
  // the same goes for the next check.
  EXPECT_EQ(NeedsYouWords::line(4), "4 agents need you");
  EXPECT_EQ(NeedsYouWords::line(1, std::vector<std::string>{"A", "B", "C"}), "A, B and 1 more need you");
  EXPECT_EQ(KindName::of("request"), "en discussion");
}

TEST(AgentKinds, SymbolsAndNames) {
  // Matching is exact: "Claude" with a capital is an unknown kind. Unknown kinds get the cpu
  // symbol and are named by their own text, an empty one included.
  struct Case {
    const char* kind;
    const char* symbol;
    const char* name;
  } cases[] = {
      {"claude", "terminal", "Claude Code"},
      {"codex", "chevron.left.forwardslash.chevron.right", "Codex"},
      {"vibe", "wind", "Mistral Vibe"},
      {"opencode", "curlybraces", "OpenCode"},
      {"grok", "sparkle", "Grok"},
      {"task", "checklist", "task"},
      {"request", "bubble.left.and.bubble.right", "talking"},
      {"Claude", "cpu", "Claude"},
      {"", "cpu", ""},
      {"gemini", "cpu", "gemini"},
  };
  auto english = LanguageBundle::english();
  for (const auto& c : cases) {
    EXPECT_EQ(AgentIcon::symbol(c.kind), c.symbol) << c.kind;
    EXPECT_EQ(KindName::of(c.kind), c.name) << c.kind;
    // A symbol is only useful if an outline exists for it, so giving a kind a new symbol without
    // adding its outline fails here.
    EXPECT_NE(symbolOutline(AgentIcon::symbol(c.kind)), nullptr) << c.kind;
  }
}

}  // namespace
