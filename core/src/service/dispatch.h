// The method table as a value: each method's handler by its exact name,
// built from the rows of the request families it is given, so a door
// answers exactly the families it was built from.
//
//   const MethodTable table{{quit_methods(), terminal_methods()}};
//   Outcome out = table.dispatch(parts, "quit.check", nlohmann::json::object());
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <unordered_map>

#include "service/envelope.h"
#include "service/method.h"

namespace service {

class MethodTable {
 public:
  // A name listed by two families keeps the first family's handler.
  explicit MethodTable(std::initializer_list<std::span<const Method>> families);

  // The method's handler on `parts`; an unknown method is the failure
  // "unknown_method".
  Outcome dispatch(Parts& parts, std::string_view method, const nlohmann::json& params) const;
  // The method's result as wire text, when the method makes it so itself.
  std::optional<std::string> dispatch_wire(Parts& parts, std::string_view method, const nlohmann::json& params) const;

 private:
  std::unordered_map<std::string_view, Method> methods_;
};

// The table of the app's door: every request family.
const MethodTable& app_methods();

}  // namespace service
