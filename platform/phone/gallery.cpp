#include "gallery.h"

#include "phonekit/phonekit.h"

#include <fmt/format.h>

#include <utility>

namespace VornGallery {

using namespace VornShared;
using namespace VornShared::views;

namespace {

Node styled(std::string words, PhoneType type, Colour colour = PhoneColour::text) {
  return phoneFont(text(std::move(words)), type).foreground(colour);
}

Node screen(std::string title, std::vector<Node> content) {
  content.insert(content.begin(), styled(std::move(title), PhoneType::title));
  return phoneBackground(vstack(std::move(content), PhoneTokens::Size::screenGap, HAlign::leading)
                             .padding(PhoneTokens::Size::screenPadding)
                             .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::top}}));
}

std::string hexPair(const Colour& c) { return hex(c.light) + " / " + hex(c.dark); }

Node palette(State&) {
  const std::pair<const char*, Colour> colours[] = {
      {"background", PhoneColour::background}, {"surface", PhoneColour::surface},
      {"divider", PhoneColour::divider},       {"control", PhoneColour::control},
      {"controlOn", PhoneColour::controlOn},   {"edge", PhoneColour::edge},
      {"text", PhoneColour::text},             {"secondary", PhoneColour::secondary},
      {"tertiary", PhoneColour::tertiary},     {"main", PhoneColour::main},
      {"onMain", PhoneColour::onMain},         {"amber", PhoneColour::amber},
      {"onAmber", PhoneColour::onAmber},       {"needsYouFill", PhoneColour::needsYouFill},
      {"needsYouEdge", PhoneColour::needsYouEdge}, {"done", PhoneColour::done},
      {"stop", PhoneColour::stop},             {"edited", PhoneColour::edited},
      {"diffAddedText", PhoneColour::diffAddedText}, {"diffRemovedText", PhoneColour::diffRemovedText},
      {"card", PhoneColour::card},             {"sunken", PhoneColour::sunken},
      {"selected", PhoneColour::selected},     {"muted", PhoneColour::muted},
      {"inverse", PhoneColour::inverse},       {"hairline", PhoneColour::hairline},
      {"action", PhoneColour::action},         {"working", PhoneColour::working},
      {"needsYou", PhoneColour::needsYou},     {"idle", PhoneColour::idle},
      {"failed", PhoneColour::failed},         {"added", PhoneColour::added},
      {"removed", PhoneColour::removed},
  };
  std::vector<Node> rows;
  for (const auto& [name, colour] : colours) {
    Node swatch = shape({Shape::Form::roundedRect, PhoneTokens::Radius::key},
                        Paint{.fill = colour, .stroke = PhoneColour::edge, .lineWidth = 1, .strokeInside = true})
                      .frame({.width = 28, .height = 28})
                      .accessibilityHidden();
    rows.push_back(hstack({std::move(swatch), styled(name, PhoneType::line), spacer(),
                           styled(hexPair(colour), PhoneType::code, PhoneColour::secondary)},
                          PhoneTokens::Size::rowGap));
  }
  return screen("Palette", {vstack(std::move(rows), 6, HAlign::leading)});
}

Node typeRamp(State&) {
  const char* names[] = {"title",   "detailTitle", "question", "header", "brand", "body",  "lead",     "button",
                         "smallButton", "segment", "code",     "rowTitle", "line", "label", "footnote", "key"};
  std::vector<Node> rows;
  for (std::size_t i = 0; i < 16; ++i) {
    auto type = static_cast<PhoneType>(i);
    rows.push_back(styled(fmt::format("{} {}", names[i], phoneTypeSizes[i]), type));
  }
  return screen("Type", {vstack(std::move(rows), 8, HAlign::leading)});
}

Node surfaces(State&) {
  Node row = phoneRow(hstack({styled("Row title", PhoneType::rowTitle), spacer(),
                              symbol("chevron.right").foreground(PhoneColour::tertiary).accessibilityHidden()},
                             PhoneTokens::Size::rowGap));
  return screen(
      "Surfaces",
      {phoneSurface(vstack({styled("Surface", PhoneType::header),
                            styled("A card spans the width; its corners are rounded at 22.", PhoneType::line,
                                   PhoneColour::secondary)},
                           PhoneTokens::Size::rowLineGap, HAlign::leading),
                    PhoneTokens::Size::cardPadding),
       phoneSurface(std::move(row), 0),
       phoneSunken(styled("Sunken well", PhoneType::code).padding(12), PhoneTokens::Radius::key),
       phoneField(styled("Field", PhoneType::body, PhoneColour::tertiary), false),
       phoneField(styled("Focused field", PhoneType::body), true)});
}

Node brand(State&) {
  auto tile = [](Node face, Colour ground) {
    return std::move(face).padding(8).background(roundedRect(PhoneTokens::Radius::logo, ground));
  };
  std::vector<Node> marks;
  const std::pair<const char*, const char*> outlines[] = {
      {"body", VornMarkPaths::body},   {"idle", VornMarkPaths::idle},   {"blink", VornMarkPaths::blink},
      {"happy", VornMarkPaths::happy}, {"look", VornMarkPaths::look},   {"smallBody", VornMarkPaths::smallBody},
      {"smallEyes", VornMarkPaths::smallEyes}};
  std::vector<Node> firstRow, secondRow;
  for (std::size_t i = 0; i < std::size(outlines); ++i) {
    Node cell = vstack({KitPath{outlines[i].second}
                            .shape({.fill = PhoneColour::text})
                            .frame({.width = 64, .height = 64})
                            .accessibilityHidden(),
                        styled(outlines[i].first, PhoneType::footnote, PhoneColour::secondary)},
                       4);
    (i < 4 ? firstRow : secondRow).push_back(std::move(cell));
  }
  return screen("Brand mark",
                {hstack({tile(VornFace(true, PhoneTokens::Size::tile), PhoneColour::surface),
                         tile(VornFace(false, PhoneTokens::Size::tile), VornColour::ink),
                         tile(VornFace(true, 32), PhoneColour::surface), tile(VornFace(false, 32), VornColour::ink)},
                        12),
                 hstack(std::move(firstRow), 16, VAlign::top), hstack(std::move(secondRow), 16, VAlign::top),
                 hstack({roundedRect(6, VornColour::amber).frame({.width = 24, .height = 24}).accessibilityHidden(),
                         styled("amber", PhoneType::line),
                         roundedRect(6, VornColour::ink).frame({.width = 24, .height = 24}).accessibilityHidden(),
                         styled("ink", PhoneType::line),
                         shape({Shape::Form::roundedRect, 6},
                               Paint{.fill = VornColour::warmWhite, .stroke = PhoneColour::edge, .lineWidth = 1,
                                     .strokeInside = true})
                             .frame({.width = 24, .height = 24})
                             .accessibilityHidden(),
                         styled("warmWhite", PhoneType::line)},
                        8)});
}

// A curve of an animation's progress over its first second, with a dot at
// the gallery's time: the box is 100 units, progress 0 at y 80, 1 at y 30.
Node curvePlot(const Animation& animation, double at) {
  std::string data = "M0 80";
  for (int i = 1; i <= 50; ++i) {
    double t = i / 50.0;
    data += fmt::format(" L{:.2f} {:.2f}", t * 100, 80 - 50 * animation.progress(t));
  }
  double t = std::min(at, 1.0);
  double x = t * 100, y = 80 - 50 * animation.progress(t);
  std::string dot = fmt::format("M{:.2f} {:.2f} C{:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f} C{:.2f} {:.2f} {:.2f} {:.2f} "
                                "{:.2f} {:.2f} Z",
                                x - 4, y, x - 4, y - 5.5, x + 4, y - 5.5, x + 4, y, x + 4, y + 5.5, x - 4, y + 5.5,
                                x - 4, y);
  return zstack({pathShape(readPath("M0 80 L100 80 M0 30 L100 30"), 100,
                           {.stroke = PhoneColour::divider, .lineWidth = 0.5}),
                 pathShape(readPath(data), 100, {.stroke = PhoneColour::secondary, .lineWidth = 1.5}),
                 pathShape(readPath(dot), 100, {.fill = PhoneColour::amber})})
      .frame({.width = 56, .height = 56})
      .accessibilityHidden();
}

Node motion(State& state) {
  const std::pair<const char*, const Animation*> animations[] = {
      {"press", &Motion::press}, {"swap", &Motion::swap},     {"panel", &Motion::panel}, {"layout", &Motion::layout},
      {"morph", &Motion::morph}, {"bounce", &Motion::bounce}, {"reveal", &Motion::reveal}, {"roll", &Motion::roll},
      {"fold", &Motion::fold},   {"reel", &Motion::reel},     {"ping", &Motion::ping}};
  std::vector<Node> rows, cells;
  for (std::size_t i = 0; i < std::size(animations); ++i) {
    cells.push_back(vstack({curvePlot(*animations[i].second, state.at),
                            styled(animations[i].first, PhoneType::footnote, PhoneColour::secondary)},
                           2));
    if (cells.size() == 4 || i + 1 == std::size(animations)) {
      rows.push_back(hstack(std::move(cells), 20, VAlign::top));
      cells.clear();
    }
  }
  std::vector<Node> revealed;
  for (int i = 0; i < 5; ++i)
    revealed.push_back(reveal(roundedRect(6, PhoneColour::amber).frame({.width = 40, .height = 40}), i)
                           .accessibilityHidden());
  Date reference = Date{} + std::chrono::seconds(978307200) +
                   std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(state.at));
  Node press = button(pressScale(styled(state.pressed ? "Pressed" : "Press", PhoneType::button, PhoneColour::onMain)
                                     .padding(EdgeInsets::horizontal(PhoneTokens::Size::buttonPaddingX))
                                     .frame({.height = PhoneTokens::Size::mainButton})
                                     .background(capsule(PhoneColour::main)),
                                 state.pressed),
                      [&state] {
                        state.pressed = !state.pressed;
                        state.fired.push_back(state.pressed ? "press: pressed" : "press: released");
                      })
                   .id("press");
  return screen("Motion", {vstack(std::move(rows), 12, HAlign::leading), hstack(std::move(revealed), 12),
                           styled(fmt::format("signal phase {:.3f}, cycle phase {:.3f}, ping {:.3f}",
                                              Motion::loop(reference, Motion::signal),
                                              Motion::loop(reference, Motion::cycle),
                                              Motion::pingEase(std::min(state.at, 1.0))),
                                  PhoneType::footnote, PhoneColour::secondary),
                           std::move(press)});
}

Node kinds(State&) {
  std::vector<Node> rows;
  for (const char* kind : {"claude", "codex", "vibe", "opencode", "grok", "task", "request", "Claude"}) {
    std::string name = AgentIcon::symbol(kind);
    rows.push_back(hstack({symbol(name).frame({.width = 24, .height = 24}).accessibilityHidden(),
                           vstack({styled(KindName::of(kind), PhoneType::rowTitle),
                                   styled(fmt::format("\"{}\" draws {}", kind, name), PhoneType::footnote,
                                          PhoneColour::secondary)},
                                  PhoneTokens::Size::rowLineGap, HAlign::leading)},
                          PhoneTokens::Size::rowGap));
  }
  std::vector<Node> grid, line;
  std::vector<std::string> names = symbolNames();
  names.push_back("no.such.symbol");
  for (std::size_t i = 0; i < names.size(); ++i) {
    line.push_back(symbol(names[i]).frame({.width = 28, .height = 28}).accessibilityLabel(names[i]));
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
    rows.push_back(phoneSurface(
        hstack({shape({Shape::Form::circle}, Paint{.fill = PhoneColour::needsYou})
                    .frame({.width = 10, .height = 10})
                    .accessibilityHidden(),
                styled(NeedsYouWords::line(count, names), PhoneType::body)},
               PhoneTokens::Size::labelGap),
        PhoneTokens::Size::cardPadding));
  }
  return screen("Needs you", {vstack(std::move(rows), PhoneTokens::Size::cardGap, HAlign::leading)});
}

}  // namespace

const std::vector<Entry>& entries() {
  static const std::vector<Entry> all = {
      {"palette", "Palette swatches", palette},       {"type", "Type ramp", typeRamp},
      {"surfaces", "Surfaces", surfaces},             {"brand", "Brand mark", brand},
      {"motion", "Motion curves", motion},            {"kinds", "Kind symbols and names", kinds},
      {"needs-you", "Needs-you words", needsYou},
  };
  return all;
}

const Entry* entry(const std::string& name) {
  for (const Entry& e : entries())
    if (e.name == name) return &e;
  return nullptr;
}

Environment environment(bool dark, std::optional<double> at) {
  Environment env;
  env.dark = dark;
  env.phoneStyled = true;
  env.motionStill = !at;
  env.seconds = at.value_or(0);
  return env;
}

}  // namespace VornGallery
