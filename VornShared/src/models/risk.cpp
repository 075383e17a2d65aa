/*
 * Picks the text shown for a risk level or an explanation, and writes both as JSON, the
 * explanation through the encode for its Words.
 */
#include "models/risk.h"

#include "words/localized.h"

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
  // The caller's order decides: {"de", "fr-CA", "en"} skips "de" and returns French at the second
  // entry.
  for (const auto& language : preferred) {
    if (language.starts_with("fr")) return fr;
    if (language.starts_with("en")) return en;
  }
  return en;
}

Json encode(const Risk& risk) {
  return {{"level", rawValue(risk.level)}, {"reason", risk.reason}, {"source", rawValue(risk.source)}};
}

Json encode(const Explanation& explanation) {
  return {{"en", encode(explanation.en)}, {"fr", encode(explanation.fr)}, {"source", rawValue(explanation.source)}};
}

Json encode(const Explanation::Words& words) {
  Json out = {{"what", words.what}};
  // An absent `why` omits the key instead of writing a null.
  if (words.why) out["why"] = *words.why;
  return out;
}

}  // namespace VornShared
