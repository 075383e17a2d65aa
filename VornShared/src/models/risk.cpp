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
  for (const auto& language : preferred) {
    if (language.starts_with("fr")) return fr;
    if (language.starts_with("en")) return en;
  }
  return en;
}

void decodeFields(Fields& f, Risk& r) {
  f.required("level", r.level);
  f.required("reason", r.reason);
  f.required("source", r.source);
}

void decodeFields(Fields& f, Explanation& e) {
  f.required("en", e.en);
  f.required("fr", e.fr);
  f.required("source", e.source);
}

void decodeFields(Fields& f, Explanation::Words& w) {
  f.required("what", w.what);
  f.optional("why", w.why);
}

Json encode(const Risk& risk) {
  return {{"level", rawValue(risk.level)}, {"reason", risk.reason}, {"source", rawValue(risk.source)}};
}

Json encode(const Explanation& explanation) {
  return {{"en", encode(explanation.en)}, {"fr", encode(explanation.fr)}, {"source", rawValue(explanation.source)}};
}

Json encode(const Explanation::Words& words) {
  Json out = {{"what", words.what}};
  if (words.why) out["why"] = *words.why;
  return out;
}

}  // namespace VornShared
