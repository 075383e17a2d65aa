/*
 * Builds the phone kit's views and checks what they lay out, say aloud and do when tapped. A test
 * gives a Harness a builder, usually a view's body(), then searches the placed tree with `all`,
 * findText or find, reads spoken(), or taps by place or id. The plain test environment holds
 * motion still; tests of animation pass moving() and push the clock on with advance. Two things
 * are shared beyond a single harness: the language set by constructing a LanguageBundle, and the
 * folder AgentLogo reads from, which TestLogos sets and resets.
 */
#include "vornshared/phonekit/phonekit.h"
#include "views_probe.h"
#include "vornshared/views/views.h"

#include "language_bundle.h"
#include "support/screen_support.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace VornShared;
using namespace VornShared::views;
using VornSharedTest::all;
using VornSharedTest::isShape;
using VornSharedTest::isSymbol;
using VornSharedTest::isText;
using VornSharedTest::LanguageBundle;
using VornSharedTest::moving;
using VornSharedTest::Pred;
using VornSharedTest::TempFolder;

namespace {

// The still test environment with dark switched on, for checking which of a logo's two images is
// used.
Environment darkStill() {
  Environment env = Harness::testEnvironment();
  env.dark = true;
  return env;
}

// The dividers and rows a surface of rows shows, top to bottom.
std::vector<std::string> surfaceOrder(const SurfaceRows& rows) {
  Harness screen([&] { return rows.body(); });
  std::vector<std::string> out;
  // A divider is recognised by being hidden from reading, which the text rows are not. A visible
  // child without any text comes out as "?", so an unexpected view shows up in the comparison.
  for (const Laid& child : screen.screen().children)
    out.push_back(child.node->hidden ? "divider" : child.lines.empty() ? "?" : child.lines.front());
  return out;
}

struct Element {
  std::string id, name;
};

TEST(PhoneRows, SurfaceRowsPutADividerBetweenNeighboursOnly) {
  // The member pointer tells SurfaceRows which field identifies an element; the function after it
  // builds the row, here a bare text whose first line surfaceOrder can read.
  auto rows = [](std::vector<Element> data) {
    return SurfaceRows(data, &Element::id,
                       [](const Element& e) { return phoneFont(text(e.name), PhoneType::rowTitle); });
  };
  // The three lists give zero, zero and two dividers: one between each pair of neighbours and none
  // at the ends.
  EXPECT_EQ(surfaceOrder(rows({})), (std::vector<std::string>{}));
  EXPECT_EQ(surfaceOrder(rows({{"1", "a"}})), (std::vector<std::string>{"a"}));
  EXPECT_EQ(surfaceOrder(rows({{"1", "a"}, {"2", "b"}, {"3", "c"}})),
            (std::vector<std::string>{"a", "divider", "b", "divider", "c"}));
  SurfaceRows after = rows({{"2", "b"}, {"3", "c"}});  // the first removed: b loses its divider
  EXPECT_EQ(surfaceOrder(after), (std::vector<std::string>{"b", "divider", "c"}));
  EXPECT_EQ(after.items[0].id, "2");
  // `first` follows the place in the list, not the element: "2" had a divider above it in the full
  // list and loses it once it leads.
  EXPECT_TRUE(after.items[0].first);
  EXPECT_FALSE(after.items[1].first);

  Harness one([] { return SurfaceDivider{}.body(); });
  EXPECT_EQ(one.screen().frame.height, 1);
  EXPECT_EQ(one.screen().frame.width, 390);
  EXPECT_TRUE(one.screen().node->hidden);
}

TEST(PhoneRows, PlainRowLinesWrappingAndLeadingRoom) {
  // Returns the lines of each text in the row, one inner list per text, so the tests can count
  // both the texts and the lines each was broken into.
  auto texts = [](const Node& row, Environment env = Harness::testEnvironment(), double width = 390) {
    Harness screen([&] { return row; }, env, width);
    std::vector<std::vector<std::string>> out;
    for (const Laid* t : all(screen.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::text; }))
      out.push_back(t->lines);
    return out;
  };
  // An empty line is no line.
  EXPECT_EQ(texts(PlainRow{"Title", ""}.body()), texts(PlainRow{"Title", std::nullopt}.body()));
  EXPECT_EQ(texts(PlainRow{"Title", "Line"}.body()).size(), 2u);

  std::string longTitle = "A title far too long to stand on one line of a row at the phone's width";
  // The title has 71 characters, about 724 wide at 17 points, against 358 inside the row's
  // padding. Without wrapping it has to stay on one line all the same.
  EXPECT_EQ(texts(PlainRow{longTitle, std::nullopt, PhoneColour::secondary, false}.body())[0].size(), 1u);
  // At the accessibility text size the one-line limit is dropped, although the row still asks for
  // no wrapping.
  Environment large = Harness::testEnvironment();
  large.textSize = accessibilityTextSize;
  EXPECT_GT(texts(PlainRow{longTitle, std::nullopt, PhoneColour::secondary, false}.body(), large)[0].size(), 1u);
  auto wrapped = texts(PlainRow{longTitle, std::nullopt, PhoneColour::secondary, true}.body());
  EXPECT_GT(wrapped[0].size(), 1u);
  // No ellipsis on the last line: the wrapped title is shown to its end and not cut after some
  // lines.
  EXPECT_EQ(wrapped[0].back().find("\u2026"), std::string::npos);
  // An agent's row never wraps.
  for (const auto& lines : texts(AgentRow{"codex", longTitle, longTitle}.body())) EXPECT_EQ(lines.size(), 1u);

  // Without a leading view the texts start at the row's padding; with one,
  // after it and the 12-point gap.
  Harness bare([&] { return PlainRow{"Title"}.body(); });
  EXPECT_EQ(findText(bare, "Title")->frame.x, PhoneTokens::Size::rowPaddingX);
  Harness tiled([&] {
    return PlainRow{"Title", std::nullopt, PhoneColour::secondary, false, IconTile{"doc"}.body()}.body();
  });
  // 16 of padding, the tile's 40 and the gap of 12 put the title at 68.
  EXPECT_EQ(findText(tiled, "Title")->frame.x, 16 + 40 + 12);
  EXPECT_EQ(bare.screen().frame.height, PhoneTokens::Size::rowMinHeight);
  // The hit area is the last modifier, so it covers the row as the ones before it left it, padding
  // and minimum height included.
  EXPECT_TRUE(std::holds_alternative<HitRectangle>(bare.screen().node->modifiers.back()));
}

TEST(PhoneRows, TrailingItemsSectionsAndFootnotes) {
  // The check takes the words to be read aloud. With none it stays silent, and only the row's own
  // text is heard.
  Harness unannounced([] { return vstack({DoneCheck{std::nullopt}.body(), text("Row")}); });
  EXPECT_EQ(unannounced.spoken(), (std::vector<std::string>{"Row"}));
  Harness announced([] { return vstack({DoneCheck{"Sent"}.body()}); });
  EXPECT_EQ(announced.spoken(), (std::vector<std::string>{"Sent"}));
  const Laid& tick = *all(announced.screen(), isSymbol("checkmark")).front();
  // The expected rectangle borrows the tick's own x, so this checks the top and the size but not
  // where it stands across the screen.
  EXPECT_EQ(tick.frame, (Rect{tick.frame.x, 0, 22, 22}));
  // The symbol is drawn at 0.8 of its 22-point box; the chevron below has 0.85 of its 16, which
  // gives 13.6.
  EXPECT_DOUBLE_EQ(tick.font.size, 17.6);
  EXPECT_EQ(tick.font.weight, Weight::bold);

  Harness chevron([] { return vstack({RowChevron{}.body()}); });
  EXPECT_EQ(chevron.spoken(), (std::vector<std::string>{}));
  EXPECT_EQ(chevron.screen().children[0].frame.width, 16);
  EXPECT_DOUBLE_EQ(chevron.screen().children[0].font.size, 13.6);

  Harness labelled([] { return PhoneSection{"", {text("Content")}}.body(); });
  EXPECT_EQ(labelled.spoken(), (std::vector<std::string>{"Content"}));  // the empty label shows, unread
  EXPECT_EQ(findText(labelled, "Content")->frame.y, 6 + 10);            // an empty text has no line
  Harness unlabelled([] { return PhoneSection{std::nullopt, {text("Content")}}.body(); });
  // With no label at all nothing is kept free above the content, unlike the empty label just
  // before.
  EXPECT_EQ(findText(unlabelled, "Content")->frame.y, 0);
  Harness header([] { return PhoneSection{"Agents", {text("Content")}}.body(); });
  // The label is read as a heading, which is what adds the word after the comma.
  EXPECT_EQ(header.spoken(), (std::vector<std::string>{"Agents, heading", "Content"}));

  // With a symbol: the symbol, 8 points, then the text; read once.
  Harness footnote([] { return PhoneFootnote{"Fine print", "faceid", false, PhoneColour::secondary}.body(); });
  const Laid& mark = *all(footnote.screen(), isSymbol("faceid")).front();
  EXPECT_EQ(findText(footnote, "Fine print")->frame.x, mark.frame.maxX() + 8);
  EXPECT_EQ(footnote.spoken(), (std::vector<std::string>{"Fine print"}));
  Harness centred([] { return PhoneFootnote{"Fine print", std::nullopt, true, PhoneColour::secondary}.body(); });
  const Laid& words = *findText(centred, "Fine print");
  // 195 is the middle of the 390-point screen.
  EXPECT_DOUBLE_EQ(words.frame.midX(), 195);
  EXPECT_TRUE(words.env.centredLines);
  EXPECT_EQ(words.env.lineSpacing, 3);
}

TEST(PhoneCards, MarksTilesAndTheirLooks) {
  // Returns the outline of the first path found in a view, so marks can be compared with the path
  // texts they should be made of.
  auto pathOf = [](const Node& mark) {
    Harness screen([&] { return mark; });
    return all(screen.screen(), isShape(Shape::Form::path)).front()->node->shape.path;
  };
  // Body and eyes form one path in both sizes. The small body goes with its own larger eyes, the
  // regular body with the idle eyes.
  Path small = readPath(std::string(VornMarkPaths::smallBody) + " " + VornMarkPaths::smallEyes);
  Path regular = readPath(std::string(VornMarkPaths::body) + " " + VornMarkPaths::idle);
  EXPECT_EQ(pathOf(PhoneMark{32, PhoneColour::text}.body()), small);
  // The outlines change just above 32, the same limit as for VornFace.
  EXPECT_EQ(pathOf(PhoneMark{32.5, PhoneColour::text}.body()), regular);
  EXPECT_EQ(pathOf(MarkTile{}.body()), regular);
  Harness mark([] { return PhoneMark{40, PhoneColour::amber}.body(); });
  EXPECT_TRUE(all(mark.screen(), isShape(Shape::Form::path)).front()->node->paint.evenOdd);  // eyes are holes

  // The logo tile: white in both appearances, bordered in light only.
  for (bool dark : {false, true}) {
    Environment env = Harness::testEnvironment();
    env.dark = dark;
    // "mystery" has no logo, so the tile shows the symbol for unknown kinds, and the test needs no
    // image files.
    Harness tile([] { return LogoTile{"mystery"}.body(); }, env);
    auto edges =
        all(tile.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::shape && l.node->paint.stroke; });
    EXPECT_EQ(edges.size(), dark ? 0u : 1u);
    EXPECT_EQ(tile.screen().frame.size(), (Size{40, 40}));
    const Laid& fallback = *all(tile.screen(), isSymbol("cpu")).front();
    // The tile stays white on a dark screen, so its symbol has to stay black and cannot follow the
    // appearance.
    EXPECT_EQ(fallback.env.foreground, black);
    EXPECT_EQ(fallback.font.size, 18);
    EXPECT_TRUE(tile.screen().node->hidden);
  }
  // Without a tint the symbol takes the text colour; a given tint replaces it.
  for (auto [tint, expected] : {std::pair{std::optional<Colour>{}, PhoneColour::text},
                                std::pair{std::optional<Colour>{PhoneColour::done}, PhoneColour::done}}) {
    Harness tile([tint] { return IconTile{"doc", tint}.body(); });
    EXPECT_EQ(all(tile.screen(), isSymbol("doc")).front()->env.foreground, expected);
  }
  // The mark takes its colour from the foreground around it, so the caller has to set one, as
  // here.
  Harness stop([] { return StopMark{}.body().foreground(PhoneColour::stop); });
  EXPECT_EQ(all(stop.screen(), isShape(Shape::Form::roundedRect)).front()->node->paint.fill, PhoneColour::stop);
  EXPECT_EQ(stop.screen().frame.size(), (Size{10, 10}));
}

TEST(PhoneCards, NeedsYouCardAndDetailPage) {
  Harness card([] { return NeedsYouCard{{text("Allow?"), text("More")}}.body(); });
  EXPECT_EQ(findText(card, "Allow?")->frame.x, 16);
  // Top padding 16, one 17-point line of 20.4 and the gap of 12 put the second text at 48.4.
  EXPECT_EQ(findText(card, "More")->frame.y, 16 + 17 * 1.2 + 12);
  const Node& root = *card.screen().node;
  // Modifiers are found by position, the fill before the edge. Adding or moving one in the card
  // breaks these two lines: std::get throws when the entry is not a Layer.
  const auto& fill = std::get<Layer>(root.modifiers[2]).node->paint;
  const auto& edge = std::get<Layer>(root.modifiers[3]).node->paint;
  EXPECT_EQ(fill.fill, PhoneColour::needsYouFill);
  EXPECT_EQ(edge.stroke, PhoneColour::needsYouEdge);
  EXPECT_TRUE(edge.strokeInside);

  // Offered a height, the bottom rests 20 above its foot; offered none, it
  // follows the content 48 below.
  auto page = [] { return DetailScroll{text("Page"), text("Bottom")}.body(); };
  // The fixed height stands for a page with room to spare: the bottom is pushed down to end at
  // 480, far below the short text above it.
  Harness tall([&] { return vstack({page().frame({.height = 500})}); });
  EXPECT_DOUBLE_EQ(findText(tall, "Bottom")->frame.maxY(), 500 - 20);
  Harness open([&] { return page(); });
  EXPECT_DOUBLE_EQ(findText(open, "Bottom")->frame.y, findText(open, "Page")->frame.maxY() + 48);
}

TEST(PhoneButtons, StyleSizesFromTheFlags) {
  using K = PhoneButtonStyle::Kind;
  using S = PhoneButtonStyle::Size;
  // A size that is given wins. Otherwise small comes first, then full gives main and anything else
  // secondary. Width is a separate matter: full and small together are 44 high and still 390 wide.
  struct Case {
    bool full, small;
    std::optional<S> size;
    S expected;
    double height, width;  // width 0: the label's own
  } cases[] = {
      {true, true, std::nullopt, S::small, 44, 390},     {true, true, S::secondary, S::secondary, 48, 390},
      {false, false, std::nullopt, S::secondary, 48, 0}, {true, false, std::nullopt, S::main, 56, 390},
      {false, true, std::nullopt, S::small, 44, 0},
  };
  for (const Case& c : cases) {
    PhoneButtonStyle style(K::primary, c.full, c.small, c.size);
    EXPECT_EQ(style.size, c.expected);
    Harness screen([&] { return vstack({button(style.body(text("Go"), false), [] {}).id("go")}); });
    const Laid& go = *screen.find("go");
    EXPECT_EQ(go.frame.height, c.height);
    bool small = c.expected == S::small;
    // The label's own width plus both paddings. For "Go" that is 18 + 32 = 50 when small and 20.4
    // + 40 = 60.4 otherwise.
    double own = 2 * 0.6 * (small ? 15 : 17) + 2 * (small ? 16 : 20);
    EXPECT_DOUBLE_EQ(go.frame.width, c.width ? c.width : own);
    EXPECT_EQ(findText(screen, "Go")->font.size, small ? 15 : 17);
  }
}

TEST(PhoneButtons, DimmedPressedAndTappedAsTheStateSays) {
  using K = PhoneButtonStyle::Kind;
  // Being disabled wins over being pressed for opacity, 0.4 and not 0.8, but the pressed scale of
  // 0.97 applies either way. A disabled button takes no taps.
  struct Case {
    bool enabled, pressed;
    double opacity, scale;
    int taps;
  } cases[] = {
      {true, false, 1, 1, 1}, {true, true, 0.8, 0.97, 1}, {false, false, 0.4, 1, 0}, {false, true, 0.4, 0.97, 0}};
  for (const Case& c : cases)
    for (K kind : {K::primary, K::quiet}) {
      int taps = 0;
      Harness screen([&] {
        return vstack(
            {button(PhoneButtonStyle(kind, false, false, std::nullopt).body(text("Go"), c.pressed), [&] { ++taps; })
                 .id("go")
                 .disabled(!c.enabled)});
      });
      // Finds the node that carries the button's look. At rest opacity and scale are both 1, so
      // the animation is the only thing that marks it.
      const Laid* look = all(screen.screen(), [](const Laid& l) {
                           return l.node->opacity != 1 || l.node->scale != 1 || l.node->animation;
                         }).front();
      EXPECT_EQ(look->node->opacity, c.opacity);
      EXPECT_EQ(look->node->scale, c.scale);
      EXPECT_EQ(animationOf(*look), std::nullopt);  // motion is still under test
      // A tap on the capsule's blank end lands even without a fill.
      Rect r = screen.find("go")->frame;
      EXPECT_EQ(tapAt(screen, {r.x + 24, r.midY()}), c.enabled);
      // At 48 high the round end has a radius of 24. The point (1, 1) lies about 32.5 from the
      // centre of that circle, so it is outside although it is inside the frame.
      EXPECT_FALSE(tapAt(screen, {r.x + 1, r.y + 1}));  // outside the capsule's round end
      // Of the two taps above only the first may count, and only while the button is enabled.
      EXPECT_EQ(taps, c.taps);
    }
  Harness pressing(
      [] {
        return vstack(
            {button(PhoneButtonStyle(K::primary, false, false, std::nullopt).body(text("Go"), true), [] {}).id("go")});
      },
      moving());
  // The same style with motion allowed: the press animation is now in effect, where the still
  // screens above reported none.
  const Laid* look = all(pressing.screen(), [](const Laid& l) { return l.node->animation.has_value(); }).front();
  EXPECT_EQ(animationOf(*look), Motion::press);

  Harness three([] {
    return vstack({button(PhoneButtonStyle(K::secondary, true, false, std::nullopt)
                              .body(text("one two three four five six seven eight nine ten eleven twelve thirteen "
                                         "fourteen fifteen sixteen seventeen eighteen nineteen twenty"),
                                    false),
                          [] {})
                       .id("go")});
  });
  const Laid& words = *all(three.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::text; }).front();
  // Twenty words cannot fit on two lines at this width, so the label is cut at the second one and
  // does not grow the button.
  EXPECT_EQ(words.lines.size(), 2u);
  EXPECT_TRUE(words.env.centredLines);

  // The row style: the whole row taps, tinted only while pressed, dimmed when disabled.
  for (bool pressed : {false, true}) {
    int taps = 0;
    Harness row([&] {
      return vstack({button(PhoneRowButtonStyle{}.body(PlainRow{"Row"}.body(), pressed), [&] { ++taps; }).id("row")});
    });
    // A point near the top right corner, far from the word "Row", shows that the empty part of the
    // row takes taps as well.
    EXPECT_TRUE(tapAt(row, {380, 5}));
    EXPECT_EQ(all(row.screen(), [](const Laid& l) { return l.node->paint.fill == PhoneColour::controlOn; }).size(),
              pressed ? 1u : 0u);
  }
  int taps = 0;
  Harness off([&] {
    return vstack(
        {button(PhoneRowButtonStyle{}.body(PlainRow{"Row"}.body(), false), [&] { ++taps; }).id("row").disabled()});
  });
  // Tapping by id and tapping by place both have to fail, and neither may run the action.
  EXPECT_FALSE(off.tap("row"));
  EXPECT_FALSE(tapAt(off, {380, 5}));
  EXPECT_EQ(taps, 0);
  // Walks down by position to the node that carries the row's look, so a wrapper added or removed
  // in the style changes this path.
  EXPECT_EQ(off.screen().children[0].children[0].children[0].node->opacity, 0.4);
}

TEST(PhoneButtons, RoundIconButtonTapsInsideItsCircle) {
  // The same rules as for the capsule buttons, but a press dims to 0.7 here and not to 0.8.
  struct Case {
    bool enabled, pressed;
    double opacity, scale;
  } cases[] = {{true, false, 1, 1}, {true, true, 0.7, 0.97}, {false, false, 0.4, 1}, {false, true, 0.4, 0.97}};
  for (const Case& c : cases) {
    int taps = 0;
    Harness screen([&] {
      return vstack({button(RoundIconButtonStyle{}.body(symbol("xmark"), c.pressed), [&] { ++taps; })
                         .id("close")
                         .accessibilityLabel("Close")
                         .disabled(!c.enabled)});
    });
    const Laid* look = all(screen.screen(), [](const Laid& l) { return l.node->animation.has_value(); }).front();
    EXPECT_EQ(look->frame.size(), (Size{44, 44}));
    EXPECT_EQ(look->node->opacity, c.opacity);
    EXPECT_EQ(look->node->scale, c.scale);
    Rect r = look->frame;
    // The circle has a radius of 22. A point 3 in from the corner is about 26.9 from the centre,
    // so it misses the button although it is inside the 44-point frame.
    EXPECT_FALSE(tapAt(screen, {r.x + 3, r.y + 3}));
    EXPECT_EQ(tapAt(screen, {r.midX(), r.midY()}), c.enabled);
    // Only the tap in the middle can count; the one near the corner was refused.
    EXPECT_EQ(taps, c.enabled ? 1 : 0);
  }
}

// The arc of a working mark: its trim, and its turn in degrees.
std::pair<double, double> arcOf(const Laid& mark) {
  // The arc is recognised by being a trimmed shape. Full progress has a trim of 1, so front()
  // would find nothing to read; such marks have to be looked up another way, as the test of full
  // progress does.
  const Laid& arc =
      *all(mark, [](const Laid& l) { return l.node->kind == Node::Kind::shape && l.node->shape.trim < 1; }).front();
  return {arc.node->shape.trim, arc.node->shape.turn};
}

TEST(PhoneStatus, EachStateDrawsItsMark) {
  using St = StatusMark::State;
  // `symbols` lists the symbol names in the mark, and most states draw none.
  struct Case {
    St state;
    std::vector<std::string> symbols;
    std::size_t circles;  // filled or stroked circles, the track and dot included
  } cases[] = {
      {St::working(0.5), {}, 2},      {St::working(), {}, 2},       {St::needsYou(), {}, 1},
      {St::done(), {"checkmark"}, 1}, {St::failed(), {"xmark"}, 1}, {St::idle(), {}, 1},
  };
  for (const Case& c : cases) {
    Harness screen([&] { return StatusMark{c.state, 40}.body(); });
    const Laid& root = screen.screen();
    EXPECT_EQ(root.frame.size(), (Size{40, 40}));
    // The mark is hidden from reading and says nothing, so the view around it has to put the state
    // into words.
    EXPECT_TRUE(root.node->hidden);
    EXPECT_EQ(root.node->animation, Motion::swap);
    // The animation is keyed on the state's number: a new number swaps the mark, while an equal
    // one leaves it in place.
    EXPECT_EQ(root.node->animatedValue, std::to_string(c.state.number()));
    std::vector<std::string> symbols;
    for (const Laid* s : all(root, [](const Laid& l) { return l.node->kind == Node::Kind::symbol; }))
      symbols.push_back(s->node->text);
    EXPECT_EQ(symbols, c.symbols);
    // Counts whole circles only. A working mark has two, the track and the dot; its arc is also a
    // circle but is trimmed, so it is left out.
    auto circles = all(root, [](const Laid& l) {
      return l.node->kind == Node::Kind::shape && l.node->shape.form == Shape::Form::circle && l.node->shape.trim == 1;
    });
    EXPECT_EQ(circles.size(), c.circles) << c.state.number();
    EXPECT_EQ(screen.spoken(), (std::vector<std::string>{}));
    // The mark inside the frame carries the transition: it comes and goes at half size while
    // fading, and the frame around it keeps its size.
    EXPECT_EQ(root.children[0].node->transition,
              (Transition{{.opacity = 0, .scale = 0.5}, {.opacity = 0, .scale = 0.5}}));
  }
  // A change of progress keeps the mark's identity: no swap.
  EXPECT_EQ(St::working(0.3).number(), St::working(0.6).number());
  // The two states still differ as values, so equality cannot be used to ask whether the mark has
  // to be swapped.
  EXPECT_NE(St::working(0.3), St::working(0.6));
  EXPECT_EQ(St::working(), St::working(std::nullopt));

  // Progress limited to [0.02, 1], from the top.
  for (auto [progress, trim] : {std::pair{0.0, 0.02}, {-1.0, 0.02}, {0.5, 0.5}}) {
    Harness screen([progress] { return StatusMark{St::working(progress), 20}.body(); });
    // The turn of -90 degrees moves the start of the arc from three o'clock to the top. Zero and
    // negative progress both show the shortest arc, 0.02.
    EXPECT_EQ(arcOf(screen.screen()), (std::pair{trim, -90.0}));
  }
  for (double full : {1.0, 1.5}) {
    Harness screen([full] { return StatusMark{St::working(full), 20}.body(); });
    // A full arc is no longer a trimmed shape, so it is found by its colour. The track has another
    // colour, or there would be two matches. Progress of 1.5 is cut to 1.
    auto arcs = all(screen.screen(), [](const Laid& l) { return l.node->paint.stroke == PhoneColour::working; });
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0]->node->shape.trim, 1);
  }
}

TEST(PhoneStatus, SizesFollowTheMark) {
  using St = StatusMark::State;
  // Lengths grow with the mark: the dot is 0.3 of the size, the symbol and the ping 0.5, the idle
  // padding 0.1. The line is 0.1 too but at least 2, so size 10 gets 2 and not 1.
  struct Case {
    double size, line, dot, symbol, idlePadding, ping;
  } cases[] = {{10, 2, 3, 5, 1, 5}, {40, 4, 12, 20, 4, 20}};
  for (const Case& c : cases) {
    Harness working([&] { return StatusMark{St::working(0.5), c.size}.body(); });
    auto strokes = all(working.screen(), [](const Laid& l) { return l.node->paint.stroke.has_value(); });
    // The two strokes are the track and the arc, and both have to be equally thick to lie on each
    // other.
    ASSERT_EQ(strokes.size(), 2u);
    for (const Laid* s : strokes) EXPECT_EQ(s->node->paint.lineWidth, c.line);
    auto dot = all(working.screen(), [](const Laid& l) { return l.node->paint.fill == PhoneColour::working; });
    EXPECT_EQ(dot.front()->frame.width, c.dot);
    Harness done([&] { return StatusMark{St::done(), c.size}.body(); });
    EXPECT_EQ(all(done.screen(), isSymbol("checkmark")).front()->font.size, c.symbol);
    Harness idle([&] { return StatusMark{St::idle(), c.size}.body(); });
    const Laid& ring = *all(idle.screen(), isShape(Shape::Form::circle)).front();
    // The distance from frame to content is the padding that draws the idle ring in from the
    // mark's edge.
    EXPECT_EQ(ring.content().x - ring.frame.x, c.idlePadding);
    // The dashes stay 2 on and 2 off at both sizes, while the ring itself grows.
    EXPECT_EQ(ring.node->paint.dash, (std::vector<double>{2, 2}));
    EXPECT_EQ(ring.node->paint.stroke, PhoneColour::muted.withOpacity(0.6));
    Harness ping([&] { return StatusMark{St::needsYou(), c.size}.body(); });
    // Motion is still here, so the ping has no halo and the only circle is its dot.
    EXPECT_EQ(all(ping.screen(), isShape(Shape::Form::circle)).front()->frame.width, c.ping);
  }
}

TEST(PhoneStatus, TheArcTurnsWithTheClockAndRestsWhenStill) {
  using St = StatusMark::State;
  // Two marks of different sizes on one screen: their arcs take the angle from the clock, so they
  // have to agree at each moment.
  Harness screen(
      [] {
        return hstack({StatusMark{St::working(), 20}.body(), StatusMark{St::working(), 40}.body()});
      },
      moving());
  auto turns = [&] {
    std::vector<double> out;
    // A trim of 0.3 marks the arc shown when no progress is known, the only kind that turns.
    for (const Laid* arc : all(screen.screen(), [](const Laid& l) { return l.node->shape.trim == 0.3; }))
      out.push_back(std::round(arc->node->shape.turn * 100) / 100);  // the clock's grain is a microsecond
    return out;
  };
  EXPECT_EQ(turns(), (std::vector<double>{-90, -90}));
  // A round takes 1.2 s, so 0.3 s turns the arc by 90 degrees, from -90 to 0.
  advance(screen, 0.3);
  EXPECT_EQ(turns(), (std::vector<double>{0, 0}));  // a quarter round, both in step
  advance(screen, 0.9);                             // 1.2 s: a full round
  EXPECT_EQ(turns(), (std::vector<double>{-90, -90}));
  // Moves the arcs off their starting angle first; otherwise the checks below could not tell
  // resting arcs from turning ones.
  advance(screen, 0.3);
  screen.environment().motionStill = true;
  screen.rebuild();
  EXPECT_EQ(turns(), (std::vector<double>{-90, -90}));
  // Each switch alone has to stop the arcs, so the first is turned off again before the second is
  // tried.
  screen.environment().motionStill = false;
  screen.environment().reduceMotion = true;
  screen.rebuild();
  EXPECT_EQ(turns(), (std::vector<double>{-90, -90}));

  // The ping's halo swells and fades over a second, only while motion is allowed.
  Harness ping([] { return Ping{PhoneColour::needsYou, 10}.body(); }, moving());
  // Finds the halo by its changed scale or opacity and returns null when there is none. At the
  // start the scale is still 1, and only the opacity of 0.6 gives it away.
  auto halo = [&]() -> const Laid* {
    auto scaled = all(ping.screen(), [](const Laid& l) { return l.node->scale != 1 || l.node->opacity != 1; });
    return scaled.empty() ? nullptr : scaled.front();
  };
  ASSERT_NE(halo(), nullptr);
  EXPECT_EQ(halo()->node->scale, 1);
  EXPECT_DOUBLE_EQ(halo()->node->opacity, 0.6);
  advance(ping, 0.5);
  // pingEase(0.5) is 0.875, so halfway the halo is at 1.875 times its size and its opacity has
  // dropped to 0.125 × 0.6 = 0.075.
  EXPECT_DOUBLE_EQ(halo()->node->scale, 1 + Motion::pingEase(0.5));
  EXPECT_NEAR(halo()->node->opacity, (1 - Motion::pingEase(0.5)) * 0.6, 1e-9);
  // The halo grows only in the drawing; the frame stays 10 × 10, so the neighbours do not move.
  EXPECT_EQ(ping.screen().frame.size(), (Size{10, 10}));
  ping.environment().motionStill = true;
  ping.rebuild();
  EXPECT_EQ(halo(), nullptr);
  EXPECT_EQ(all(ping.screen(), isShape(Shape::Form::circle)).size(), 1u);
}

TEST(PhoneFigures, LineCountsChipsAndBadges) {
  // A side with zero lines is left out, but when both are zero "+0" stays, so the view is not
  // empty. The added figure comes first.
  struct Case {
    long long added, removed;
    std::vector<std::string> shown;
  } cases[] = {{0, 0, {"+0"}}, {12, 0, {"+12"}}, {0, 5, {"\u22125"}}, {3, 7, {"+3", "\u22127"}}};
  for (const Case& c : cases) {
    Harness screen([&] { return LineCounts{c.added, c.removed}.body(); });
    std::vector<std::string> shown;
    for (const Laid& figure : screen.screen().children) shown.push_back(figure.node->text);
    EXPECT_EQ(shown, c.shown);
    if (shown.size() == 2) {
      EXPECT_EQ(screen.screen().children[1].frame.x, screen.screen().children[0].frame.maxX() + 4);
      EXPECT_EQ(screen.screen().children[1].env.foreground, PhoneColour::removed);
    }
    EXPECT_EQ(screen.screen().children[0].font.design, Design::monospaced);
  }
  EXPECT_EQ(std::string("\u2212").size(), 3u);  // the minus sign, not the hyphen-minus

  Harness plain([] { return ToneChip{"Done", PhoneColour::done, false}.body(); });
  // The chip's side padding is 9. With a dot, the dot's 6 and a gap of 5 follow, and the words
  // start at 20.
  EXPECT_EQ(findText(plain, "Done")->frame.x, 9);
  Harness dotted([] { return ToneChip{"Needs you", PhoneColour::needsYou, true}.body(); });
  const Laid& dot = *all(dotted.screen(), isShape(Shape::Form::circle)).front();
  EXPECT_EQ(dot.frame, (Rect{9, dot.frame.y, 6, 6}));
  EXPECT_EQ(findText(dotted, "Needs you")->frame.x, 9 + 6 + 5);
  EXPECT_EQ(findText(dotted, "Needs you")->font, (Font{13, Weight::medium}));

  // The tick takes the place of the number: checked, the number is gone and the edge turns from
  // the edge colour to the text colour.
  for (bool checked : {false, true}) {
    Harness badge([checked] { return KeyBadge{1, checked}.body(); });
    const Laid& root = badge.screen();
    EXPECT_EQ(root.frame.size(), (Size{28, 28}));
    EXPECT_TRUE(root.node->hidden);
    EXPECT_EQ(root.node->animation, Motion::panel);
    const Laid& edge = *all(root, isShape(Shape::Form::roundedRect)).front();
    EXPECT_EQ(edge.node->paint.stroke, checked ? PhoneColour::text : PhoneColour::edge);
    if (checked) {
      EXPECT_EQ(all(root, isSymbol("checkmark")).front()->env.foreground, PhoneColour::text);
      EXPECT_EQ(findText(badge, "1"), nullptr);
    } else {
      EXPECT_EQ(findText(badge, "1")->env.foreground, PhoneColour::secondary);
      EXPECT_TRUE(all(root, isSymbol("checkmark")).empty());
    }
  }
}

TEST(PhoneFigures, KeyBadgeShrinksALongKeyBeforeCuttingIt) {
  // 13-point mono digits are 7.8 wide under fixed metrics; the badge offers 28.
  struct Case {
    long long key;
    double size;
    std::string shown;
  } cases[] = {{7, 13, "7"}, {123, 13, "123"}, {12345, 28 / (5 * 0.6), "12345"}, {1234567, 13 * 0.6, "1234\u2026"}};
  // Three digits take 23.4 and fit. Five would take 39, so the font shrinks to 28 / (5 × 0.6) ≈
  // 9.33. Seven would need about 6.67, below the floor of 13 × 0.6 = 7.8; at 7.8 a character is
  // 4.68 wide, so five fit, four digits and the ellipsis, while a sixth would reach 28.08.
  for (const Case& c : cases) {
    Harness badge([&] { return KeyBadge{c.key, false}.body(); });
    const Laid& digits = *all(badge.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::text; }).front();
    EXPECT_NEAR(digits.font.size, c.size, 1e-6) << c.key;
    EXPECT_EQ(digits.lines, (std::vector<std::string>{c.shown})) << c.key;
    EXPECT_TRUE(geometryProblems(badge.screen(), FixedMetrics()).empty()) << c.key;
  }
}

TEST(PhoneFigures, RollingTextRollsOnAChangeOnly) {
  Harness screen([] {
    return RollingText{std::string(80, 'x'), systemFont(TextStyle::footnote), PhoneColour::text}.body();
  });
  const Laid& line = *all(screen.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::text; }).front();
  ASSERT_EQ(line.lines.size(), 1u);  // cut at its end, never wrapped
  EXPECT_TRUE(line.lines[0].ends_with("\u2026"));
  EXPECT_EQ(screen.screen().frame.width, 390);
  // Clipping goes with the transition below: the lines move 14 up or down as they change and would
  // otherwise be drawn over what lies above and beneath.
  EXPECT_TRUE(screen.screen().node->clipped);
  // One side of the change is 14 below the line and the other 14 above, so the texts roll in one
  // direction. Both are faded and blurred at that far end.
  EXPECT_EQ(line.node->transition,
            (Transition{{.opacity = 0, .offsetY = 14, .blur = 2}, {.opacity = 0, .offsetY = -14, .blur = 2}}));
  // Keyed on the text: the same text keeps the key, one character more changes it.
  Node a = RollingText{"Running", {}, PhoneColour::text}.body();
  EXPECT_EQ(a.animatedValue, (RollingText{"Running", {}, PhoneColour::text}.body().animatedValue));
  EXPECT_NE(a.animatedValue, (RollingText{"Running.", {}, PhoneColour::text}.body().animatedValue));
  // The node carries its animation whatever the environment says. Whether it is in effect is
  // decided on the screen: the still harness below reports none, the moving one reports it.
  EXPECT_EQ(a.animation, Motion::roll);
  Harness still([&] { return a; });
  EXPECT_EQ(animationOf(still.screen()), std::nullopt);
  Harness live([&] { return a; }, moving());
  EXPECT_EQ(animationOf(live.screen()), Motion::roll);
}

TEST(PhoneNotes, TonesCodeBubblesAndEmptyStates) {
  using T = PhoneNote::Tone;
  // `icon` colours the symbol in both views and the words of a PhoneNote; `words` is the colour of
  // the text in a NotePanel, where a problem or a good note keeps ordinary text.
  struct Case {
    T tone;
    Colour icon, words;
  } cases[] = {{T::plain, PhoneColour::secondary, PhoneColour::secondary},
               {T::problem, PhoneColour::failed, PhoneColour::text},
               {T::good, PhoneColour::done, PhoneColour::text}};
  for (const Case& c : cases) {
    Harness note([&] { return PhoneNote{"Remark", "doc", c.tone}.body(); });
    EXPECT_EQ(all(note.screen(), isSymbol("doc")).front()->env.foreground, c.icon);
    EXPECT_EQ(findText(note, "Remark")->env.foreground, c.icon);
    Harness panel([&] { return NotePanel{"Remark", "doc", c.tone}.body(); });
    EXPECT_EQ(all(panel.screen(), isSymbol("doc")).front()->env.foreground, c.icon);
    EXPECT_EQ(findText(panel, "Remark")->env.foreground, c.words);
    // The symbol adds nothing to what is read: the remark is heard once.
    EXPECT_EQ(panel.spoken(), (std::vector<std::string>{"Remark"}));
  }

  // `plain` takes away only the surface behind the code. The positions checked below are the same
  // with and without it.
  for (bool plain : {false, true}) {
    Harness code([plain] { return CodeBlock{"ls\nrm -rf build", "terminal", true, plain}.body(); });
    const Laid& icon = *all(code.screen(), isSymbol("terminal")).front();
    const Laid& prompt = *findText(code, "$");
    // The whole command is one text, line break included, so it has to be looked up with both
    // lines.
    const Laid& words = *findText(code, "ls\nrm -rf build");
    EXPECT_EQ(icon.frame.x, 16);
    EXPECT_EQ(prompt.frame.x, icon.frame.maxX() + 8);
    EXPECT_EQ(words.frame.x, prompt.frame.maxX() + 8);
    EXPECT_EQ(words.frame.y, 14);
    EXPECT_EQ(words.lines, (std::vector<std::string>{"ls", "rm -rf build"}));
    // Two 15-point lines of 18 each and one line spacing of 3 between them make 39.
    EXPECT_EQ(words.frame.height, 2 * 15 * 1.2 + 3);
    // The "$" is drawn but not read, so only the command itself is heard.
    EXPECT_EQ(code.spoken(), (std::vector<std::string>{"ls\nrm -rf build"}));
    auto grounds = all(code.screen(), [](const Laid& l) { return l.node->paint.fill == PhoneColour::surface; });
    EXPECT_EQ(grounds.size(), plain ? 0u : 1u);
  }

  Harness bubble([] { return IconBubble{"doc", 40, PhoneColour::done}.body(); });
  EXPECT_EQ(bubble.screen().frame.size(), (Size{40, 40}));
  // The symbol is 0.4 of the bubble's size.
  EXPECT_EQ(bubble.screen().font.size, 16);
  EXPECT_EQ(bubble.screen().env.foreground, PhoneColour::done);

  // The success mark pops in with the bounce spring, or is whole at once.
  Harness popping([] { return SuccessMark{40}.body(); }, moving());
  EXPECT_EQ(effectsOf(popping.screen()), (Effects{.opacity = 0, .scale = 0.4, .rotation = -12}));
  advance(popping, 3);
  // After 3 seconds the spring has practically settled. It nears its end without landing on it
  // exactly, so a small difference is allowed.
  EXPECT_NEAR(effectsOf(popping.screen()).scale, 1, 1e-3);
  Harness whole([] { return SuccessMark{40}.body(); });
  EXPECT_EQ(effectsOf(whole.screen()), Effects{});

  Harness bare([] { return PhoneEmptyState{"Nothing here", "", MarkTile{}.body()}.body(); });
  // The empty explanation gives no label, so nothing blank is read after the title.
  EXPECT_EQ(bare.spoken(), (std::vector<std::string>{"Nothing here"}));
  // The tile is 88 high and the title follows 20 below it.
  EXPECT_EQ(findText(bare, "Nothing here")->frame.y, 88 + 20);
  std::string longer(200, 'a');
  // Puts a space after each run of ten letters, at 10, 21, 32 and so on. Without them the text
  // would be a single word with no place to break.
  for (std::size_t i = 10; i < longer.size(); i += 11) longer[i] = ' ';
  Harness explained([&] { return PhoneEmptyState{"Nothing here", longer, MarkTile{}.body()}.body(); });
  const Laid& words = *findText(explained, longer);
  // The explanation is held to 300 of the 390 points, so it has to wrap, and it is centred under
  // the mark.
  EXPECT_LE(words.frame.width, 300);
  EXPECT_GT(words.lines.size(), 1u);
  EXPECT_TRUE(words.env.centredLines);
  EXPECT_DOUBLE_EQ(words.frame.midX(), 195);
}

TEST(PhoneBadges, AgentIconNeedsYouAndFootnote) {
  Harness icon([] { return AgentIcon{"codex", AgentIcon::Badge::done, true, 44}.body(); });
  const Laid& root = icon.screen();
  EXPECT_EQ(root.frame.size(), (Size{44, 44}));
  EXPECT_TRUE(root.node->hidden);
  // The symbol is drawn at 0.36 of the icon's size, 15.84 points here.
  EXPECT_EQ(all(root, isSymbol("chevron.left.forwardslash.chevron.right")).front()->font.size, 0.36 * 44);
  EXPECT_EQ(all(root, [](const Laid& l) { return l.node->shape.trim == 0.3; }).front()->node->paint.lineWidth, 2.5);
  // The badge is the second child, drawn over the icon itself; without a badge only one child is
  // left, as checked below.
  const Laid& badge = root.children[1];
  // The badge is 0.4 of the icon, 17.6, plus 4, which makes 21.6 on a 44-point icon.
  EXPECT_EQ(badge.frame.size(), (Size{0.4 * 44 + 4, 0.4 * 44 + 4}));
  EXPECT_EQ(badge.frame.maxX(), 44);
  // The badge is placed flush with the icon's corner and then only drawn 3 further right and down.
  // The icon's own frame stays at 44.
  EXPECT_EQ(badge.node->offset, (Point{3, 3}));
  EXPECT_EQ(all(badge, isSymbol("checkmark")).size(), 1u);
  Harness bare([] { return AgentIcon{"codex", std::nullopt, false, 44}.body(); });
  EXPECT_EQ(bare.screen().children.size(), 1u);
  // The arc around the icon belongs to the third argument; with it false nothing trimmed is left.
  EXPECT_TRUE(all(bare.screen(), [](const Laid& l) { return l.node->shape.trim < 1; }).empty());

  Harness dot([] { return vstack({NeedsYouBadge{true}.body()}); });
  EXPECT_EQ(dot.screen().children[0].frame.size(), (Size{18, 18}));
  // Even as a bare dot the badge says its words, so the state is not lost where the text does not
  // fit.
  EXPECT_EQ(dot.spoken(), (std::vector<std::string>{"Needs you"}));
  Harness chip([] { return NeedsYouBadge{false}.body(); });
  EXPECT_NE(findText(chip, "Needs you"), nullptr);
  EXPECT_EQ(all(chip.screen(), isShape(Shape::Form::circle)).size(), 1u);

  Harness footnote([] { return FaceIDFootnote{}.body(); });
  ASSERT_NE(footnote.find("face-id-footnote"), nullptr);
  EXPECT_EQ(footnote.spoken(), (std::vector<std::string>{"Face ID before anything that changes something"}));
  EXPECT_EQ(all(footnote.screen(), isSymbol("faceid")).size(), 1u);
}

TEST(PhoneTime, ElapsedTimesInOneUnit) {
  LanguageBundle english = LanguageBundle::english();
  // Under a minute `ago` says "now"; after that it names the largest whole unit and drops the
  // rest, so 3599 seconds are "59m". `clock` counts minutes and seconds up to an hour, then says
  // the same as `ago`. Negative times count as zero.
  struct Case {
    std::int64_t seconds;
    const char *ago, *clock;
  } cases[] = {
      {-10, "now", "0:00"},   {-5, "now", "0:00"}, {0, "now", "0:00"}, {5, "now", "0:05"},
      {59, "now", "0:59"},    {60, "1m", "1:00"},  {65, "1m", "1:05"}, {300, "5m", "5:00"},
      {3599, "59m", "59:59"}, {3600, "1h", "1h"},  {7200, "2h", "2h"}, {172800, "2d", "2d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhoneTime::ago(c.seconds), c.ago) << c.seconds;
    EXPECT_EQ(PhoneTime::clock(c.seconds), c.clock) << c.seconds;
  }
  LanguageBundle french = LanguageBundle::french({{"now", "maintenant"}});
  EXPECT_EQ(PhoneTime::ago(30), "maintenant");
  // The letter for days changes with the language, although the bundle here lists only the word
  // "now".
  EXPECT_EQ(PhoneTime::ago(172800), "2j");
  // Minutes and seconds hold no words, so they look the same in both languages.
  EXPECT_EQ(PhoneTime::clock(65), "1:05");
}

TEST(PhoneRuns, RunRowColumnsAndPill) {
  using St = StatusMark::State;
  // Fills in what stays the same for each row, so a test names only the second line, the cloud
  // mark, whether the row opens and the agent's kind.
  auto row = [](std::optional<std::string> line, std::optional<CloudMark> cloud, bool opens,
                std::optional<std::string> kind = std::nullopt) {
    return RunRow{"Fix the parser", std::move(line), PhoneColour::secondary, false,
                  St::working(),    opens,           std::move(kind),        std::move(cloud),
                  std::nullopt}
        .body();
  };
  for (std::optional<std::string> line : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    Harness screen([&] { return row(line, std::nullopt, false); });
    const Laid& title = *findText(screen, "Fix the parser");
    // Padding 12, the status mark's 20 and a gap of 12 put the title at 44.
    EXPECT_EQ(title.frame.x, 12 + 20 + 12);  // no logo: no gap before the title
    // With no second line, and an empty one counts as none, the title stands alone in the middle
    // of the row.
    EXPECT_DOUBLE_EQ(title.frame.midY(), screen.screen().frame.midY());
    EXPECT_EQ(screen.spoken(), (std::vector<std::string>{"Fix the parser"}));
    EXPECT_TRUE(all(screen.screen(), isSymbol("chevron.right")).empty());
  }
  Harness clouded([&] { return row("", CloudMark{"api", CloudMark::Size::row, false}, true); });
  // The empty line is dropped but the cloud mark still gets its place, and it is read after the
  // title.
  EXPECT_EQ(clouded.spoken(), (std::vector<std::string>{"Fix the parser", "On Di duver, api"}));
  EXPECT_EQ(all(clouded.screen(), isSymbol("chevron.right")).front()->frame.maxX(), 390 - 12);
  Harness lined([&] { return row("Reading the tests", CloudMark{"api", CloudMark::Size::row, false}, false); });
  const Laid& mark = *lined.find("cloud-mark");
  EXPECT_EQ(findText(lined, "Reading the tests")->frame.x, mark.frame.maxX() + 6);
  EXPECT_TRUE(std::holds_alternative<HitRectangle>(lined.screen().node->modifiers.back()));

  Harness pill([] { return PhonePill{"Running", std::nullopt, St::done()}.body(); });
  EXPECT_EQ(pill.screen().frame.height, 46);
  // The running text is the one clipped node in the pill, which is how it is found here.
  const Laid& rolling = *all(pill.screen(), [](const Laid& l) { return l.node->clipped; }).front();
  // Without a time the text may use the whole width up to the padding of 16; with one, the time
  // takes that trailing edge.
  EXPECT_EQ(rolling.frame.maxX(), 390 - 16);
  Harness clocked([] { return PhonePill{"Running", "1:05", St::done()}.body(); });
  EXPECT_EQ(findText(clocked, "1:05")->frame.maxX(), 390 - 16);
  EXPECT_EQ(findText(clocked, "1:05")->env.foreground, PhoneColour::muted);
}

TEST(PhoneCloud, MarksAndWhatTheySay) {
  LanguageBundle english = LanguageBundle::english();
  // An empty project counts as none, both in the text shown and in the words read. `moved` changes
  // the symbol and the sentence, and the size sets how large symbol and name are.
  struct Case {
    std::optional<std::string> project;
    CloudMark::Size size;
    bool moved;
    const char* symbol;
    double symbolSize;
    std::optional<std::string> name;
    const char* label;
  } cases[] = {
      {std::nullopt, CloudMark::Size::row, false, "cloud.fill", 9, std::nullopt, "On Di duver"},
      {"", CloudMark::Size::row, false, "cloud.fill", 9, std::nullopt, "On Di duver"},
      {"api", CloudMark::Size::header, true, "icloud.and.arrow.up.fill", 11, "api", "Moved to Di duver, api"},
      {"", CloudMark::Size::header, true, "icloud.and.arrow.up.fill", 11, std::nullopt, "Moved to Di duver"},
      {"api", CloudMark::Size::row, false, "cloud.fill", 9, "api", "On Di duver, api"},
  };
  for (const Case& c : cases) {
    Harness screen([&] { return CloudMark{c.project, c.size, c.moved}.body(); });
    EXPECT_EQ(screen.spoken(), (std::vector<std::string>{c.label}));
    EXPECT_EQ(screen.screen().node->identifier, "cloud-mark");
    EXPECT_EQ(all(screen.screen(), isSymbol(c.symbol)).front()->font.size, c.symbolSize);
    auto names = all(screen.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::text; });
    // Has to stop the test on a mismatch, because names[0] is read below.
    ASSERT_EQ(names.size(), c.name ? 1u : 0u);
    if (c.name) {
      EXPECT_EQ(names[0]->node->text, *c.name);
      EXPECT_EQ(names[0]->font,
                c.size == CloudMark::Size::row ? (Font{11, Weight::semibold}) : (Font{13, Weight::medium}));
    }
  }
  EXPECT_EQ(CloudMark::spoken("api"), "On Di duver, api");
  EXPECT_EQ(CloudMark::spoken(""), "On Di duver");
  // Narrowed, a long name is cut in its middle on one line; the capsule keeps its height.
  Harness wide([] { return CloudMark{"a-very-long-project-name", CloudMark::Size::row, false}.body(); });
  // The name has 24 characters of about 6.6 points each, some 158 in all, so at 80 it has to be
  // cut.
  Harness narrow(
      [] {
        return vstack({CloudMark{"a-very-long-project-name", CloudMark::Size::row, false}.body()});
      },
      Harness::testEnvironment(), 80);
  const Laid& cut = *all(narrow.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::text; }).front();
  ASSERT_EQ(cut.lines.size(), 1u);
  // The cut is in the middle, so both the beginning and the end of the name can still be read.
  EXPECT_TRUE(cut.lines[0].starts_with("a-"));
  EXPECT_TRUE(cut.lines[0].ends_with("me"));
  EXPECT_NE(cut.lines[0].find("\u2026"), std::string::npos);
  EXPECT_EQ(narrow.find("cloud-mark")->frame.height, wide.screen().frame.height);
}

// A resource folder of test logos: a small SVG for each asset named.
class TestLogos {
 public:
  // The files are written before AgentLogo is pointed at the folder. That setting is shared by the
  // whole program, so every logo looked up afterwards comes from here.
  explicit TestLogos(std::vector<std::string> assets) {
    for (const auto& asset : assets)
      folder_.write(
          asset + ".svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\"/></svg>");
    // Written whatever the list says, with other content than the light image so that the two can
    // be told apart. A dark image alone does not make a logo: with an empty list "codex" is still
    // not found.
    folder_.write("AgentLogoCodex-dark.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    AgentLogo::useResources(folder_.path());
  }
  // Points AgentLogo at a folder that was never made, so later tests get their fallbacks. It does
  // not bring back an earlier folder: once a nested TestLogos ends, the outer one's logos are gone
  // as well. The body runs before folder_ is destroyed, so the path can still be read.
  ~TestLogos() { AgentLogo::useResources(folder_.path() + "/none"); }

 private:
  // Owns the files, which have to last as long as AgentLogo reads from them.
  TempFolder folder_;
};

// Deliberately free of order: the credit line lists the agents in its own order, not in this one.
const std::vector<std::string> allAssets{"AgentLogoOpenCode", "AgentLogoGrok", "AgentLogoMistral",
                                         "AgentLogoClaudeCode", "AgentLogoCodex"};

TEST(AgentLogos, KindsFindTheirLogos) {
  TestLogos logos(allAssets);
  // Spaces and tabs around a kind are dropped, capitals do not matter, and "-" and "_" are alike.
  // A space inside the name or a line break after it is not forgiven, and "task" is a kind without
  // a logo.
  struct Case {
    std::optional<std::string> kind;
    std::optional<std::string> asset;
  } cases[] = {
      {" Claude-Code ", "AgentLogoClaudeCode"},
      {"\tclaude_code", "AgentLogoClaudeCode"},
      {"CODEX", "AgentLogoCodex"},
      {"vibe", "AgentLogoMistral"},
      {"claude code", std::nullopt},
      {"task", std::nullopt},
      {std::nullopt, std::nullopt},
      {"claude\n", std::nullopt},
  };
  for (const Case& c : cases) {
    auto found = AgentLogo::of(c.kind);
    EXPECT_EQ(found ? std::optional(found->asset) : std::nullopt, c.asset) << c.kind.value_or("(none)");
  }
  LanguageBundle english = LanguageBundle::english();
  EXPECT_EQ(AgentLogo::credit(),
            "The agents' logos are their makers' trademarks (Claude Code: Anthropic, Codex: OpenAI, Grok: SpaceXSI, "
            "Mistral Vibe: Mistral AI, OpenCode: Anomaly), shown only to say which tool each agent is. Vorn isn't made "
            "or endorsed by them.");
}

TEST(AgentLogos, MissingImagesLeaveTheirLogosOut) {
  std::vector<std::string> noGrok = allAssets;
  // Leaves exactly one image out, so the checks show that one agent disappearing while the credit
  // is still given for the others.
  std::erase(noGrok, "AgentLogoGrok");
  TestLogos logos(noGrok);
  EXPECT_EQ(AgentLogo::of("grok"), std::nullopt);
  LanguageBundle english = LanguageBundle::english();
  EXPECT_EQ(AgentLogo::credit()->find("Grok"), std::string::npos);
  Harness view([] { return AgentLogoView{"grok", 24, 0, std::nullopt, symbol("sparkle")}.body(); });
  // With no logo the view is the fallback symbol itself, not an empty box around it.
  EXPECT_EQ(view.screen().node->kind, Node::Kind::symbol);
  {
    // This inner object replaces the outer folder and does not restore it when it ends, so nothing
    // that needs the outer logos may follow the block.
    TestLogos none({});
    EXPECT_EQ(AgentLogo::credit(), std::nullopt);
    EXPECT_EQ(AgentLogo::of("codex"), std::nullopt);
  }
}

TEST(AgentLogos, MarkSizes) {
  TestLogos logos(allAssets);
  // Dereferences the logo without asking, so each kind in the table must have its image in the
  // folder.
  auto size = [](const char* kind, double box, double around) { return AgentLogo::of(kind)->mark(box, around); };
  // `around` is the free room outside the box, which counts towards the margin a logo wants. In a
  // box of 24 with none, claude is 24 / 1.3 ≈ 18.5 and codex 24 / 1.5 = 16; with 8 around, both
  // fill the box. Vibe is 1.4 times as wide as high. In a box of 8, opencode is still 8 × 10,
  // taller than its box.
  struct Case {
    const char* kind;
    double box, around, width, height;
  } cases[] = {
      {"claude", 24, 0, 24 / 1.3, 24 / 1.3},
      {"codex", 24, 0, 16, 16},
      {"grok", 24, 0, 16, 16},
      {"vibe", 24, 0, 24 / (1 + 2.0 / 7), 24 / (1 + 2.0 / 7) / 1.4},
      {"opencode", 24, 0, 10, 12.5},
      {"claude", 24, 8, 24, 24},
      {"codex", 24, 8, 24, 24},
      {"grok", 24, 8, 24, 24},
      {"vibe", 24, 8, 24, 24 / 1.4},
      {"opencode", 24, 8, 16, 20},
      {"opencode", 8, 0, 8, 10},
  };
  for (const Case& c : cases) {
    Size s = size(c.kind, c.box, c.around);
    EXPECT_NEAR(s.width, c.width, 1e-9) << c.kind << " " << c.box << " " << c.around;
    EXPECT_NEAR(s.height, c.height, 1e-9) << c.kind << " " << c.box << " " << c.around;
  }
}

TEST(AgentLogos, TheViewDrawsTheLogoOrItsFallback) {
  {
    // The block ends this object before the last check, which needs the images gone.
    TestLogos logos(allAssets);
    Harness tile([] { return LogoTile{"codex"}.body(); }, darkStill());
    const Laid& picture = *all(tile.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::image; }).front();
    // The mark is 24 / 1.5 = 16 points, the size the table above gives for codex with nothing
    // around it.
    EXPECT_EQ(picture.frame.size(), (Size{16, 16}));
    EXPECT_TRUE(picture.node->text.starts_with(
        "data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHZpZXdCb3g9"))
        << "the light image on a dark screen";
    // Unlike the white tile, this icon follows the appearance, so on the same dark screen it takes
    // the dark image.
    Harness icon([] { return AgentIcon{"codex", std::nullopt, false, 40}.body(); }, darkStill());
    const Laid& own = *all(icon.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::image; }).front();
    EXPECT_EQ(own.node->text, "data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciLz4=");
    EXPECT_TRUE(all(icon.screen(), isSymbol("chevron.left.forwardslash.chevron.right")).empty());

    // The run row pulls a 13.33-point mark back by half its box's margin;
    // the title starts 3 after the box.
    Harness row([] {
      return RunRow{"Codex", std::nullopt, PhoneColour::secondary, false,       StatusMark::State::idle(),
                    false,   "codex",      std::nullopt,           std::nullopt}
          .body();
    });
    const Laid& logo = *all(row.screen(), [](const Laid& l) { return l.node->kind == Node::Kind::image; }).front();
    double column = 12 + 20 + 12;
    EXPECT_NEAR(logo.frame.x, column, 1e-9);  // the visible mark at the column's edge
    // The box is 20 and the mark 20 / 1.5 ≈ 13.33, which leaves 3.33 on each side. Pulling the box
    // back by that much puts the visible mark at 44 and the title at 44 - 3.33 + 23 ≈ 63.67.
    double pulled = (20 - 40.0 / 3) / 2;
    EXPECT_NEAR(findText(row, "Codex")->frame.x, column - pulled + 20 + 3, 1e-9);
    // With neither a kind nor a fallback the view takes no room at all, so the text beside it
    // starts at 0.
    Harness none([] {
      return hstack({AgentLogoView{std::nullopt, 24, 0, std::nullopt, std::nullopt}.body(), text("x")});
    });
    EXPECT_EQ(findText(none, "x")->frame.x, 0);
  }
  Harness fallback([] { return LogoTile{"codex"}.body(); });
  EXPECT_EQ(all(fallback.screen(), isSymbol("chevron.left.forwardslash.chevron.right")).size(), 1u);
}

TEST(AgentLinks, OnlyWebAddressesStayLive) {
  // Only http and https pass, in capitals too. An address without a scheme is refused, even one
  // that starts with "//" or looks like a host, and so is one with a space in it.
  struct Case {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://example.org", true}, {"http://example.org/a", true}, {"HTTPS://EXAMPLE.ORG", true},
      {"javascript:x", false},       {"file:///etc/passwd", false},  {"mailto:a@example.org", false},
      {"tel:+33123", false},         {"slack://open", false},        {"example.org/page", false},
      {"/relative", false},          {"//example.org", false},       {"", false},
      {"ht tp://x", false},
  };
  std::vector<std::string> opened;
  for (const Case& c : cases) {
    EXPECT_EQ(AgentLinks::allowed(c.address), c.allowed) << c.address;
    StyledText said{
        {"see ", std::nullopt, Weight::bold}, {"this", c.address, Weight::semibold, PhoneColour::done}, {"."}};
    StyledText kept = AgentLinks::webOnly(said);
    StyledText expected = said;
    // Only the link is taken off a refused run; its words, weight and colour stay, and the runs
    // around it are untouched.
    if (!c.allowed) expected[1].link.reset();
    EXPECT_EQ(kept, expected) << c.address;
    EXPECT_EQ(AgentLinks::open()(c.address), c.allowed ? LinkResult::systemAction : LinkResult::discarded);

    // Through the installed action, even in text webOnly never saw.
    opened.clear();
    // The unfiltered text goes in, so a refused address is still a link here and only the action
    // installed by agentLinks can stop it.
    Harness screen([&] { return agentLinks(vstack({styledText(said).id("said")})); });
    // Records the address in place of opening it, so the test shows what would have left the app.
    screen.systemOpener = [&](const std::string& address) { opened.push_back(address); };
    screen.activateLink("said");
    EXPECT_EQ(opened, c.allowed ? std::vector<std::string>{c.address} : std::vector<std::string>{}) << c.address;
  }
  StyledText plain{{"no links here"}};
  // Text without links comes back equal, with no change to its runs.
  EXPECT_EQ(AgentLinks::webOnly(plain), plain);
}

TEST(PhoneViews, BadInputGivesTheFallbackAndNoEmptyLabel) {
  // The empty kind still gives a symbol, while the empty title gives nothing to read: a blank
  // label would make a reader stop at nothing.
  Harness row([] { return AgentRow{"", "", std::nullopt}.body(); });
  EXPECT_EQ(all(row.screen(), isSymbol("cpu")).size(), 1u);
  EXPECT_EQ(row.spoken(), (std::vector<std::string>{}));
  Harness icon([] { return AgentIcon{"no such kind", AgentIcon::Badge::needsYou, false, 44}.body(); });
  EXPECT_EQ(all(icon.screen(), isSymbol("cpu")).size(), 1u);
  // Empty text in each field that takes it, with the row still able to open, so the chevron is
  // laid out beside an empty title.
  Harness run([] {
    return RunRow{"",   "", PhoneColour::secondary, false,       StatusMark::State::idle(),
                  true, "", std::nullopt,           std::nullopt}
        .body();
  });
  EXPECT_EQ(run.spoken(), (std::vector<std::string>{}));
  Harness chip([] { return ToneChip{"", PhoneColour::done, true}.body(); });
  EXPECT_EQ(chip.spoken(), (std::vector<std::string>{}));
  // Empty texts have no size of their own, so both rows are also checked for frames that do not
  // fit together.
  for (const auto& screen : {&row, &run}) EXPECT_TRUE(geometryProblems(screen->screen(), FixedMetrics()).empty());
}

}  // namespace
