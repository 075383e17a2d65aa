// When the person went away from the Mac and when they came back after an
// absence long enough to report. Fed by the app executable with the idle
// time and the screen-lock, display-sleep, system-sleep and user-switch
// events; a plain value used from one thread.
#pragma once

#include "vornshared/codable/date.h"

#include <optional>
#include <set>

namespace VornKit {

class AwayWatch {
 public:
  static constexpr double threshold = 1200;  // seconds; what callers pass
  static constexpr double backWithin = 5;    // an idle time under this is the person at the Mac

  enum class Signal { locked, unlocked, screensSlept, screensWoke, systemSlept, systemWoke, switchedOut, switchedIn };

  // `threshold`: idle seconds that start an absence, and the length an absence needs to be reported.
  explicit AwayWatch(double threshold) : threshold_(threshold) {}

  // A lock, display sleep, system sleep or switch to another user starts an
  // absence at once; their ends only lift the reason, and `look` decides.
  void note(Signal signal, VornShared::Date at);
  // The start of the absence, once the person is found back after at least
  // `threshold`; nothing otherwise.
  std::optional<VornShared::Date> look(VornShared::Date now, double idle);

  bool screenHidden() const { return !hidden_.empty(); }
  const std::optional<VornShared::Date>& awaySince() const { return awaySince_; }
  double thresholdSeconds() const { return threshold_; }

 private:
  enum class Hidden { locked, screens, system, switched };

  std::optional<VornShared::Date> awaySince_;
  std::set<Hidden> hidden_;
  double threshold_;
};

}  // namespace VornKit
