/*
 * Looks up the app's information values and translated strings in JSON files under one folder. A
 * string lookup first settles the language order by matching the preferred languages against the
 * .lproj folders, then loads the table for the first of them. The language order and the tables
 * are cached under the instance's mutex, while the information list is read again on each call.
 * Missing or malformed files lead to an absent value or to the untranslated key, not to an
 * exception from the parser.
 */
#include "vornshared/runtime/bundle.h"

#include "base/files/files.h"
#include "vornshared/runtime/user_defaults.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace VornShared {
namespace {

using Json = nlohmann::json;

std::optional<Json> readJson(const std::string& path) {
  // The bundle's lists and string tables.
  constexpr std::size_t kMostBundleFileBytes = 16 << 20;
  auto text = files::read(path, kMostBundleFileBytes, files::Links::follow);
  if (!text) return std::nullopt;
  // With false as the last argument a syntax error gives a discarded value instead of throwing,
  // hence the test that follows.
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::string executableFolder() {
  std::error_code failed;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string(".") : exe.parent_path().string();
}

// Without a separator find_first_of gives npos, and substr then returns the whole name: "fr-CH"
// and "fr" both give "fr".
std::string_view languageCode(std::string_view language) { return language.substr(0, language.find_first_of("-_")); }

}  // namespace

std::mutex Bundle::mainMutex_;
std::shared_ptr<const Bundle> Bundle::main_;

Bundle::Bundle(std::string folder, std::vector<std::string> preferredLanguages)
    : folder_(std::move(folder)), preferred_(std::move(preferredLanguages)) {}

std::shared_ptr<const Bundle> Bundle::main() {
  std::lock_guard lock(mainMutex_);
  if (!main_) {
    // The preferences are named after the bundle identifier, which has to be read from the bundle
    // first. This temporary one needs no languages for that.
    Bundle probe(executableFolder(), {});
    UserDefaults defaults(UserDefaults::standardFolder(), probe.bundleIdentifier().value_or("vorn"));
    main_ = std::make_shared<const Bundle>(probe.folder(), preferredLanguages(defaults));
  }
  return main_;
}

std::optional<Json> Bundle::info(std::string_view key) const {
  auto list = readJson(folder_ + "/Info.json");
  if (!list || !list->is_object()) return std::nullopt;
  auto it = list->find(key);
  if (it == list->end()) return std::nullopt;
  return *it;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
  auto id = info("CFBundleIdentifier");
  if (!id || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

std::vector<std::string> Bundle::localizations() const {
  std::vector<std::string> found;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, failed)) {
    auto name = entry.path().filename().string();
    // The suffix is 6 characters long, so a folder called just ".lproj" is skipped and "fr.lproj"
    // gives "fr".
    if (entry.is_directory() && name.size() > 6 && name.ends_with(".lproj"))
      found.push_back(name.substr(0, name.size() - 6));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> Bundle::preferredLocalizations() const {
  std::lock_guard lock(mutex_);
  if (!localized_) localized_ = matchLocalizations();
  return *localized_;
}

std::vector<std::string> Bundle::matchLocalizations() const {
  auto available = localizations();
  std::vector<std::string> chosen;
  auto add = [&](const std::string& name) {
    // Several preferences can lead to one localisation. With "en" and "fr" available, the
    // preferences "fr-CH", "fr", "de" give just "fr": by its code, then as a duplicate, then no
    // match.
    if (std::find(chosen.begin(), chosen.end(), name) == chosen.end()) chosen.push_back(name);
  };
  for (const auto& language : preferred_) {
    if (std::find(available.begin(), available.end(), language) != available.end()) {
      add(language);
      continue;
    }
    auto code = languageCode(language);
    auto it = std::find_if(available.begin(), available.end(), [&](const std::string& a) { return a == code; });
    if (it != available.end()) add(*it);
  }
  // Added even when there is no en.lproj folder; the table is then absent and lookups return their
  // key.
  if (chosen.empty()) chosen.push_back("en");
  return chosen;
}

const Bundle::Table* Bundle::table(std::string_view name, std::string_view localization) const {
  std::string key = fmt::format("{}.lproj/{}", localization, name);
  std::lock_guard lock(mutex_);
  auto it = tables_.find(key);
  if (it == tables_.end()) {
    // Stays empty when the file is unusable and is cached like that, so a failed load is not tried
    // again. A single value that is not a string rejects the whole table.
    std::optional<Table> loaded;
    auto parsed = readJson(fmt::format("{}/{}.json", folder_, key));
    if (parsed && parsed->is_object() &&
        std::all_of(parsed->begin(), parsed->end(), [](const Json& v) { return v.is_string(); })) {
      loaded.emplace();
      for (const auto& [k, v] : parsed->items()) loaded->emplace(k, v.get<std::string>());
    }
    it = tables_.emplace(key, std::move(loaded)).first;
  }
  // The pointer outlives the lock: map nodes do not move on insertion, and entries are neither
  // erased nor changed once stored.
  return it->second ? &*it->second : nullptr;
}

std::string Bundle::localizedString(std::string_view key, std::string_view tableName) const {
  // preferredLocalizations() releases the mutex before table() takes it, which matters because the
  // mutex is not recursive. A key missing from this table is not looked for in the next language.
  if (const Table* strings = table(tableName, preferredLocalizations().front())) {
    auto it = strings->find(key);
    if (it != strings->end()) return it->second;
  }
  return std::string(key);
}

}  // namespace VornShared
