/*
 * Chooses one of five phrases, and an empty list of names falls back to the count just as an
 * absent one does.
 */
#include "vornshared/phonekit/needs_you.h"

#include "vornshared/words/localized.h"

namespace VornShared {

std::string NeedsYouWords::line(long long count, const std::optional<std::vector<std::string>>& names) {
  if (names && !names->empty()) {
    const auto& n = *names;
    if (n.size() == 1) return L("%@ needs you", {n[0]});
    if (n.size() == 2) return L("%@ and %@ need you", {n[0], n[1]});
    // At least three names reach this line, so the remainder is 1 or more.
    return L("%@, %@ and %lld more need you", {n[0], n[1], static_cast<long long>(n.size() - 2)});
  }
  if (count == 1) return L("1 agent needs you");
  return L("%lld agents need you", {count});
}

}  // namespace VornShared
