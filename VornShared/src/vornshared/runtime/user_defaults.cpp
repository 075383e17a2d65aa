#include "vornshared/runtime/user_defaults.h"

#include "base/files/files.h"
#include "common/atomic_file.h"
#include "vornshared/runtime/bundle.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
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

// What tells one version of a domain's file from the next: a write
// replaces the file (a new inode) or, by hand, moves its times.
struct Version {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;
  timespec changed;

  bool operator==(const Version& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified) &&
           same(changed, other.changed);
  }
};

// Whether the file's times are far enough behind the clock that any later
// change gets other times: the file system stamps them in coarse ticks, and
// a file written again within the same tick, as big as before (an inode
// freed and taken again), would look the same.
bool settled(const Version& version) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto at = [](const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  return at(now) - std::max(at(version.modified), at(version.changed)) > std::chrono::milliseconds(100);
}

// The domains as last read, each kept while its file stays that version:
// the app reads its preferences several times a second, and a read parses
// the whole file.
struct Read {
  Version version;
  std::shared_ptr<const Json::object_t> keys;
};
std::mutex reading;
std::map<std::string, Read, std::less<>> kept;
// A process reads a few domains; tests make many folders of their own.
constexpr std::size_t kMostKept = 16;

std::shared_ptr<const Json::object_t> readDomain(const std::string& folder, std::string_view name) {
  if (!usableName(name)) return nullptr;
  const std::string path = fmt::format("{}/{}.json", folder, name);
  struct stat found {};
  if (stat(path.c_str(), &found) != 0) return nullptr;
  const Version version{found.st_dev, found.st_ino, found.st_size, found.st_mtim, found.st_ctim};
  {
    std::lock_guard hold(reading);
    if (auto it = kept.find(path); it != kept.end() && it->second.version == version) return it->second.keys;
  }
  // A domain holds a few preferences.
  constexpr std::size_t kMostDomainBytes = 1 << 20;
  auto text = files::read(path, kMostDomainBytes, files::Links::follow);
  if (!text) return nullptr;
  Json parsed = Json::parse(*text, nullptr, false);
  if (!parsed.is_object()) return nullptr;
  auto keys = std::make_shared<const Json::object_t>(parsed.get<Json::object_t>());
  // Read after the look at its version: a file replaced in between has
  // another version next time, and is read anew then.
  if (!settled(version)) return keys;
  std::lock_guard hold(reading);
  if (kept.size() >= kMostKept) kept.clear();
  kept.insert_or_assign(path, Read{version, keys});
  return keys;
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
  const auto keys = readDomain(folder_, domain_);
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
  const auto read = readDomain(folder_, domain_);
  auto keys = read ? *read : Json::object_t{};
  if (!edit(keys)) return {};
  return writeDomain(folder_, domain_, keys);
}

std::optional<Json::object_t> UserDefaults::persistentDomain(std::string_view name) const {
  const auto keys = readDomain(folder_, name);
  if (!keys) return std::nullopt;
  return *keys;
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
