// The refusal or error of any request handler: a fixed lower-case code
// and a sentence for the person. On the wire {"code": ..., "message": ...}.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace service {

struct Failure {
  std::string code;
  std::string message;
  bool operator==(const Failure&) const = default;
};

inline void to_json(nlohmann::json& j, const Failure& f) { j = {{"code", f.code}, {"message", f.message}}; }

}  // namespace service
