/*
 * Assembles cards, tiles and marks by wrapping content in a fixed order: size it, fill behind it,
 * then draw an edge on top. `square` and `insideEdge` do the shared parts, and `MarkTile` is built
 * on `PhoneMark`. Colours that depend on the surroundings are read through an environment reader
 * when the node is built for them. Tiles and marks are hidden from accessibility, so the text
 * beside them has to carry the meaning.
 */
#include "vornshared/phonekit/cards.h"

#include "vornshared/phonekit/brand.h"
#include "vornshared/phonekit/kinds.h"
#include "vornshared/phonekit/logos.h"
#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/type.h"

namespace VornShared {

using namespace views;

namespace {

// The stroke lies within the shape's bounds, so an edge laid over a fill of the same radius
// follows its outline without growing the block.
Node insideEdge(Shape::Form form, double radius, Colour colour, double width = 1) {
  return shape({form, radius}, Paint{.stroke = colour, .lineWidth = width, .strokeInside = true});
}

Node square(Node content, double side) { return std::move(content).frame({.width = side, .height = side}); }

}  // namespace

Node NeedsYouCard::body() const {
  const double radius = PhoneTokens::Radius::surface;
  // The frame widens the padded content before the background is added; in the other order the
  // fill would only hug the content.
  return vstack(content, PhoneTokens::Size::cardGap, HAlign::leading)
      .padding(PhoneTokens::Size::cardPadding)
      .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})
      .background(roundedRect(radius, PhoneColour::needsYouFill))
      .overlay(insideEdge(Shape::Form::roundedRect, radius, PhoneColour::needsYouEdge, PhoneTokens::Size::edge));
}

Node DetailScroll::body() const {
  // Applied to the sides and the foot only; the top has no padding.
  const double side = PhoneTokens::Size::screenPadding;
  // Offered a height, the page takes at least all of it, so the spacer
  // pushes `bottom` down; offered none (a long page), it takes its own.
  return vstack({content, spacer(16), bottom}, PhoneTokens::Size::screenGap, HAlign::leading)
      .padding({0, side, side, side})
      .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = {HAlign::leading, VAlign::top}})
      .clip();
}

Node LogoTile::body() const {
  const double tile = PhoneTokens::Size::logo, radius = PhoneTokens::Radius::logo;
  Node fallback =
      symbol(AgentIcon::symbol(kind)).font(systemFont(PhoneTokens::Size::icon, Weight::medium)).foreground(black);
  // The tile stays white in dark appearance too, so the logo is fixed to its light variant and the
  // fallback symbol to black; following the appearance could put a light logo on white.
  Node logo = AgentLogoView{kind, PhoneTokens::Size::logoMark, 0, ColourScheme::light, std::move(fallback)}.body();
  return square(std::move(logo), tile)
      .background(roundedRect(radius, white))
      .overlay(environmentReader([radius](const Environment& env) {
        // An empty stack stands for no border, as the reader must return a node either way.
        return env.dark ? vstack({}) : insideEdge(Shape::Form::roundedRect, radius, PhoneColour::divider);
      }))
      .accessibilityHidden();
}

Node IconTile::body() const {
  return square(symbol(systemName)
                    .font(systemFont(PhoneTokens::Size::icon, Weight::medium))
                    .foreground(tint.value_or(PhoneColour::text)),
                PhoneTokens::Size::logo)
      .background(roundedRect(PhoneTokens::Radius::logo, PhoneColour::control))
      .accessibilityHidden();
}

Node PhoneMark::body() const {
  // Body and eyes are joined into one path text, the space keeping the two apart. With the
  // even-odd rule the eyes, lying inside the body, become holes that show whatever is behind. Size
  // 32 still takes the small outlines, 33 the large ones.
  std::string outline = size > 32 ? std::string(VornMarkPaths::body) + " " + VornMarkPaths::idle
                                  : std::string(VornMarkPaths::smallBody) + " " + VornMarkPaths::smallEyes;
  return square(KitPath{std::move(outline)}.shape({.fill = colour, .evenOdd = true}), size).accessibilityHidden();
}

Node MarkTile::body() const {
  return square(PhoneMark{PhoneTokens::Size::tileMark, PhoneColour::text}.body(), PhoneTokens::Size::tile)
      .background(roundedRect(PhoneTokens::Radius::tile, PhoneColour::surface))
      .accessibilityHidden();
}

Node StopMark::body() const {
  // Takes the foreground colour from the environment, so the square matches the text colour of the
  // button it sits in.
  return square(environmentReader(
                    [](const Environment& env) { return roundedRect(PhoneTokens::Radius::stopMark, env.foreground); }),
                PhoneTokens::Size::stopMark)
      .accessibilityHidden();
}

Node RoundIconButtonStyle::body(Node label, bool pressed) const {
  return environmentReader([label = std::move(label), pressed](const Environment& env) {
    // The label is copied because the captured one is const, and the reader may run again.
    Node look =
        square(Node(label).font(systemFont(PhoneTokens::Size::icon, Weight::semibold)).foreground(PhoneColour::text),
               PhoneTokens::Size::iconButton)
            .background(circle({.fill = PhoneColour::surface}))
            .hitRectangle(true);
    // Disabled outranks pressed, as in the capsule button, but a press dims to 0.7 here.
    look.opacity = !env.enabled ? 0.4 : pressed ? 0.7 : 1;
    return pressScale(std::move(look), pressed);
  });
}

}  // namespace VornShared
