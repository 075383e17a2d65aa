#include "vornshared/phonekit/places.h"

namespace VornShared {

views::Node PlaceControl::body() const {
  PhoneSegmented<PlaceFilter> control{{{PlaceFilter::all, all, "place-all", std::nullopt},
                                       {PlaceFilter::mac, mac, "place-mac", std::nullopt},
                                       {PlaceFilter::cloud, cloud, "place-cloud", std::nullopt}},
                                      selection,
                                      true};
  // One element that holds its segments, each still reachable by its own identifier.
  views::Node n = control.body().id("place-control");
  n.label = label;
  return n;
}

}  // namespace VornShared
