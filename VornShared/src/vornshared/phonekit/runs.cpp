/*
 * Builds the row of a run and the phone pill, both led by a status mark of size 20 and able to
 * roll their line through RollingText. RunRow fills its text column first, then sets it between
 * the mark and the trailing items, adding optional parts only when they are present.
 */
#include "vornshared/phonekit/runs.h"

#include "vornshared/phonekit/figures.h"
#include "vornshared/phonekit/logos.h"
#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

namespace {

Font titleFont() { return systemFont(TextStyle::subheadline, Weight::medium); }

Node titleLine(const std::string& title, const std::optional<std::string>& kind) {
  std::vector<Node> parts;
  if (auto logo = AgentLogo::of(kind)) {
    constexpr double box = 20;
    // A mark 14 wide in the box of 20 gets a padding of (20 - 14) * -0.5 = -3; one as wide as the
    // box gets 0.
    double w = logo->mark(box, 0).width;
    // Pulled back by half its box's empty margin, so the visible mark
    // starts at the column's edge.
    parts.push_back(
        AgentLogoView{kind, box, 0, std::nullopt, std::nullopt}.body().padding({0, (box - w) * -0.5, 0, 3}));
  }
  Node words = views::text(title).font(titleFont()).foreground(PhoneColour::text);
  words.environment.lineLimit = LineLimit{1};
  parts.push_back(std::move(words));
  return hstack(std::move(parts), 0, VAlign::center);
}

}  // namespace

Node RunRow::body() const {
  std::vector<Node> column{titleLine(title, kind)};
  bool hasLine = line && !line->empty();
  Font lineFont = systemFont(TextStyle::footnote, Weight::regular, mono ? Design::monospaced : Design::standard);
  // A cloud mark keeps the second line even when there is no text to follow it; with neither, the
  // column holds the title alone.
  if (cloud) {
    std::vector<Node> second{cloud->body()};
    if (hasLine) second.push_back(RollingText{*line, lineFont, lineColour}.body());
    column.push_back(hstack(std::move(second), 6, VAlign::center));
  } else if (hasLine) {
    column.push_back(RollingText{*line, lineFont, lineColour}.body());
  }
  std::vector<Node> parts{StatusMark{mark, 20}.body(),
                          vstack(std::move(column), 2, HAlign::leading)
                              .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})};
  if (trailing) parts.push_back(*trailing);
  if (opens)
    parts.push_back(symbol("chevron.right")
                        .font(systemFont(12, Weight::semibold))
                        .foreground(PhoneColour::muted)
                        .accessibilityHidden());
  // The hit rectangle is set last, so taps on the padding and on the empty stretch beside a short
  // title count too.
  return hstack(std::move(parts), 12, VAlign::center)
      .padding({11, 12, 11, 12})
      .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})
      .hitRectangle();
}

Node PhonePill::body() const {
  std::vector<Node> parts{StatusMark{state, 20}.body(), RollingText{line, titleFont(), PhoneColour::text}.body()};
  if (clock) parts.push_back(RowFigure{*clock, PhoneColour::muted}.body());
  // No width is set, so the capsule follows its content; the background comes after the frame and
  // so covers the full height of 46.
  return hstack(std::move(parts), 10, VAlign::center)
      .padding({0, 12, 0, 16})
      .frame({.height = 46, .alignment = {HAlign::center, VAlign::center}})
      .background(capsule(PhoneColour::surface));
}

}  // namespace VornShared
