/*
 * Draws the rows for picking one answer or ticking several, and the track of numbered steps. Both
 * rows take their label and note from `words`, and `CheckRow` puts a `TickBox` in front. Picked,
 * ticked and progress states are only read here, so a change shows once the caller builds the node
 * again with new values.
 */
#include "vornshared/phonekit/choices.h"

#include "vornshared/phonekit/figures.h"
#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

namespace {

using Tokens = PhoneTokens::Size;

// The note's line is left out when absent, so a row without one has no empty gap below the label.
Node words(const std::string& label, const std::optional<std::string>& note, Weight weight) {
  std::vector<Node> texts{text(label).font(systemFont(TextStyle::body, weight)).foreground(PhoneColour::text)};
  if (note) texts.push_back(text(*note).font(systemFont(TextStyle::footnote)).foreground(PhoneColour::secondary));
  return vstack(std::move(texts), Tokens::rowLineGap, HAlign::leading);
}

Node rounded(double radius, Paint paint) { return shape({Shape::Form::roundedRect, radius}, std::move(paint)); }

}  // namespace

Node ChoiceRow::body() const {
  // The words take all spare width, which pushes the key badge to the trailing edge. The minimum
  // height of 48 keeps a row without a note tall enough to tap.
  Node row = hstack({words(label, note, picked ? Weight::medium : Weight::regular)
                         .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}}),
                     KeyBadge{key, picked}.body()},
                    Tokens::rowGap)
                 .padding({10, 12, 10, 12})
                 .frame({.minHeight = 48});
  if (picked) {
    // The kit draws one frame at a time: the glide between rows of one
    // `space` is the caller's animation, nothing of the row's.
    row = Node(std::move(row).background(roundedRect(14, PhoneColour::text.withOpacity(0.07))));
  }
  return std::move(row).hitRectangle();
}

Node CheckRow::body() const {
  // The background is present in both states, at opacity 0 when not ticked, so ticking changes a
  // colour instead of adding a layer. The 1 point above the box lowers it against the first text
  // line, as the row aligns to the top.
  Node row =
      hstack({TickBox{ticked}.body().padding({1, 0, 0, 0}), words(label, note, Weight::regular), spacer()},
             Tokens::rowGap, VAlign::top)
          .padding({10, 12, 10, 12})
          .background(roundedRect(14, ticked ? PhoneColour::text.withOpacity(0.05) : PhoneColour::text.withOpacity(0)))
          .hitRectangle();
  // The text is the value the animation watches: it differs only when `ticked` does, so other
  // changes to the row don't set it off.
  return vornAnimation(std::move(row), Motion::swap, ticked ? "ticked" : "not ticked");
}

Node TickBox::body() const {
  // Fill and edge share the radius of 6 and exist in both states; only the checkmark comes and
  // goes, which is why it alone has a transition.
  std::vector<Node> layers{
      rounded(6, {.fill = ticked ? PhoneColour::action : PhoneColour::background}),
      rounded(6, {.stroke = ticked ? PhoneColour::action : PhoneColour::edge, .lineWidth = 1.5, .strokeInside = true})};
  if (ticked) {
    Node mark = symbol("checkmark").font(systemFont(12, Weight::bold)).foreground(PhoneColour::inverse);
    mark.transition = Transition{{0, 0.5, 0, 0}, {0, 0.5, 0, 0}};
    layers.push_back(std::move(mark));
  }
  Node box = zstack(std::move(layers)).frame({.width = Tokens::check, .height = Tokens::check});
  return vornAnimation(std::move(box), Motion::bounce, ticked ? "ticked" : "not ticked").accessibilityHidden();
}

Node StepTrack::body() const {
  std::vector<Node> cells;
  const std::size_t count = topics.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A done step counts as reached too, so `reached` colours the dot and name, while `isDone`
    // alone decides the checkmark and the line onwards.
    bool isDone = done(i), reached = isDone || current(i);
    auto line = [](Colour c) {
      return shape({Shape::Form::rectangle}, {.fill = c}).frame({.height = 2, .maxWidth = infinity});
    };
    // The outer ends get a clear line rather than none, so the dot stays centred in its cell. A
    // single topic has both sides clear.
    Colour clear = PhoneColour::text.withOpacity(0);
    // The link between two steps is drawn in halves, one by each neighbour. With three topics, the
    // first done and the second current, the first link is text coloured throughout and the second
    // is hairline throughout. The halves match as long as the step after a done one is itself done
    // or current.
    Node incoming = line(i == 0 ? clear : reached ? PhoneColour::text : PhoneColour::hairline);
    Node outgoing = line(i + 1 == count ? clear : isDone ? PhoneColour::text : PhoneColour::hairline);
    Node mark = isDone ? symbol("checkmark").font(systemFont(11, Weight::bold)).foreground(PhoneColour::background)
                       : text(std::to_string(i + 1))
                             .font(systemFont(TextStyle::footnote, Weight::semibold))
                             .foreground(reached ? PhoneColour::background : PhoneColour::muted);
    Node dot =
        zstack(
            {circle({.fill = reached ? PhoneColour::text : PhoneColour::card}),
             circle({.stroke = reached ? PhoneColour::text : PhoneColour::edge, .lineWidth = 1, .strokeInside = true}),
             std::move(mark)})
            .frame({.width = 26, .height = 26});
    Node name = text(topics[i])
                    .font(systemFont(TextStyle::caption, reached ? Weight::medium : Weight::regular))
                    .foreground(reached ? PhoneColour::text : PhoneColour::muted)
                    .padding({0, 2, 0, 2});
    // One line per name keeps a long topic from making its cell taller than the others.
    name.environment.lineLimit = LineLimit{1};
    // The gap of 0 here and in the outer row lets the halves meet, and the unlimited width shares
    // the row out among the cells.
    Node cell = vstack({hstack({std::move(incoming), std::move(dot), std::move(outgoing)}, 0), std::move(name)}, 6)
                    .frame({.maxWidth = infinity, .alignment = {HAlign::center, VAlign::top}});
    cells.push_back(std::move(cell));
  }
  // An empty `topics` skips the loop and gives an empty row.
  return hstack(std::move(cells), 0, VAlign::top).accessibilityHidden();
}

}  // namespace VornShared
