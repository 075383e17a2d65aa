// The gallery's entries: each phone-kit piece drawn as one screen, for
// pictures (vorn-gallery --out), the spoken list (--list), taps (--tap) and
// the tests' shared checks. An entry is built from the gallery's state, so
// a tap that changes it shows on the next build.
#pragma once

#include "vornshared/illustrations/inbox.h"
#include "vornshared/phonekit/places.h"
#include "vornshared/phonekit/question_card.h"
#include "vornshared/phonekit/settings.h"
#include "vornshared/views/views.h"

#include <memory>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VornGallery {

struct State {
  // The passing state of each card shown, by the card's name.
  std::map<std::string, std::shared_ptr<VornShared::QuestionCardView::State>> cards;
  double at = 0;                   // seconds since the screen came on, for motion
  bool pressed = false;            // the motion entry's press button
  std::vector<std::string> fired;  // what the taps' callbacks did, in order
  std::string segment = "open";    // the segmented entry's selection
  VornShared::PlaceFilter place = VornShared::PlaceFilter::mac;
  std::shared_ptr<VornShared::DigitSlots::RollIn> rollIn = std::make_shared<VornShared::DigitSlots::RollIn>();
  std::shared_ptr<VornShared::InboxIllustration::State> inbox =
      std::make_shared<VornShared::InboxIllustration::State>();
};

struct Entry {
  std::string name;
  std::string title;
  std::function<VornShared::views::Node(State&)> build;
};

const std::vector<Entry>& entries();

// An entry whose motion the index shows as a strip of frames, one every
// 0.1 s from `from` over `length` seconds: an entrance or one period of a loop.
struct Strip {
  std::string entry;
  double length;
  double from = 0;
};
const std::vector<Strip>& strips();
const Entry* entry(const std::string& name);

// A screen of the gallery: its title, then the content down the page.
VornShared::views::Node screen(std::string title, std::vector<VornShared::views::Node> content);

// The screen width every entry is laid out at.
inline constexpr double screenWidth = 390;

// The environment of an entry: light or dark; with motion still unless a
// time is given, so pictures show everything at rest.
VornShared::views::Environment environment(bool dark, std::optional<double> at);

}  // namespace VornGallery
