// One effect an undo can't take back, as the person reads it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace snapshot {

struct CannotUndo {
  std::string what;
  std::string why;
  bool operator==(const CannotUndo&) const = default;
};
inline void to_json(nlohmann::json& out, const CannotUndo& c) { out = {{"what", c.what}, {"why", c.why}}; }

}  // namespace snapshot
