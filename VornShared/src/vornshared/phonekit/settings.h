// The rows and sections of the phone's settings screens, and a short
// numeric code drawn as a row of slots into which the digits roll, one
// after another, when the code comes on screen or changes.
#pragma once

#include "vornshared/phonekit/palette.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct SettingRow {
  std::string title;
  std::optional<std::string> detail;  // absent or empty: none
  std::string systemImage;
  views::Node trailing;
  views::Node body() const;
};

struct SettingSection {
  std::optional<std::string> title;   // an empty text still shows
  std::optional<std::string> footer;  // an empty text still shows
  views::Node content;
  views::Node body() const;
};

struct DigitSlots {
  // The roll-in run and how far it got: the screen keeps one per code shown,
  // across builds. A run starts when the slots first come on and again
  // whenever the code changes; it lands the first digit 0.3 s after it
  // starts and each next one 0.42 s after the one before.
  class RollIn {
   public:
    // The run at `now` (the screen's clock, seconds, from when it came on)
    // for `code`: the first from 0, again from `now` whenever the code is
    // not the one it rolls in.
    void show(const std::string& code, double now);
    // How many slots, from the left, have their digit in place at `now`.
    int landed(double now) const;
    // When slot `index` (from 0) lands.
    double landsAt(std::size_t index) const;

   private:
    std::optional<std::string> code_;
    double startedAt_ = 0;
    std::size_t slots_ = 0;
  };

  std::string code;
  std::shared_ptr<RollIn> rollIn = std::make_shared<RollIn>();

  // The decimal digits of `code` in order; anything else is skipped.
  static std::vector<int> digits(const std::string& code);
  views::Node body() const;
};

}  // namespace VornShared
