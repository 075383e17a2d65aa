// What the AI stand-in answers from its simple rules, per path: a status
// and a JSON body. Deterministic, so tests and demonstrations can rely on
// the words.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace services::ai {

struct Answer {
  unsigned status = 200;
  std::string body;
};

// /v1/label, /v1/explain, /v1/route, /v1/folder, /v1/suggest, /v1/split;
// 404 for any other path, 400 for a body of the wrong form.
Answer from_rules(std::string_view path, const nlohmann::json& body);

}  // namespace services::ai
