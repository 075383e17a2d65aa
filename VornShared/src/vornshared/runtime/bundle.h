// The app's bundle: its information list and its string tables per
// language, stood in for by files in one folder (by default the folder of the
// running executable):
//
//   <folder>/Info.json               the information list, a JSON object
//                                    ("CFBundleIdentifier", "VornProfile", ...)
//   <folder>/<lang>.lproj/<T>.json   string table T for language lang, a JSON
//                                    object of English text → translation
//
// "Localizable" is the default table. A table whose file is missing or holds
// anything but strings is absent.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

class Bundle {
 public:
  using Table = std::map<std::string, std::string, std::less<>>;

  // `preferredLanguages`: the person's languages, first choice first.
  Bundle(std::string folder, std::vector<std::string> preferredLanguages);

  // The app's own bundle: the executable's folder, with the languages of
  // the standard preferences as they were when it was first asked for.
  static std::shared_ptr<const Bundle> main();

  const std::string& folder() const { return folder_; }
  // The person's languages as the bundle was given them, first choice first.
  const std::vector<std::string>& preferred() const { return preferred_; }
  std::optional<nlohmann::json> info(std::string_view key) const;
  std::optional<std::string> bundleIdentifier() const;

  // The languages the bundle has tables for (its .lproj folders), sorted.
  std::vector<std::string> localizations() const;
  // The bundle's languages in the person's order: each preferred language
  // gives the localisation of that exact name or of its language code
  // ("fr-CH" → "fr"); never empty, "en" when nothing matches. Worked out
  // once, on first use.
  std::vector<std::string> preferredLocalizations() const;

  const Table* table(std::string_view name, std::string_view localization) const;

  // `key` looked up in the table for the first preferred localisation;
  // the key itself when there is no entry.
  std::string localizedString(std::string_view key, std::string_view table = "Localizable") const;

 protected:
  // The main bundle once made; tests put one of their own here.
  static std::mutex mainMutex_;
  static std::shared_ptr<const Bundle> main_;

 private:
  std::vector<std::string> matchLocalizations() const;

  std::string folder_;
  std::vector<std::string> preferred_;
  mutable std::mutex mutex_;
  mutable std::optional<std::vector<std::string>> localized_;
  mutable std::map<std::string, std::optional<Table>, std::less<>> tables_;
};

}  // namespace VornShared
