/*
 * Writes explanations as JSON; nlohmann's library finds these overloads by argument type, so "en"
 * and "fr" go through the first.
 */
#include "explain/explain.h"

namespace explain {

void to_json(nlohmann::json& out, const Words& words) {
  out = {{"what", words.what}};
  if (words.why) out["why"] = *words.why;
}

void to_json(nlohmann::json& out, const Explanation& explanation) {
  out = {{"en", explanation.en},
         {"fr", explanation.fr},
         {"source", explanation.source == Source::model ? "model" : "rules"}};
}

}  // namespace explain
