// Narrowing a screen by place: all places, the Mac or the cloud machine,
// and the three-way segmented control that picks one. The screen keeps
// the choice and applies it; the titles and label are the caller's words.
#pragma once

#include "vornshared/phonekit/segmented.h"

#include <array>

namespace VornShared {

enum class PlaceFilter { all, mac, cloud };

inline constexpr std::array<PlaceFilter, 3> placeFilterAllCases = {PlaceFilter::all, PlaceFilter::mac,
                                                                   PlaceFilter::cloud};

struct PlaceControl {
  Binding<PlaceFilter> selection;
  std::string all, mac, cloud;
  std::string label;  // of the whole control, for accessibility
  views::Node body() const;
};

}  // namespace VornShared
