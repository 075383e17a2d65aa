/*
 * Wraps nlohmann's dump(), with the value's type deciding the key order.
 */
#include "base/json/write.h"

namespace json {

std::string wire(const nlohmann::json& value) {
  // An indent of -1 means one line; the false leaves non-ASCII text unescaped.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string pretty(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace json
