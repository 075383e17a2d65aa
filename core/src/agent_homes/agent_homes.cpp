/*
 * Looks both folders up anew at each call and keeps no state; whether a folder exists on disk is
 * not checked, so callers must cope with a missing one.
 */
#include "agent_homes/agent_homes.h"

namespace agent_homes {

std::optional<std::filesystem::path> home(const ::env::Env& env) {
  if (auto value = env.get("HOME")) return std::filesystem::path(*value);
  if (auto value = env.get("USERPROFILE")) return std::filesystem::path(*value);
  return std::nullopt;
}

std::optional<std::filesystem::path> grok(const ::env::Env& env) {
  if (auto set = env.value("GROK_HOME")) return std::filesystem::path(*set);
  if (auto base = home(env)) return *base / ".grok";
  return std::nullopt;
}

}  // namespace agent_homes
