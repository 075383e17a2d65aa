/*
 * Turns the language choice into a stored preference and back, and separately reports the language
 * the main bundle resolves to. chosen() and choose() work on the stored list, while showing() asks
 * only the bundle.
 */
#include "vornshared/words/app_language.h"

#include "vornshared/runtime/bundle.h"
#include "vornshared/words/localized.h"

namespace VornShared {

std::optional<AppLanguage> AppLanguage::fromRawValue(std::string_view raw) {
  for (Case each : allCases())
    if (AppLanguage(each).rawValue() == raw) return AppLanguage(each);
  return std::nullopt;
}

std::string_view AppLanguage::rawValue() const {
  switch (value_) {
    case french:
      return "fr";
    case english:
      return "en";
    case system:
      break;
  }
  return "system";
}

std::string AppLanguage::name() const {
  switch (value_) {
    case french:
      return "Français";
    case english:
      return "English";
    case system:
      break;
  }
  return L("Same as the system");
}

std::string AppLanguage::showing() {
  return Bundle::main()->preferredLocalizations().front().starts_with("fr") ? "fr" : "en";
}

// Every missing or ill-formed step falls back to system. Only the first entry decides, by its
// prefix: ["fr-CA", "en"] gives french, ["de", "fr"] gives system.
AppLanguage AppLanguage::chosen(const UserDefaults& defaults, const std::optional<std::string>& domain) {
  if (!domain) return system;
  auto keys = defaults.persistentDomain(*domain);
  if (!keys) return system;
  auto it = keys->find("AppleLanguages");
  if (it == keys->end() || !it->second.is_array() || it->second.empty()) return system;
  // One entry that isn't a string voids the whole list, so get_ref below can't throw over a wrong
  // type.
  for (const auto& each : it->second)
    if (!each.is_string()) return system;
  const auto& first = it->second.front().get_ref<const std::string&>();
  if (first.starts_with("fr")) return french;
  if (first.starts_with("en")) return english;
  return system;
}

std::expected<void, std::string> AppLanguage::choose(AppLanguage language, UserDefaults& defaults) {
  // System is stored as the absence of the key, which chosen() reads back as system.
  if (language == system) return defaults.removeObject("AppleLanguages");
  return defaults.set("AppleLanguages", nlohmann::json::array({std::string(language.rawValue())}));
}

}  // namespace VornShared
