/*
 * Folds a folder's path into a base name, then offers that name and its numbered forms to the
 * caller's predicate until one is free.
 */
#include "launching_names/launching_names.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "text/text.h"

namespace launching::names {

std::string sanitize_name(std::string_view text) {
  std::string name;
  for (std::string_view rest = text; !rest.empty();) {
    auto c = text::first(rest);
    rest.remove_prefix(c->size);
    char32_t ch = c->value;
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_')
      name += static_cast<char>(ch);
    else if (!name.ends_with('-'))
      name += '-';
  }
  const auto letter = std::ranges::find_if(name, [](char ch) { return ch >= 'a' && ch <= 'z'; });
  // Without any letter `letter` is the end and the name comes out empty; "2024_Notes" becomes
  // "notes".
  name.erase(name.begin(), letter);
  // The cut can land just after a "-", so trailing ones are dropped only afterwards.
  if (name.size() > 32) name.resize(32);
  while (name.ends_with('-')) name.pop_back();
  return name;
}

std::string name_base(std::string_view folder) {
  while (folder.ends_with('/')) folder.remove_suffix(1);
  // Without a "/" rfind gives npos, and npos + 1 wraps to 0, which takes the whole text.
  std::string base = sanitize_name(folder.substr(folder.rfind('/') + 1));
  return base.empty() ? "agent" : base;
}

std::string free_name(const std::string& base, const std::function<bool(const std::string&)>& taken) {
  if (!taken(base)) return base;
  for (std::uint64_t n = 2;; ++n) {
    const std::string suffix = fmt::format("-{}", n);
    std::string_view cut = base;
    // A 32-byte base keeps 30 bytes before "-2" and 29 before "-10".
    if (cut.size() > 32 - suffix.size()) cut = text::first_chars(cut, 32 - suffix.size());
    while (cut.size() > 32 - suffix.size()) cut = text::first_chars(cut, text::chars(cut) - 1);
    std::string name = std::string(cut) + suffix;
    if (!taken(name)) return name;
  }
}

}  // namespace launching::names
