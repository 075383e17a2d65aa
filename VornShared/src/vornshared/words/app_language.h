// The language the person chose for the app, and the one the app shows.
// The choice is stored as "AppleLanguages" in the app's preferences and
// takes effect when the app next starts.
#pragma once

#include "vornshared/runtime/user_defaults.h"

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace VornShared {

// A Swift enumeration with members of its own: the cases are a nested enum
// that converts to and from the type, so `AppLanguage::french` and
// `switch (language)` read as usual.
class AppLanguage {
 public:
  enum Case { system, french, english };

  constexpr AppLanguage(Case value) : value_(value) {}
  constexpr operator Case() const { return value_; }

  // "system", "fr" or "en"; only these make a language.
  static std::optional<AppLanguage> fromRawValue(std::string_view raw);
  static constexpr std::array<Case, 3> allCases() { return {system, french, english}; }

  std::string_view rawValue() const;
  std::string_view id() const { return rawValue(); }
  // "Same as the system" in the person's language; "Français" and "English" as they are.
  std::string name() const;

  // "fr" when the main bundle's first preferred localisation begins with
  // "fr", else "en".
  static std::string showing();
  // What the person chose, read from the domain `domain` alone (global
  // preferences are not consulted); system when there is no domain.
  static AppLanguage chosen(const UserDefaults& defaults, const std::optional<std::string>& domain);
  static std::expected<void, std::string> choose(AppLanguage language, UserDefaults& defaults);

 private:
  Case value_;
};

}  // namespace VornShared
