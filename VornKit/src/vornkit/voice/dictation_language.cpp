/*
 * Narrows the supported locales to those of the wanted language, then tries the wanted region, the
 * home region and the first one left, in that order.
 */
#include "vornkit/voice/dictation_language.h"

#include <unicode/locid.h>

#include <vector>

namespace VornKit::DictationLanguage {

std::string locale(const std::string& language, const std::optional<std::string>& region,
                   const std::set<std::string>& supported) {
  struct Candidate {
    // Points into `supported`, which outlives the call.
    const std::string* identifier;
    std::string region;
  };
  std::vector<Candidate> candidates;
  for (const auto& identifier : supported) {
    icu::Locale parsed(identifier.c_str());
    // A locale without a language never stands for one.
    if (parsed.isBogus() || *parsed.getLanguage() == '\0' || language != parsed.getLanguage()) continue;
    candidates.push_back({&identifier, parsed.getCountry()});
  }
  // Regions are compared exactly, in the upper case ICU gives them. A locale without a region,
  // such as "fr", is reached only by the last pick.
  auto inRegion = [&](const std::string& wanted) -> const std::string* {
    for (const auto& candidate : candidates)
      if (!candidate.region.empty() && candidate.region == wanted) return candidate.identifier;
    return nullptr;
  };
  if (region)
    if (const auto* found = inRegion(*region)) return *found;
  // With "fr-CA" and "fr-FR" supported, French in "BE" gets "fr-FR".
  if (const auto* found = inRegion(language == "fr" ? "FR" : "US")) return *found;
  // The set is in identifier order: the first is the smallest.
  if (!candidates.empty()) return *candidates.front().identifier;
  // This one needn't be in `supported`.
  return language == "fr" ? "fr-FR" : "en-US";
}

}  // namespace VornKit::DictationLanguage
