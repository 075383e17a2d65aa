// The segmented control, a capsule track with one button per segment and a
// lighter pill under the selected one that slides to the next selection,
// and the titled group: a header line (title, count, rolling summary) over
// a surface holding the caller's rows. The selection lives with the caller
// and is read and written through a binding.
//
//   PlaceFilter place = PlaceFilter::all;
//   PhoneSegmented<PlaceFilter> control({{PlaceFilter::all, "All", "place-all", {}}, ...},
//                                       {[&] { return place; }, [&](PlaceFilter p) { place = p; }}, true);
#pragma once

#include "vornshared/phonekit/palette.h"

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

// A value the caller keeps, read and written through these two.
template <class Value>
struct Binding {
  std::function<Value()> get;
  std::function<void(Value)> set;
};

// The button of one segment; `tap` writes its value.
views::Node segmentButton(const std::string& title, const std::string& id, std::optional<long long> count,
                          bool selected, bool fills, std::function<void()> tap);
// The buttons on their capsule track, moving with the panel spring when
// `selected` (the selected segment's identity, or none) changes.
views::Node segmentTrack(std::vector<views::Node> buttons, bool fills, const std::string& selected);

template <class Value>
struct PhoneSegmented {
  struct Segment {
    Value value;
    std::string title;
    std::string id;
    std::optional<long long> count;
  };
  std::vector<Segment> segments;
  Binding<Value> selection;
  bool fills = false;

  views::Node body() const {
    Value now = selection.get();
    std::vector<views::Node> buttons;
    std::string selected;
    for (const Segment& s : segments) {
      bool on = s.value == now;
      if (on && selected.empty()) selected = s.id;
      auto set = selection.set;
      buttons.push_back(segmentButton(s.title, s.id, s.count, on, fills, [set, v = s.value] { set(v); }));
    }
    return segmentTrack(std::move(buttons), fills, selected);
  }
};

struct PhoneGroup {
  std::string title;
  std::optional<long long> count;
  std::optional<std::string> summary;
  std::string systemImage;            // kept, not drawn
  std::optional<views::Colour> tint;  // kept, not drawn
  views::Node content;
  views::Node body() const;
};

}  // namespace VornShared
