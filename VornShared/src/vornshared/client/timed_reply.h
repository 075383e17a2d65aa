// How a poll reads a reply that mostly repeats. Each second's inbox
// differs from the one before only in how long each agent has waited and
// when it went quiet; reading the whole reply again for those is most of
// the app's idle cost. A reply read whole keeps where its id and the
// clock's numbers sit, and a new line is compared with it around those
// places, without building either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

// Where the clock's numbers sit: the members `keys` of each record of the
// result's member `list`.
struct TimedPlaces {
  std::string_view list;
  std::span<const std::string_view> keys;
};

// A number of a new reply that differs from the one read whole: the
// record's place in the list, its key's place in `keys`, the new value.
struct TimedNumber {
  std::size_t record = 0;
  std::size_t key = 0;
  std::uint64_t value = 0;
  bool operator==(const TimedNumber&) const = default;
};

class TimedReply {
 public:
  // `line`: a reply line that was read whole, so well formed.
  TimedReply(std::string line, const TimedPlaces& places);

  const std::string& line() const { return line_; }

  // The numbers where `now`, the reply line to the request `id`, differs
  // from this one; nullopt when it differs anywhere else or in anything but
  // a whole number, or when it answers another request.
  std::optional<std::vector<TimedNumber>> numbersIn(std::string_view now, std::string_view id) const;

 private:
  // A token that may differ: the id's text, or a timed number.
  struct Place {
    std::size_t at = 0;
    std::size_t size = 0;
    std::optional<TimedNumber> number;  // none: the id
  };

  std::string line_;
  std::vector<Place> places_;
};

}  // namespace VornShared
