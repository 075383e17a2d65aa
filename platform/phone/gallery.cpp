/*
 * Builds the phone gallery: a fixed list of named screens that show the phone's colours, type,
 * controls and illustrations with sample data. A builder takes the shared State and returns a Node
 * tree, in nearly each case through screen(), which adds the title and the page around it.
 * Builders read State for what can change (time, pressed, segment, place), and their tap callbacks
 * write back to it and append a line to state.fired, so the State must outlive the tree. entries()
 * joins these builders with those of cardEntries(), entry() finds one by name, strips() names some
 * of them with times, and environment() makes the settings for a still or a timed drawing.
 */
#include "gallery.h"

#include "gallery_cards.h"

#include "vornshared/illustrations/illustrations.h"
#include "vornshared/phonekit/phonekit.h"

#include <fmt/format.h>

#include <utility>

namespace VornGallery {

using namespace VornShared;
using namespace VornShared::views;

// Takes the content by value because the title is put in at its front; an empty list still gives a
// page with the title alone. The title then gets the same gap and leading edge as the blocks under
// it.
Node screen(std::string title, std::vector<Node> content) {
  content.insert(content.begin(), phoneFont(text(std::move(title)), PhoneType::title).foreground(PhoneColour::text));
  // The order of the wrappers counts: the padding goes round the stack, the frame then stretches
  // to the full width with the content held at the top left, and the background comes last, so it
  // lies behind the padding too.
  return phoneBackground(vstack(std::move(content), PhoneTokens::Size::screenGap, HAlign::leading)
                             .padding(PhoneTokens::Size::screenPadding)
                             .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::top}}));
}

namespace {

// Sets type and colour together, so a builder can't leave a text without either; the colour falls
// back to the main text colour when none is given.
Node styled(std::string words, PhoneType type, Colour colour = PhoneColour::text) {
  return phoneFont(text(std::move(words)), type).foreground(colour);
}

// Light first, then dark. Both are written whichever appearance is being drawn, so the palette
// reads the same in the two.
std::string hexPair(const Colour& c) { return hex(c.light) + " / " + hex(c.dark); }

// The names are typed by hand beside the colours, and nothing ties the two together: a colour that
// is renamed or added has to be changed here as well.
Node palette(State&) {
  const std::pair<const char*, Colour> colours[] = {
      {"background", PhoneColour::background},
      {"surface", PhoneColour::surface},
      {"divider", PhoneColour::divider},
      {"control", PhoneColour::control},
      {"controlOn", PhoneColour::controlOn},
      {"edge", PhoneColour::edge},
      {"text", PhoneColour::text},
      {"secondary", PhoneColour::secondary},
      {"tertiary", PhoneColour::tertiary},
      {"main", PhoneColour::main},
      {"onMain", PhoneColour::onMain},
      {"amber", PhoneColour::amber},
      {"onAmber", PhoneColour::onAmber},
      {"needsYouFill", PhoneColour::needsYouFill},
      {"needsYouEdge", PhoneColour::needsYouEdge},
      {"done", PhoneColour::done},
      {"stop", PhoneColour::stop},
      {"edited", PhoneColour::edited},
      {"diffAddedText", PhoneColour::diffAddedText},
      {"diffRemovedText", PhoneColour::diffRemovedText},
      {"card", PhoneColour::card},
      {"sunken", PhoneColour::sunken},
      {"selected", PhoneColour::selected},
      {"muted", PhoneColour::muted},
      {"inverse", PhoneColour::inverse},
      {"hairline", PhoneColour::hairline},
      {"action", PhoneColour::action},
      {"working", PhoneColour::working},
      {"needsYou", PhoneColour::needsYou},
      {"idle", PhoneColour::idle},
      {"failed", PhoneColour::failed},
      {"added", PhoneColour::added},
      {"removed", PhoneColour::removed},
  };
  std::vector<Node> rows;
  for (const auto& [name, colour] : colours) {
    // The edge stroke outlines the swatch, so a fill that equals the ground it lies on, as the
    // background colour may, can still be made out. The swatch is hidden from accessibility
    // because the name beside it says the same.
    Node swatch = shape({Shape::Form::roundedRect, PhoneTokens::Radius::key},
                        Paint{.fill = colour, .stroke = PhoneColour::edge, .lineWidth = 1, .strokeInside = true})
                      .frame({.width = 28, .height = 28})
                      .accessibilityHidden();
    // The spacer takes up the free width between the name and the hex pair, which lines the pairs
    // up at the trailing edge.
    rows.push_back(hstack({std::move(swatch), styled(name, PhoneType::line), spacer(),
                           styled(hexPair(colour), PhoneType::code, PhoneColour::secondary)},
                          PhoneTokens::Size::rowGap));
  }
  return screen("Palette", {vstack(std::move(rows), 6, HAlign::leading)});
}

// Each role at its size, above the text style whose dynamic type it grows with.
Node typeRamp(State&) {
  // Indexed by the number behind PhoneType, so the order here has to be the order of that enum:
  // names[0] labels the role with value 0. A role put in the middle of the enum shifts the labels
  // after it.
  const char* names[] = {"title",       "detailTitle", "question", "header",   "brand", "body",  "lead",     "button",
                         "smallButton", "segment",     "code",     "rowTitle", "line",  "label", "footnote", "key"};
  // Indexed by the number that textStyle() gives as its enum value, with 11 names for the values 0
  // to 10. A value past 10 would read beyond the array.
  const char* styles[] = {"largeTitle", "title",       "title2",   "title3",  "headline", "body",
                          "callout",    "subheadline", "footnote", "caption", "caption2"};
  std::vector<Node> rows;
  // The bound 16 is the length of names, written out. A new role needs its name above and a higher
  // bound here; the bound raised alone would read past names, and a name added alone would not be
  // shown.
  for (std::size_t i = 0; i < 16; ++i) {
    auto type = static_cast<PhoneType>(i);
    // The label is drawn in the very role it names, with its size from phoneTypeSizes at the same
    // index, so the text is its own sample. The style's name under it stays in the footnote role,
    // for comparison between rows.
    rows.push_back(
        vstack({styled(fmt::format("{} {}", names[i], phoneTypeSizes[i]), type),
                styled(styles[static_cast<std::size_t>(textStyle(type))], PhoneType::footnote, PhoneColour::secondary)},
               0, HAlign::leading));
  }
  return screen("Type", {vstack(std::move(rows), 8, HAlign::leading)});
}

Node surfaces(State&) {
  // Built ahead of the page and moved into a surface that gets 0 as its padding, while the text
  // card above it gets cardPadding: the surface adds no inset round a row.
  Node row = phoneRow(hstack({styled("Row title", PhoneType::rowTitle), spacer(),
                              symbol("chevron.right").foreground(PhoneColour::tertiary).accessibilityHidden()},
                             PhoneTokens::Size::rowGap));
  return screen("Surfaces", {phoneSurface(vstack({styled("Surface", PhoneType::header),
                                                  styled("A card spans the width; its corners are rounded at 22.",
                                                         PhoneType::line, PhoneColour::secondary)},
                                                 PhoneTokens::Size::rowLineGap, HAlign::leading),
                                          PhoneTokens::Size::cardPadding),
                             phoneSurface(std::move(row), 0),
                             phoneSunken(styled("Sunken well", PhoneType::code).padding(12), PhoneTokens::Radius::key),
                             phoneField(styled("Field", PhoneType::body, PhoneColour::tertiary), false),
                             phoneField(styled("Focused field", PhoneType::body), true)});
}

Node brand(State&) {
  // The padding is applied before the background, so the ground reaches 8 units beyond the face on
  // each side instead of ending at its edge.
  auto tile = [](Node face, Colour ground) {
    return std::move(face).padding(8).background(roundedRect(PhoneTokens::Radius::logo, ground));
  };
  std::vector<Node> marks;
  // Pairs a caption with an outline's path data. The pointers are passed on to KitPath below
  // without a copy being made here.
  const std::pair<const char*, const char*> outlines[] = {
      {"body", VornMarkPaths::body},          {"idle", VornMarkPaths::idle}, {"blink", VornMarkPaths::blink},
      {"happy", VornMarkPaths::happy},        {"look", VornMarkPaths::look}, {"smallBody", VornMarkPaths::smallBody},
      {"smallEyes", VornMarkPaths::smallEyes}};
  std::vector<Node> firstRow, secondRow;
  // The seven outlines are split by position: indices 0 to 3 go to the first row and 4 to 6 to the
  // second, so an outline added at the end makes the second row longer.
  for (std::size_t i = 0; i < std::size(outlines); ++i) {
    // Each outline is drawn in the same 64 by 64 frame, whatever its own extent, so the captions
    // under them line up along a row.
    Node cell = vstack({KitPath{outlines[i].second}
                            .shape({.fill = PhoneColour::text})
                            .frame({.width = 64, .height = 64})
                            .accessibilityHidden(),
                        styled(outlines[i].first, PhoneType::footnote, PhoneColour::secondary)},
                       4);
    (i < 4 ? firstRow : secondRow).push_back(std::move(cell));
  }
  // Faces made with true stand on the surface colour and those made with false on ink, each at two
  // sizes. Of the three colour samples at the foot, warmWhite alone has a stroke, since a pale
  // fill could be lost on a light page.
  return screen(
      "Brand mark",
      {hstack({tile(VornFace(true, PhoneTokens::Size::tile), PhoneColour::surface),
               tile(VornFace(false, PhoneTokens::Size::tile), VornColour::ink),
               tile(VornFace(true, 32), PhoneColour::surface), tile(VornFace(false, 32), VornColour::ink)},
              12),
       hstack(std::move(firstRow), 16, VAlign::top), hstack(std::move(secondRow), 16, VAlign::top),
       hstack(
           {roundedRect(6, VornColour::amber).frame({.width = 24, .height = 24}).accessibilityHidden(),
            styled("amber", PhoneType::line),
            roundedRect(6, VornColour::ink).frame({.width = 24, .height = 24}).accessibilityHidden(),
            styled("ink", PhoneType::line),
            shape(
                {Shape::Form::roundedRect, 6},
                Paint{.fill = VornColour::warmWhite, .stroke = PhoneColour::edge, .lineWidth = 1, .strokeInside = true})
                .frame({.width = 24, .height = 24})
                .accessibilityHidden(),
            styled("warmWhite", PhoneType::line)},
           8)});
}

// A curve of an animation's progress over its first second, with a dot at
// the gallery's time: the box is 100 units, progress 0 at y 80, 1 at y 30.
Node curvePlot(const Animation& animation, double at) {
  // The path starts at x 0, y 80, which takes for granted that progress is 0 at time 0;
  // animation.progress(0) itself isn't asked.
  std::string data = "M0 80";
  // Fifty straight pieces of 0.02 s each. Counting in whole numbers and dividing makes the last t
  // exactly 1, so the curve ends at x 100 with no rounding drift.
  for (int i = 1; i <= 50; ++i) {
    double t = i / 50.0;
    // SVG's y grows downwards, hence the minus: progress 0.5 gives 80 - 25 = 55. An animation that
    // overshoots to 1.1 gives 25, above the guide line at 30, and still lies inside the box of
    // 100.
    data += fmt::format(" L{:.2f} {:.2f}", t * 100, 80 - 50 * animation.progress(t));
  }
  // The plot covers one second, so a later time is held at its right edge: at 2.5 s the dot sits
  // at x 100 with the progress for t = 1, not outside the box.
  double t = std::min(at, 1.0);
  double x = t * 100, y = 80 - 50 * animation.progress(t);
  // Two cubic curves, one over the top and one under, close into a near circle 8 units wide. A
  // cubic whose two control points are 5.5 off reaches three quarters of that, 4.125, so the
  // height comes close to the width.
  std::string dot = fmt::format(
      "M{:.2f} {:.2f} C{:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f} C{:.2f} {:.2f} {:.2f} {:.2f} "
      "{:.2f} {:.2f} Z",
      x - 4, y, x - 4, y - 5.5, x + 4, y - 5.5, x + 4, y, x + 4, y + 5.5, x - 4, y + 5.5, x - 4, y);
  // Later children of the stack lie on top: the two guide lines first, then the curve, then the
  // dot, which would be crossed by the curve if the order were turned. The plot is hidden from
  // accessibility, and the caption under it names the animation.
  return zstack({pathShape(readPath("M0 80 L100 80 M0 30 L100 30"), 100,
                           {.stroke = PhoneColour::divider, .lineWidth = 0.5}),
                 pathShape(readPath(data), 100, {.stroke = PhoneColour::secondary, .lineWidth = 1.5}),
                 pathShape(readPath(dot), 100, {.fill = PhoneColour::amber})})
      .frame({.width = 56, .height = 56})
      .accessibilityHidden();
}

// Everything that moves here is worked out from state.at, so the same time gives the same plots,
// phases and dots. The press button is the one part that follows state.pressed instead.
Node motion(State& state) {
  const std::pair<const char*, const Animation*> animations[] = {
      {"press", &Motion::press}, {"swap", &Motion::swap},     {"panel", &Motion::panel},   {"layout", &Motion::layout},
      {"morph", &Motion::morph}, {"bounce", &Motion::bounce}, {"reveal", &Motion::reveal}, {"roll", &Motion::roll},
      {"fold", &Motion::fold},   {"reel", &Motion::reel},     {"ping", &Motion::ping}};
  std::vector<Node> rows, cells;
  for (std::size_t i = 0; i < std::size(animations); ++i) {
    cells.push_back(vstack({curvePlot(*animations[i].second, state.at),
                            styled(animations[i].first, PhoneType::footnote, PhoneColour::secondary)},
                           2));
    // A row is closed at four cells or at the last animation, whichever comes first; eleven
    // animations give rows of 4, 4 and 3. Without the second test the last three would be dropped.
    if (cells.size() == 4 || i + 1 == std::size(animations)) {
      rows.push_back(hstack(std::move(cells), 20, VAlign::top));
      // A vector that was moved from is left in an unspecified state, so it is cleared before the
      // next row is gathered in it.
      cells.clear();
    }
  }
  std::vector<Node> revealed;
  // The index goes to reveal() with each square, which is how the five equal squares are told
  // apart there.
  for (int i = 0; i < 5; ++i)
    revealed.push_back(
        reveal(roundedRect(6, PhoneColour::amber).frame({.width = 40, .height = 40}), i).accessibilityHidden());
  // A fixed start plus the gallery's own seconds, in place of the clock, so the loop phases
  // printed below can be repeated. The cast turns the fractional seconds into Date's own duration.
  Date reference = Date{} + std::chrono::seconds(978307200) +
                   std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(state.at));
  // The label and the press scale are taken from state.pressed while the tree is being built. A
  // tap changes the State and not this node, so the new look comes with the next build of the
  // screen.
  Node press = button(pressScale(styled(state.pressed ? "Pressed" : "Press", PhoneType::button, PhoneColour::onMain)
                                     .padding(EdgeInsets::horizontal(PhoneTokens::Size::buttonPaddingX))
                                     .frame({.height = PhoneTokens::Size::mainButton})
                                     .background(capsule(PhoneColour::main)),
                                 state.pressed),
                      [&state] {
                        // Flipped first, then recorded, so the line tells the state after the tap:
                        // from released, the first tap records "press: pressed" and the second
                        // "press: released".
                        state.pressed = !state.pressed;
                        state.fired.push_back(state.pressed ? "press: pressed" : "press: released");
                      })
                   .id("press");
  // The two loop phases run on with the reference date, while the ping is given the time held at 1
  // second, as the dots in the plots are; at 3 s it shows the value for 1.
  return screen("Motion",
                {vstack(std::move(rows), 12, HAlign::leading), hstack(std::move(revealed), 12),
                 styled(fmt::format("signal phase {:.3f}, cycle phase {:.3f}, ping {:.3f}",
                                    Motion::loop(reference, Motion::signal), Motion::loop(reference, Motion::cycle),
                                    Motion::pingEase(std::min(state.at, 1.0))),
                        PhoneType::footnote, PhoneColour::secondary),
                 std::move(press)});
}

Node kinds(State&) {
  std::vector<Node> rows;
  // "Claude" stands beside "claude" so that the screen shows how the symbol and name lookups treat
  // a capital letter.
  for (const char* kind : {"claude", "codex", "vibe", "opencode", "grok", "task", "request", "Claude"}) {
    // Looked up once and used both for the picture and in the words under it, so the text can't
    // name another symbol than the one drawn.
    std::string name = AgentIcon::symbol(kind);
    rows.push_back(hstack(
        {symbol(name).frame({.width = 24, .height = 24}).accessibilityHidden(),
         vstack({styled(KindName::of(kind), PhoneType::rowTitle),
                 styled(fmt::format("\"{}\" draws {}", kind, name), PhoneType::footnote, PhoneColour::secondary)},
                PhoneTokens::Size::rowLineGap, HAlign::leading)},
        PhoneTokens::Size::rowGap));
  }
  std::vector<Node> grid, line;
  std::vector<std::string> names = symbolNames();
  // An invented name at the end puts on the screen what symbol() does with a name that isn't one
  // of its list. It also means names has at least one element.
  names.push_back("no.such.symbol");
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The grid has no captions, so the name is given as the accessibility label; without it
    // nothing would tell one symbol from the next.
    line.push_back(symbol(names[i]).frame({.width = 28, .height = 28}).accessibilityLabel(names[i]));
    // Nine symbols to a line, with the rest on a shorter last one: 20 names would give lines of 9,
    // 9 and 2.
    if (line.size() == 9 || i + 1 == names.size()) {
      grid.push_back(hstack(std::move(line), 12));
      line.clear();
    }
  }
  return screen("Kinds", {vstack(std::move(rows), 8, HAlign::leading), vstack(std::move(grid), 12, HAlign::leading)});
}

Node needsYou(State&) {
  using Names = std::vector<std::string>;
  std::vector<Node> rows;
  // A count with nullopt has no names to go with it, which is not the same as an empty list. The
  // count and the number of names needn't agree: {4, Names{"Codex"}} has four waiting and one
  // name, while the last two cases have as many names as their count.
  const std::pair<long long, std::optional<Names>> cases[] = {
      {1, std::nullopt},
      {3, std::nullopt},
      {0, std::nullopt},
      {4, Names{"Codex"}},
      {2, Names{"Codex", "Grok"}},
      {3, Names{"Codex", "Grok", "Claude Code"}},
      {5, Names{"Codex", "Grok", "Claude Code", "OpenCode", "Mistral Vibe"}},
  };
  for (const auto& [count, names] : cases) {
    rows.push_back(phoneSurface(hstack({shape({Shape::Form::circle}, Paint{.fill = PhoneColour::needsYou})
                                            .frame({.width = 10, .height = 10})
                                            .accessibilityHidden(),
                                        styled(NeedsYouWords::line(count, names), PhoneType::body)},
                                       PhoneTokens::Size::labelGap),
                                PhoneTokens::Size::cardPadding));
  }
  return screen("Needs you", {vstack(std::move(rows), PhoneTokens::Size::cardGap, HAlign::leading)});
}

// A tap's callback: what the gallery records for --tap and the tests.
std::function<void()> records(State& state, std::string what) {
  // The words are moved into the callback and live as long as it does, but the State is held by
  // reference. Each call appends a copy, so a button tapped twice leaves two equal lines.
  return [&state, what = std::move(what)] { state.fired.push_back(what); };
}

Node caption(std::string words) { return styled(std::move(words), PhoneType::footnote, PhoneColour::secondary); }

// The pressed look is asked for by the flag given to the style's body, so the row is shown tinted
// with no finger on it. The disabled row is built with that flag off and gets its state from the
// button around it.
Node rows(State& state) {
  Node pressed =
      button(PhoneRowButtonStyle{}.body(PlainRow{"Pressed row", "Tinted while the finger is down",
                                                 PhoneColour::secondary, false, std::nullopt, RowChevron{}.body()}
                                            .body(),
                                        true),
             records(state, "row: pressed"))
          .id("row-pressed");
  // It has a callback like the pressed row, so a tap that came through in spite of disabled()
  // would show up in state.fired as "row: disabled".
  Node disabled =
      button(PhoneRowButtonStyle{}.body(PlainRow{"Disabled row", "Dimmed, and taps do nothing", PhoneColour::secondary,
                                                 false, std::nullopt, RowChevron{}.body()}
                                            .body(),
                                        false),
             records(state, "row: disabled"))
          .id("row-disabled")
          .disabled();
  struct Item {
    std::string id;
    std::string title;
  };
  std::vector<Item> items{{"one", "Plain row"}};
  // Given the items, how to get an item's id and how to draw it. The items are local, so body()
  // has to be taken before this function returns, as it is below.
  SurfaceRows plain(items, &Item::id, [](const Item& i) { return PlainRow{i.title}.body(); });
  // The parts are listed from the plainest row to the fullest, with the dividers put in by hand,
  // because PhoneSurface is given ready nodes here and not a list of items.
  return screen(
      "Rows",
      {PhoneSection{"Plain", {plain.body()}}.body(),
       PhoneSection{
           "With detail",
           {PhoneSurface{
               {PlainRow{"Row with detail", "A second line in the secondary colour"}.body(), SurfaceDivider{}.body(),
                PlainRow{"A long title that wraps onto as many lines as it needs to show in full",
                         "and a line that wraps too, since this row wraps", PhoneColour::secondary, true}
                    .body(),
                SurfaceDivider{}.body(),
                PlainRow{"With a leading tile and a time", "Ran the tests", PhoneColour::secondary, false,
                         IconTile{"terminal", std::nullopt}.body(), RowTime{"5m"}.body()}
                    .body(),
                SurfaceDivider{}.body(),
                PlainRow{"Done", std::nullopt, PhoneColour::secondary, false, std::nullopt, DoneCheck{"Done"}.body()}
                    .body()}}
                .body()}}
           .body(),
       PhoneSection{"Pressed and disabled",
                    {PhoneSurface{{std::move(pressed), SurfaceDivider{}.body(), std::move(disabled)}}.body()}}
           .body(),
       PhoneFootnote{"A footnote under a section, leading-aligned, with a symbol.", "faceid", false,
                     PhoneColour::secondary}
           .body()});
}

Node agentRows(State&) {
  struct Agent {
    std::string id, kind, name, line;
    std::optional<std::string> project;
  };
  // Samples for the edge cases: a3 has an empty line and is the one with a project, and a4 has a
  // kind that isn't an agent's and no name.
  std::vector<Agent> agents{{"a1", "claude", "Claude Code", "Wants to run the tests", std::nullopt},
                            {"a2", "codex", "Codex", "Editing src/main.cpp", std::nullopt},
                            {"a3", "vibe", "Mistral Vibe", "", "api"},
                            {"a4", "mystery", "", "An unknown kind", std::nullopt}};
  SurfaceRows list(agents, [](const Agent& a) {
    // An empty name falls back to the one KindName gives for the kind, so a4 is titled with
    // KindName::of("mystery") and the others with their own names.
    return AgentRow{a.kind, a.name.empty() ? KindName::of(a.kind) : a.name, a.line, PhoneColour::secondary,
                    RowChevron{}.body()}
        .body();
  });
  // The same agents as run rows. The cloud mark is made where there is a project, thus for a3
  // alone; the others pass nullopt and not a mark with an empty name, which is a different case.
  SurfaceRows runs(agents, [](const Agent& a) {
    return RunRow{
        a.name.empty() ? KindName::of(a.kind) : a.name,
        a.line,
        PhoneColour::secondary,
        false,
        StatusMark::State::working(),
        true,
        a.kind,
        a.project ? std::optional<CloudMark>(CloudMark{a.project, CloudMark::Size::row, false}) : std::nullopt,
        std::nullopt}
        .body();
  });
  return screen(
      "Agents",
      {PhoneSection{"Agent rows", {list.body()}}.body(),
       PhoneSection{"On Di duver",
                    {PhoneSurface{{AgentRow{"opencode", "OpenCode", "Working on the api", PhoneColour::secondary,
                                            CloudMark{"api", CloudMark::Size::row, false}.body()}
                                       .body()}}
                         .body(),
                     runs.body()}}
           .body()});
}

Node statusMarks(State&) {
  // working() without a number and working(0.3) are separate cases: the first gives no progress,
  // the others give a share of the whole between 0 and 1.
  const std::pair<const char*, StatusMark::State> states[] = {
      {"working", StatusMark::State::working()},  {"0.3", StatusMark::State::working(0.3)},
      {"0.75", StatusMark::State::working(0.75)}, {"needsYou", StatusMark::State::needsYou()},
      {"done", StatusMark::State::done()},        {"failed", StatusMark::State::failed()},
      {"idle", StatusMark::State::idle()}};
  std::vector<Node> small, large;
  for (const auto& [name, state] : states) {
    // The small marks carry the captions, and the large ones below come in the same order without
    // any, so the first row is also the key to the second.
    small.push_back(vstack({StatusMark{state, 20}.body(), caption(name)}, 6));
    large.push_back(StatusMark{state, 40}.body());
  }
  // The arc and the ping get frames of the same 40 by 40 although their own sizes differ, so that
  // their captions stand on one line.
  return screen(
      "Status marks",
      {hstack(std::move(small), 6, VAlign::top), hstack(std::move(large), 8),
       hstack({vstack({TurningArc{3}.body().frame({.width = 40, .height = 40}), caption("arc")}, 6),
               vstack({Ping{PhoneColour::needsYou, 14}.body().frame({.width = 40, .height = 40}), caption("ping")}, 6)},
              16)});
}

// A sample of the whole card. The two answers lead nowhere but to state.fired, as "answer: allow"
// and "answer: deny", while the ids answer-1 and answer-2 are how the buttons are found.
Node needsYouCard(State& state) {
  return screen(
      "Needs you",
      {NeedsYouCard{
           {hstack({StatusMark{StatusMark::State::needsYou(), 20}.body(), styled("Claude Code", PhoneType::rowTitle),
                    spacer(), NeedsYouBadge{false}.body()},
                   10),
            styled("Allow running the test suite?", PhoneType::question),
            CodeBlock{"npm test -- --watch=false", "terminal", true, false}.body(),
            button(
                PhoneButtonStyle(PhoneButtonStyle::Kind::primary, true, false, std::nullopt).body(text("Allow"), false),
                records(state, "answer: allow"))
                .id("answer-1"),
            button(PhoneButtonStyle(PhoneButtonStyle::Kind::quiet, true, false, std::nullopt)
                       .body(text("Don't allow"), false),
                   records(state, "answer: deny"))
                .id("answer-2")}}
           .body(),
       FaceIDFootnote{}.body()});
}

Node buttons(State& state) {
  using K = PhoneButtonStyle::Kind;
  using S = PhoneButtonStyle::Size;
  // The id is also the end of what a tap records: one("primary", ...) records "tap: primary".
  // Pressed goes to the style, which draws it, and enabled to the button node. The lambda's own
  // captures end with this call, but the callback from records() keeps its reference to the State.
  auto one = [&](const char* id, const char* words, PhoneButtonStyle style, bool pressed = false, bool enabled = true) {
    return button(style.body(text(words), pressed), records(state, std::string("tap: ") + id))
        .id(id)
        .disabled(!enabled);
  };
  // The disabled buttons have callbacks like the others, so a tap that got through would be seen.
  // The round buttons bypass the helper above because they show a symbol and not words, which is
  // also why they need accessibility labels.
  return screen(
      "Buttons",
      {one("primary", "Primary, full", PhoneButtonStyle(K::primary, true, false, std::nullopt)),
       hstack({one("secondary", "Secondary", PhoneButtonStyle(K::secondary, false, false, std::nullopt)),
               one("amber", "Amber", PhoneButtonStyle(K::amber, false, false, std::nullopt)),
               one("small", "Small", PhoneButtonStyle(K::secondary, false, true, std::nullopt))},
              PhoneTokens::Size::buttonGap),
       hstack({one("quiet", "Quiet", PhoneButtonStyle(K::quiet, false, false, std::nullopt)),
               one("stop", "Stop", PhoneButtonStyle(K::stop, false, false, S::small))},
              PhoneTokens::Size::buttonGap),
       hstack({one("pressed", "Pressed", PhoneButtonStyle(K::primary, false, false, std::nullopt), true),
               one("disabled", "Disabled", PhoneButtonStyle(K::primary, false, false, std::nullopt), false, false)},
              PhoneTokens::Size::buttonGap),
       one("two-lines", "A label long enough to take two lines, centred, and then some more words that are cut",
           PhoneButtonStyle(K::secondary, true, false, S::main)),
       hstack({button(RoundIconButtonStyle{}.body(symbol("xmark"), false), records(state, "tap: close"))
                   .id("close")
                   .accessibilityLabel("Close"),
               button(RoundIconButtonStyle{}.body(symbol("chevron.up"), true), records(state, "tap: up"))
                   .id("up")
                   .accessibilityLabel("Up"),
               button(RoundIconButtonStyle{}.body(symbol("paperplane"), false), records(state, "tap: send"))
                   .id("send")
                   .accessibilityLabel("Send")
                   .disabled(),
               StopMark{}.body().foreground(PhoneColour::stop)},
              PhoneTokens::Size::buttonGap)});
}

Node figures(State&) {
  std::vector<Node> keys;
  // 12 is there to show a badge with two digits beside those with one.
  for (long long key : {1, 2, 3, 12}) keys.push_back(KeyBadge{key, false}.body());
  keys.push_back(KeyBadge{4, true}.body());
  // The line counts run through the cases of zero: both zero, one of the two zero on either side,
  // and neither. The second rolling line is longer than the page, to show how it is cut.
  return screen(
      "Figures",
      {RollingText{"Running the tests", systemFont(TextStyle::subheadline, Weight::medium), PhoneColour::text}.body(),
       RollingText{"A rolling line too long for the width it is given is cut at its end, never wrapped",
                   systemFont(TextStyle::footnote), PhoneColour::secondary}
           .body(),
       hstack({RowFigure{"12:04", PhoneColour::secondary}.body(), LineCounts{0, 0}.body(), LineCounts{12, 0}.body(),
               LineCounts{0, 5}.body(), LineCounts{3, 7}.body()},
              16),
       hstack({ToneChip{"Needs you", PhoneColour::needsYou, true}.body(),
               ToneChip{"Done", PhoneColour::done, false}.body(), ToneChip{"Failed", PhoneColour::failed, true}.body()},
              8),
       hstack(std::move(keys), 8)});
}

Node choices(State&) {
  // One row in each group is marked, the second choice and the first check. These are bare rows
  // without buttons round them, so a tap on this screen records nothing.
  return screen(
      "Choices",
      {vstack({ChoiceRow{1, "Yes", std::nullopt, false, std::nullopt}.body(),
               ChoiceRow{2, "Yes, and don't ask again for this command", "For this session", true, "picked"}.body(),
               ChoiceRow{3, "No, and tell Claude what to do differently", std::nullopt, false, std::nullopt}.body()}),
       vstack({CheckRow{"Unit tests", std::nullopt, true}.body(),
               CheckRow{"End-to-end tests", "Slower: they start the whole app", false}.body()})});
}

Node notes(State&) {
  // The first code block has two lines, the second longer than the first, and the other has one
  // line and no symbol, so both shapes of the block can be compared.
  return screen(
      "Notes",
      {PhoneNote{"A plain remark in the secondary colour", "doc.text", PhoneNote::Tone::plain}.body(),
       PhoneNote{"Something went wrong", "exclamationmark.triangle", PhoneNote::Tone::problem}.body(),
       PhoneNote{"All the answers were sent", "checkmark", PhoneNote::Tone::good}.body(),
       NotePanel{"A remark that needs more room wraps on its card, the icon staying on the first line.",
                 "exclamationmark.triangle", PhoneNote::Tone::problem}
           .body(),
       NotePanel{"A plain panel keeps its text in the secondary colour.", "doc", PhoneNote::Tone::plain}.body(),
       CodeBlock{"git push origin main\nnpm run build && npm test -- --reporter=dot --coverage", "terminal", true,
                 false}
           .body(),
       CodeBlock{"rm -rf build", std::nullopt, false, true}.body(),
       hstack({IconBubble{"cloud.fill", 40, std::nullopt}.body(), IconBubble{"checkmark", 40, PhoneColour::done}.body(),
               SuccessMark{40}.body()},
              16)});
}

Node emptyState(State&) {
  // The second state has an empty message and not a missing one, which shows how the layout closes
  // up when there is a title and an icon with nothing between them.
  return screen("Empty", {PhoneEmptyState{"Nothing needs you",
                                          "When an agent stops to ask for something, it shows up here. Until then, "
                                          "there is nothing to do.",
                                          MarkTile{}.body()}
                              .body(),
                          PhoneEmptyState{"No runs yet", "", IconBubble{"play.fill", 56, std::nullopt}.body()}.body()});
}

Node runRows(State&) {
  // Every case of the run's mark, with working both without progress and at one half. The words
  // double as the row's second line.
  const std::pair<const char*, StatusMark::State> phases[] = {{"Starting", StatusMark::State::working()},
                                                              {"Halfway", StatusMark::State::working(0.5)},
                                                              {"Waiting for you", StatusMark::State::needsYou()},
                                                              {"Finished", StatusMark::State::done()},
                                                              {"Stopped with an error", StatusMark::State::failed()},
                                                              {"Idle", StatusMark::State::idle()}};
  std::vector<Node> rows;
  bool first = true;
  for (const auto& [line, phase] : phases) {
    // A divider goes before each row except the first, so none hangs at the top or the bottom: six
    // phases give six rows and five dividers.
    if (!first) rows.push_back(SurfaceDivider{}.body());
    first = false;
    // The flag after the colour is true for the working phases, "Starting" and "Halfway", whatever
    // their progress, and false for the other four.
    rows.push_back(RunRow{"Refactor the parser", line, PhoneColour::secondary,
                          phase.is == StatusMark::State::Case::working, phase, true, "codex", std::nullopt,
                          RowFigure{"3:05", PhoneColour::muted}.body()}
                       .body());
  }
  // The single rows under the card show what is left out: one has no line at all, the other an
  // empty line, two cases the row is given in different ways (nullopt and "").
  return screen("Runs", {PhoneSurface{std::move(rows)}.body(),
                         RunRow{"No line, no chevron", std::nullopt, PhoneColour::secondary, false,
                                StatusMark::State::idle(), false, std::nullopt, std::nullopt, std::nullopt}
                             .body(),
                         RunRow{"On the cloud", "", PhoneColour::secondary, false, StatusMark::State::working(), false,
                                "claude", CloudMark{"api", CloudMark::Size::row, true}, std::nullopt}
                             .body(),
                         PhonePill{"Running the tests", "1:05", StatusMark::State::working()}.body(),
                         PhonePill{"Claude Code needs you", std::nullopt, StatusMark::State::needsYou()}.body()});
}

Node tiles(State&) {
  std::vector<Node> logos;
  // "mystery" is no known kind, so the last tile shows what is drawn when there is no logo to
  // match.
  for (const char* kind : {"claude", "codex", "vibe", "opencode", "grok", "mystery"})
    logos.push_back(LogoTile{kind}.body());
  std::vector<Node> icons;
  // Three icons without a badge, then one for each of the badges done, needsYou and failed; the
  // done icon is also the one with the flag set to true.
  for (const char* kind : {"claude", "codex", "grok"}) icons.push_back(AgentIcon{kind, std::nullopt, false, 44}.body());
  icons.push_back(AgentIcon{"codex", AgentIcon::Badge::done, true, 44}.body());
  icons.push_back(AgentIcon{"vibe", AgentIcon::Badge::needsYou, false, 44}.body());
  icons.push_back(AgentIcon{"opencode", AgentIcon::Badge::failed, false, 44}.body());
  // The times are made from fixed numbers and not from the clock, so the line is the same on every
  // run. The last caption shows the logo credit, or says that there are no logo images when
  // credit() has none to give.
  return screen(
      "Tiles and marks",
      {hstack(std::move(logos), 10), hstack(std::move(icons), 14),
       hstack({IconTile{"terminal", std::nullopt}.body(), IconTile{"cloud.fill", PhoneColour::done}.body(),
               MarkTile{}.body(), PhoneMark{32, PhoneColour::text}.body(), PhoneMark{40, PhoneColour::needsYou}.body()},
              12),
       hstack({NeedsYouBadge{true}.body(), NeedsYouBadge{false}.body()}, 12),
       caption(fmt::format("Times: {} · {} · {} · {} · {} · {}", PhoneTime::ago(30), PhoneTime::ago(300),
                           PhoneTime::ago(7200), PhoneTime::ago(172800), PhoneTime::clock(65), PhoneTime::clock(3600))),
       caption(AgentLogo::credit().value_or("No logo images among the resources: kinds show their symbols."))});
}

Node cloudMarks(State&) {
  // The project name goes through its cases: none, a short one at both sizes, an empty one, and
  // one too long for the 160 units its frame allows, held at the leading edge.
  return screen(
      "Cloud marks",
      {CloudMark{std::nullopt, CloudMark::Size::row, false}.body(),
       CloudMark{"api", CloudMark::Size::row, false}.body(), CloudMark{"api", CloudMark::Size::header, true}.body(),
       CloudMark{"", CloudMark::Size::header, true}.body(),
       hstack({CloudMark{"a-very-long-project-name-that-does-not-fit", CloudMark::Size::row, false}.body()})
           .frame({.width = 160, .alignment = {HAlign::leading, VAlign::center}})});
}

Node links(State&) {
  // Runs with and without a link, with three schemes: https, mailto and javascript. The targets
  // are sample data, there to be told apart by their scheme.
  StyledText said{{"Read "},
                  {"the guide", "https://example.org/guide"},
                  {", write to "},
                  {"the team", "mailto:team@example.org"},
                  {" or run "},
                  {"this", "javascript:alert(1)"},
                  {"."}};
  // The same text twice, first with the links as written and then through AgentLinks::webOnly and
  // agentLinks, so what the filter changes can be read off by comparing them. The ids keep the two
  // apart.
  return screen("Links",
                {caption("As the agent wrote it:"), styledText(said).id("links-raw").foreground(PhoneColour::text),
                 caption("Web links only:"),
                 agentLinks(styledText(AgentLinks::webOnly(said)).id("links-web").foreground(PhoneColour::text))});
}

Node detailPage(State& state) {
  // The height is fixed at 360, more than the two lines and the button need, because the point is
  // the gap: in a page as tall as its content the bottom part would have nowhere to sink to.
  return screen(
      "Detail page",
      {DetailScroll{
          vstack({styled("A short page", PhoneType::header),
                  styled("Its bottom part rests at the foot of the page.", PhoneType::line, PhoneColour::secondary)},
                 4, HAlign::leading),
          button(PhoneButtonStyle(PhoneButtonStyle::Kind::primary, true, false, std::nullopt)
                     .body(text("Continue"), false),
                 records(state, "tap: continue"))
              .id("continue")}
           .body()
           .frame({.height = 360})
           .background(roundedRect(PhoneTokens::Radius::surface, PhoneColour::surface))});
}

// The one builder here that returns its node without screen(), so it has no gallery title and no
// page padding; the sheet fills the page by itself.
Node sheet(State&) {
  Node hero = VornTile{88, true}.body();
  Node content = vstack({styled("Pair your phone", PhoneType::header),
                         styled("The sheet rises from the bottom edge; the hero stands above it.", PhoneType::line,
                                PhoneColour::secondary),
                         hstack({VornTile{44, false}.body(), VornTile{44, true}.body(),
                                 DotGrid{11, PhoneColour::edge}.body().frame({.width = 100, .height = 44})},
                                12)},
                        8, HAlign::leading);
  return PhoneSheet{std::move(hero), std::move(content)}.body();
}

Node segmented(State& state) {
  using Segment = PhoneSegmented<std::string>::Segment;
  // One binding serves both controls below, so a pick in either moves the other. They read
  // state.segment through the getter and keep no selection of their own.
  Binding<std::string> selection{[&state] { return state.segment; },
                                 [&state](std::string v) {
                                   // Set before it is recorded, and copied, since the value is
                                   // needed twice. Picking "done" leaves "segment: done" in
                                   // state.fired, whichever control it came from.
                                   state.segment = v;
                                   state.fired.push_back("segment: " + v);
                                 }};
  // The last field goes through its three cases: a number, zero and none. The ids start with
  // "segment-" here and "natural-" below, so that two segments with the same value can be told
  // apart.
  PhoneSegmented<std::string> filled{
      {Segment{"open", "Open", "segment-open", 7}, Segment{"done", "Done", "segment-done", 0},
       Segment{"all", "Everything at once", "segment-all", std::nullopt}},
      selection,
      true};
  // It has no "all" segment, though it shares the selection: once "all" is picked in the control
  // above, none of the segments here has the selected value.
  PhoneSegmented<std::string> natural{
      {Segment{"open", "Open", "natural-open", 3}, Segment{"done", "Done", "natural-done", std::nullopt}},
      selection,
      false};
  PlaceControl places{{[&state] { return state.place; },
                       [&state](PlaceFilter p) {
                         state.place = p;
                         // Indexed by the number behind PlaceFilter, so the order must follow that
                         // enum: value 1 records "place: mac". A fourth filter needs a fourth
                         // name, or the read goes past the array.
                         const char* names[] = {"all", "mac", "cloud"};
                         state.fired.push_back(std::string("place: ") + names[static_cast<int>(p)]);
                       }},
                      "All",
                      "Mac",
                      "Cloud",
                      "Place"};
  // The string is its own id here, which works because the two differ; equal strings would share
  // one id. The rows are built ahead and moved into the group.
  Node rows = SurfaceRows(
                  std::vector<std::string>{"Claude Code", "Codex"}, [](const std::string& s) { return s; },
                  [](const std::string& s) {
                    return PlainRow{s, "Waiting"}.body();
                  })
                  .body();
  return screen("Segments and groups",
                {filled.body(), natural.body(), places.body(),
                 PhoneGroup{"Agents", 2, "2 waiting", "person.2", std::nullopt, std::move(rows)}.body(),
                 PhoneGroup{"Runs", std::nullopt, std::nullopt, "play", std::nullopt,
                            PlainRow{"No runs yet", std::nullopt}.body()}
                     .body()});
}

Node settings(State& state) {
  // A picture of a switch that is on, not a control: it has no callback and is hidden from
  // accessibility.
  Node toggle = capsule(PhoneColour::done).frame({.width = 51, .height = 31}).accessibilityHidden();
  Node rows =
      vstack({SettingRow{"Notifications", "Tell me when an agent needs me", "paperplane", std::move(toggle)}.body(),
              SurfaceDivider{}.body(), SettingRow{"Language", std::nullopt, "bubble.left", RowChevron{}.body()}.body(),
              SurfaceDivider{}.body(),
              SettingRow{"Face ID", "", "faceid", styled("On", PhoneType::line, PhoneColour::secondary)}.body()});
  // The first digit slots use the RollIn kept in the State, so it is the same object from one
  // build to the next, while the second get a fresh one each time. Their code is one digit short
  // of six, and the first has a space in the middle.
  return screen("Settings",
                {SettingSection{"Phone", "Answers that act on your Mac ask for Face ID.", std::move(rows)}.body(),
                 SettingSection{std::nullopt, std::nullopt,
                                SettingRow{"About", std::nullopt, "laptopcomputer", RowChevron{}.body()}.body()}
                     .body(),
                 caption("Pairing code"), DigitSlots{"123 456", state.rollIn}.body(),
                 DigitSlots{"12345", std::make_shared<DigitSlots::RollIn>()}.body()});
}

Node framed(Node illustration, double height = 260) {
  return IllustrationFrame{height, std::move(illustration)}.body();
}

// The three looks differ in this one value and the title, so they stay comparable in size and
// padding.
Node hub(HubIllustration::State look, const char* title) {
  return screen(title, {framed(HubIllustration{look}.body().padding(10))});
}
// The table in entries() holds functions that take a State, so each look gets a small wrapper; the
// State isn't used.
Node hubLive(State&) { return hub(HubIllustration::State::live, "Hub, live"); }
Node hubQuiet(State&) { return hub(HubIllustration::State::quiet, "Hub, quiet"); }
Node hubLost(State&) { return hub(HubIllustration::State::lost, "Hub, lost"); }

Node shieldAndLock(State&) {
  return screen("Shield and lock", {framed(hstack({ShieldIllustration{"checkmark", PhoneColour::done}.body(),
                                                   ShieldIllustration{"faceid", PhoneColour::needsYou}.body()},
                                                  24),
                                           180),
                                    hstack({LockMark{40}.body(), LockMark{64}.body()}, 16)});
}

// The one illustration here that is given something from the State, state.inbox, so that it can
// outlast a single build of the tree.
Node inbox(State& state) { return screen("Inbox", {framed(InboxIllustration{state.inbox}.body().padding(24), 200)}); }

Node cleared(State&) { return screen("Cleared", {framed(ClearedIllustration{}.body().padding(8), 104)}); }

Node notifications(State&) {
  // Five cards in a frame of 150, one of them with a text long enough to run out of width.
  return screen("Notification stack",
                {framed(NotificationStack{{{"Claude Code needs you", "exclamationmark.triangle", PhoneColour::needsYou},
                                           {"Codex finished the tests", "checkmark", PhoneColour::done},
                                           {"A run failed on the cloud machine", "xmark", PhoneColour::failed},
                                           {"OpenCode asks about a very long change to the project", "bubble.left",
                                            PhoneColour::edited},
                                           {"Vibe is waiting", "terminal", PhoneColour::secondary}}}
                            .body(),
                        150)});
}

}  // namespace

// Built on the first call and kept for the rest of the program, so the reference, and pointers to
// its elements, stay good. The order is this file's screens first, then the cards.
const std::vector<Entry>& entries() {
  // The first field is the key entry() looks for, so it has to be unique; strips() repeats some of
  // these names too, and a rename has to be made in both places.
  static const std::vector<Entry> all = {
      {"palette", "Palette swatches", palette},
      {"type", "Type ramp", typeRamp},
      {"surfaces", "Surfaces", surfaces},
      {"brand", "Brand mark", brand},
      {"motion", "Motion curves", motion},
      {"kinds", "Kind symbols and names", kinds},
      {"needs-you", "Needs-you words", needsYou},
      {"rows", "Rows plain, with detail, pressed and disabled", rows},
      {"agent-rows", "Agent rows, with a cloud mark", agentRows},
      {"status", "Status marks", statusMarks},
      {"needs-you-card", "Needs-you card", needsYouCard},
      {"buttons", "Buttons", buttons},
      {"figures", "Rolling text, figures, chips and key badges", figures},
      {"choices", "Choice rows, picked and ticked", choices},
      {"notes", "Notes and code", notes},
      {"empty", "Empty states", emptyState},
      {"runs", "Run rows and pills", runRows},
      {"tiles", "Tiles, marks, icons, badges and times", tiles},
      {"cloud", "Cloud marks", cloudMarks},
      {"links", "Links", links},
      {"detail", "Detail page", detailPage},
      {"sheet", "Sheet, tiles and dot grid", sheet},
      {"segmented", "Segmented controls, place filter and groups", segmented},
      {"settings", "Settings rows and digit slots", settings},
      {"hub-live", "Hub illustration, live", hubLive},
      {"hub-quiet", "Hub illustration, quiet", hubQuiet},
      {"hub-lost", "Hub illustration, lost", hubLost},
      {"shield", "Shield and lock illustrations", shieldAndLock},
      {"inbox", "Inbox illustration", inbox},
      {"cleared", "Cleared illustration", cleared},
      {"notifications", "Notification stack", notifications},
  };
  // The lambda runs once, when the static is first set up, and needs no capture because all is
  // static as well. It works on a copy, so all keeps its own entries.
  static const std::vector<Entry> withCards = [] {
    std::vector<Entry> joined = all;
    // Card entries are moved out of what cardEntries() gives, and they come after the others. If a
    // card had the name of a screen above, entry() would find the screen.
    for (Entry& card : cardEntries()) joined.push_back(std::move(card));
    return joined;
  }();
  return withCards;
}

const std::vector<Strip>& strips() {
  // The names are those of entries() and are matched by text, with no check here that they exist.
  // For hub-live and notifications the length is taken from Motion, so it follows when the loop is
  // changed; the others are plain numbers.
  static const std::vector<Strip> all = {
      {"inbox", 1.2},
      {"cleared", 1.6},
      {"settings", 3.0},
      {"hub-live", Motion::signal},
      // The front card changes at 3.2 s: the period around it shows the cards re-sort.
      {"notifications", Motion::cycle, 2.7},
  };
  return all;
}

// An exact, case-sensitive match that gives the first hit, or nullptr for an unknown name, which
// the caller has to test for. The pointer goes into the static list of entries(), so it isn't the
// caller's to delete.
const Entry* entry(const std::string& name) {
  for (const Entry& e : entries())
    if (e.name == name) return &e;
  return nullptr;
}

// Whether a time was given decides between a still and a moving drawing, so leaving it out is not
// the same as passing 0.
Environment environment(bool dark, std::optional<double> at) {
  Environment env;
  env.dark = dark;
  env.phoneStyled = true;
  // Tests whether there is a time, not its value: with 0.0 given, motionStill is false and seconds
  // is 0; with none, motionStill is true and seconds is 0 as well. The two differ in this flag
  // alone.
  env.motionStill = !at;
  env.seconds = at.value_or(0);
  return env;
}

}  // namespace VornGallery
