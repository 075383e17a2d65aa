// The palette the phone's views paint with, each member one colour token
// under the name of its use, and the phone's standard grounds: the screen
// background, a surface (card), a sunken well and a text field's capsule.
// `phoneStyled` (on the views' environment) picks the phone look of views
// that have two.
#pragma once

#include "vornshared/phonekit/tokens.h"
#include "vornshared/views/node.h"

namespace VornShared {

struct PhoneColour {
  using T = PhoneTokens::Colour;
  static constexpr views::Colour background = T::background, surface = T::surface, divider = T::divider,
                                 control = T::control, controlOn = T::controlOn, edge = T::edge, text = T::text,
                                 secondary = T::secondary, tertiary = T::tertiary, main = T::main, onMain = T::onMain,
                                 amber = T::amber, onAmber = T::onAmber, needsYouFill = T::needsYouFill,
                                 needsYouEdge = T::needsYouEdge, done = T::done, stop = T::stop, edited = T::edited,
                                 diffAddedText = T::diffAddedText, diffRemovedText = T::diffRemovedText;
  static constexpr views::Colour card = surface, sunken = control, selected = controlOn, muted = secondary,
                                 inverse = onMain, hairline = divider, action = main, working = secondary,
                                 needsYou = T::amberText, idle = secondary, failed = stop, added = done, removed = stop;
};

views::Node phoneBackground(views::Node content);
views::Node phoneSurface(views::Node content, double padding);
// The first length has no effect: the same as phoneSurface with `padding`.
views::Node phoneCard(views::Node content, double unused, double padding);
views::Node phoneSunken(views::Node content, double radius);
views::Node phoneField(views::Node content, bool focused);

}  // namespace VornShared
