#include "vornshared/runtime/user_defaults.h"

#include "base/files/files.h"
#include "common/atomic_file.h"
#include "vornshared/runtime/bundle.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace VornShared {
namespace {

using Json = nlohmann::json;

// One writer at a time, so two changes of one domain never lose each other.
std::mutex writing;

bool usableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::optional<Json::object_t> readDomain(const std::string& folder, std::string_view name) {
  if (!usableName(name)) return std::nullopt;
  // A domain holds a few preferences.
  constexpr std::size_t kMostDomainBytes = 1 << 20;
  auto text = files::read(fmt::format("{}/{}.json", folder, name), kMostDomainBytes, files::Links::follow);
  if (!text) return std::nullopt;
  Json parsed = Json::parse(*text, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed.get<Json::object_t>();
}

std::expected<void, std::string> writeDomain(const std::string& folder, std::string_view name,
                                             const Json::object_t& keys) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("can't create {}: {}", folder, std::strerror(errno)));
  std::string path = fmt::format("{}/{}.json", folder, name);
  auto written = atomic_file::write(path, Json(keys).dump(2, ' ', false, Json::error_handler_t::replace) + "\n", 0600);
  if (!written) return std::unexpected(fmt::format("can't write {}: {}", path, written.error().message()));
  return {};
}

}  // namespace

UserDefaults::UserDefaults(std::string folder, std::string domain)
    : folder_(std::move(folder)), domain_(std::move(domain)) {}

std::string UserDefaults::standardFolder(const env::Env& env) {
  if (auto config = env.value("XDG_CONFIG_HOME")) return fmt::format("{}/vorn-defaults", *config);
  return fmt::format("{}/.config/vorn-defaults", env.get("HOME").value_or(""));
}

UserDefaults UserDefaults::standard() {
  return UserDefaults(standardFolder(), Bundle::main()->bundleIdentifier().value_or("vorn"));
}

std::optional<Json> UserDefaults::object(std::string_view key) const {
  auto keys = readDomain(folder_, domain_);
  if (!keys) return std::nullopt;
  auto it = keys->find(key);
  if (it == keys->end()) return std::nullopt;
  return it->second;
}

std::expected<void, std::string> UserDefaults::set(std::string_view key, Json value) {
  return change([&](Json::object_t& keys) {
    keys[std::string(key)] = std::move(value);
    return true;
  });
}

std::expected<void, std::string> UserDefaults::set(const Json::object_t& values) {
  return change([&](Json::object_t& keys) {
    for (const auto& [key, value] : values) keys[key] = value;
    return !values.empty();
  });
}

std::expected<void, std::string> UserDefaults::removeObject(std::string_view key) {
  return change([&](Json::object_t& keys) { return keys.erase(std::string(key)) > 0; });
}

std::expected<void, std::string> UserDefaults::change(const std::function<bool(Json::object_t&)>& edit) {
  if (!usableName(domain_)) return std::unexpected(fmt::format("\"{}\" can't name a preferences domain", domain_));
  std::lock_guard lock(writing);
  auto keys = readDomain(folder_, domain_).value_or(Json::object_t{});
  if (!edit(keys)) return {};
  return writeDomain(folder_, domain_, keys);
}

std::optional<Json::object_t> UserDefaults::persistentDomain(std::string_view name) const {
  return readDomain(folder_, name);
}

std::vector<std::string> preferredLanguages(const UserDefaults& defaults) {
  for (std::string_view domain : {std::string_view(defaults.domain()), UserDefaults::globalDomain}) {
    auto keys = defaults.persistentDomain(domain);
    if (!keys) continue;
    auto it = keys->find("AppleLanguages");
    if (it == keys->end() || !it->second.is_array() || it->second.empty()) continue;
    std::vector<std::string> languages;
    for (const auto& each : it->second) {
      if (!each.is_string()) {
        languages.clear();
        break;
      }
      languages.push_back(each.get<std::string>());
    }
    if (!languages.empty()) return languages;
  }
  return {};
}

}  // namespace VornShared
