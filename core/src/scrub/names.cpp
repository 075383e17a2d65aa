// The word tests of redaction: secret names, values kept readable, and the
// quotes and brackets around a value.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "scrub/internal/chars.h"
#include "scrub/scrub.h"

namespace scrub {
namespace {

// Last words that name something about a secret rather than the secret.
constexpr std::array<std::string_view, 31> kPointers = {
    "file",    "path",   "dir",   "stdin",  "env",   "cmd",     "command", "helper", "url",    "id",      "ids",
    "name",    "type",   "count", "limit",  "size",  "ttl",     "timeout", "mode",   "format", "version", "expiry",
    "expires", "length", "len",   "prompt", "store", "manager", "policy",  "hint",   "field"};

constexpr std::array<std::string_view, 21> kSecretWords = {
    "pat",        "pass",       "auth",        "token",       "secret",       "passwd",       "apikey",
    "cookie",     "secrets",    "password",    "secretkey",   "accesskey",    "authtoken",    "passphrase",
    "privatekey", "credential", "accesstoken", "credentials", "refreshtoken", "clientsecret", "authorization"};

constexpr std::array<std::string_view, 7> kPlainWords = {"no", "yes", "nil", "true", "null", "none", "false"};

// The name's words, small: split at other characters and at case changes
// ("myAPIKey" → my, api, key).
std::vector<std::string> words_of(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  auto cut = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!is_alnum(c)) {
      cut();
      continue;
    }
    if (i > 0 && is_upper(c)) {
      const char before = name[i - 1];
      const bool after_small = is_lower(before) || is_digit(before);
      const bool ends_capitals = is_upper(before) && i + 1 < name.size() && is_lower(name[i + 1]);
      if (after_small || ends_capitals) cut();
    }
    word += ascii_lower(c);
  }
  cut();
  return words;
}

template <std::size_t N>
bool among(std::string_view word, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

bool secret_name(std::string_view name) {
  const std::vector<std::string> words = words_of(name);
  if (words.empty() || among(words.back(), kPointers)) return false;
  if (words.back() == "key") return true;
  return std::any_of(words.begin(), words.end(), [](const std::string& w) { return among(w, kSecretWords); });
}

bool keeps(std::string_view value) {
  if (value.empty() || value.starts_with('$') || value.starts_with('/') || value.starts_with('~') ||
      value.starts_with("./")) {
    return true;
  }
  if (value.find('(') != std::string_view::npos || value.find("[redacted") != std::string_view::npos) return true;
  if (std::any_of(kPlainWords.begin(), kPlainWords.end(), [&](std::string_view w) { return iequals(value, w); })) {
    return true;
  }
  return value.size() <= 15 && std::all_of(value.begin(), value.end(), is_digit);
}

Wrapped wrap(std::string_view token) {
  constexpr std::string_view kOpening = "\"'`([{<";
  constexpr std::string_view kClosing = "\"'`)]}>,;.";
  std::size_t from = std::min(token.find_first_not_of(kOpening), token.size());
  std::string_view rest = token.substr(from);
  std::size_t last = rest.find_last_not_of(kClosing);
  std::size_t to = last == std::string_view::npos ? 0 : last + 1;
  return {token.substr(0, from), rest.substr(0, to), rest.substr(to)};
}

}  // namespace scrub
