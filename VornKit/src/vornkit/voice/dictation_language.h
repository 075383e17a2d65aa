// The locale speech is recognised in: the person's language, in their
// region when the recogniser supports it, else in the language's home
// region (France for French, the United States for every other), else the
// first supported locale of that language; French or American English when
// the recogniser knows the language in no region at all. Locales are
// identifiers ("fr-CA"); the set is walked in identifier order, so the same
// set always gives the same locale. Pure; safe on any thread.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace VornKit::DictationLanguage {

std::string locale(const std::string& language, const std::optional<std::string>& region,
                   const std::set<std::string>& supported);

}  // namespace VornKit::DictationLanguage
