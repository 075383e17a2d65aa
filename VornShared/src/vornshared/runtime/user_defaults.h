// The app's preferences (the system's user defaults), stood in for by one
// JSON object per domain in a folder: <folder>/<domain>.json, keys to JSON
// values, pretty-printed and replaced atomically on every change. The folder
// is $XDG_CONFIG_HOME/vorn-defaults (default ~/.config/vorn-defaults). The
// domain "NSGlobalDomain" holds what applies to every app, such as the
// person's preferred languages under "AppleLanguages". A domain read is
// kept while its file stays the same, so reading a key costs a look at the
// file's version.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/env/env.h"

namespace VornShared {

class UserDefaults {
 public:
  static constexpr std::string_view globalDomain = "NSGlobalDomain";

  UserDefaults(std::string folder, std::string domain);

  static std::string standardFolder(const env::Env& env = env::process());
  // The store of this app: the main bundle's identifier as its domain.
  static UserDefaults standard();

  const std::string& domain() const { return domain_; }

  std::optional<nlohmann::json> object(std::string_view key) const;
  std::expected<void, std::string> set(std::string_view key, nlohmann::json value);
  // Several keys in one write: all of them are stored, or none.
  std::expected<void, std::string> set(const nlohmann::json::object_t& values);
  std::expected<void, std::string> removeObject(std::string_view key);

  // The stored keys of the domain `name` alone; none when it has no file or
  // the file is not a JSON object.
  std::optional<nlohmann::json::object_t> persistentDomain(std::string_view name) const;

 private:
  // Reads the domain, lets `edit` change its keys and writes them back when
  // it says it changed something.
  std::expected<void, std::string> change(const std::function<bool(nlohmann::json::object_t&)>& edit);

  std::string folder_;
  std::string domain_;
};

// The person's languages in order of preference: "AppleLanguages" of this
// store's domain when it is a non-empty list of strings, else that of the
// global domain, else none.
std::vector<std::string> preferredLanguages(const UserDefaults& defaults);

}  // namespace VornShared
