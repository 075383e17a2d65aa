/*
 * Builds the segment buttons, their track and the titled group. PhoneSegmented reads its binding
 * once per build, makes one button per segment and passes the selected id to the track. A tap only
 * writes the binding; the pill moves when a later build brings a different id.
 */
#include "vornshared/phonekit/segmented.h"

#include "vornshared/phonekit/figures.h"
#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/rows.h"
#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

namespace {

// Equal digit widths keep a count from shifting its neighbours, as when 11 becomes 18.
Font digits(Font font) {
  font.design = Design::monospaced;
  return font;
}

// Absent, zero and negative counts are all left out; 1 is the lowest shown.
bool shown(std::optional<long long> count) { return count && *count >= 1; }

}  // namespace

Node segmentButton(const std::string& title, const std::string& id, std::optional<long long> count, bool selected,
                   bool fills, std::function<void()> tap) {
  Font font = phoneTypeFont(PhoneType::segment);
  Node name = text(title);
  name.environment.lineLimit = LineLimit{2};
  name.environment.centredLines = true;
  std::vector<Node> parts{std::move(name)};
  if (shown(count)) parts.push_back(text(std::to_string(*count)).font(digits(font)));
  // A minimum, not a fixed height, so a title on two lines can make the button taller.
  Frame frame{.minHeight = PhoneTokens::Size::segment};
  if (fills) frame.maxWidth = infinity;
  Node label = hstack(std::move(parts), 5)
                   .font(font)
                   .foreground(selected ? PhoneColour::text : PhoneColour::secondary)
                   .padding({4, 12, 4, 12})
                   .frame(frame);
  // The capsule goes on after the padding and the frame, so the pill covers the whole segment and
  // not just its words.
  if (selected) label = Node(std::move(label).background(capsule(PhoneColour::controlOn)));
  Node b = button(std::move(label).hitRectangle(true), std::move(tap)).id(id);
  if (selected) b.traits |= Trait::selected;
  return b;
}

Node segmentTrack(std::vector<Node> buttons, bool fills, const std::string& selected) {
  Node track =
      hstack(std::move(buttons), 0).padding(PhoneTokens::Size::segmentInset).background(capsule(PhoneColour::surface));
  if (fills) track = Node(std::move(track).frame({.maxWidth = infinity}));
  // The pill slides and the titles' colours cross over together.
  return vornAnimation(std::move(track), Motion::panel, selected);
}

Node PhoneGroup::body() const {
  Font font = phoneTypeFont(PhoneType::label);
  std::vector<Node> header{text(title).font(font)};
  // Collects what is read out for the whole header: title "Agents", count 3 and summary "2
  // running" become "Agents, 3, 2 running".
  std::string spoken = title;
  if (shown(count)) {
    header.push_back(text(std::to_string(*count)).font(digits(font)));
    spoken += ", " + std::to_string(*count);
  }
  if (summary) {
    header.push_back(text("\u00B7").font(font).accessibilityHidden());
    header.push_back(RollingText{*summary, systemFont(TextStyle::subheadline), PhoneColour::secondary}.body());
    // An empty summary is skipped here, or the spoken text would end in a bare comma.
    if (!summary->empty()) spoken += ", " + *summary;
  }
  Node line = hstack(std::move(header), 6)
                  .foreground(PhoneColour::secondary)
                  .padding(EdgeInsets::horizontal(4))
                  .accessibilityLabel(spoken);
  line.traits |= Trait::header;
  return vstack({std::move(line), PhoneSurface{{content}}.body()}, 10, HAlign::leading);
}

}  // namespace VornShared
