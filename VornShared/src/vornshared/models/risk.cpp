/*
 * Words a risk level and picks an explanation's language, returning a reference into the
 * Explanation.
 */
#include "vornshared/models/risk.h"

#include "vornshared/words/localized.h"

namespace VornShared {

std::string words(Risk::Level level) {
  switch (level) {
    case Risk::Level::check:
      return L("Check first");
    case Risk::Level::risky:
      return L("Risky");
    case Risk::Level::low:
      break;
  }
  return L("Low risk");
}

const Explanation::Words& Explanation::words(const std::vector<std::string>& preferred) const {
  // The first match wins: "de", "fr-CA", "en" gives French, skipping German.
  for (const auto& language : preferred) {
    if (language.starts_with("fr")) return fr;
    if (language.starts_with("en")) return en;
  }
  return en;
}

}  // namespace VornShared
