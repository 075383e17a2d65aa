/*
 * Turns the VORN_PROFILE setting into a name suffix: valid decides which names are accepted, and
 * suffix treats a refused value just like an unset one.
 */
#include "common/profile.h"

#include <algorithm>

namespace profile {

std::optional<std::string> valid(std::string_view value) {
  if (value.empty() || value.size() > 16) return std::nullopt;
  bool ok =
      std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
  if (!ok) return std::nullopt;
  return std::string(value);
}

std::string suffix(const env::Env& env) {
  auto value = env.get("VORN_PROFILE");
  if (!value) return "";
  auto name = valid(*value);
  return name ? "-" + *name : "";
}

}  // namespace profile
