/*
 * Puts a node on one of the phone's grounds; each function takes the content by value and returns
 * the wrapped node, so the caller must use the result.
 */
#include "vornshared/phonekit/palette.h"

namespace VornShared {

using namespace views;

Node phoneBackground(Node content) {
  return std::move(content).background(shape({Shape::Form::rectangle}, Paint{.fill = PhoneColour::background}));
}

Node phoneSurface(Node content, double padding) {
  // Padding and frame come before the ground, so the surface spans the full width.
  return std::move(content)
      .padding(padding)
      .frame({.maxWidth = infinity, .alignment = {HAlign::leading, VAlign::center}})
      .background(roundedRect(PhoneTokens::Radius::surface, PhoneColour::surface));
}

Node phoneCard(Node content, double, double padding) { return phoneSurface(std::move(content), padding); }

Node phoneSunken(Node content, double radius) {
  return std::move(content).background(roundedRect(radius, PhoneColour::control));
}

Node phoneField(Node content, bool focused) {
  Node field =
      std::move(content).padding({11, 16, 11, 16}).frame({.minHeight = 48}).background(capsule(PhoneColour::control));
  if (!focused) return field;
  // The focus ring is an overlay stroked inside the capsule, so gaining focus does not resize the
  // field.
  return std::move(field).overlay(
      shape({Shape::Form::capsule}, Paint{.stroke = PhoneColour::main, .lineWidth = 1.5, .strokeInside = true}));
}

}  // namespace VornShared
