// The word tests of redaction: secret names, values kept readable, and the
// quotes and brackets around a value.
#include <algorithm>
#include <array>
#include <string>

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

// Calls `each` with the name's words in small letters, split at other
// characters and at case changes ("myAPIKey" → my, api, key). Words longer
// than any listed word are passed as "*".
template <class Each>
void each_word(std::string_view name, Each each) {
  constexpr std::size_t kLongest = 13;  // "authorization", "clientsecret"
  char word[kLongest];
  std::size_t size = 0;
  bool any = false;
  auto cut = [&] {
    if (any) each(size > kLongest ? std::string_view("*") : std::string_view(word, size));
    size = 0;
    any = false;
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
    if (size < kLongest) word[size] = ascii_lower(c);
    ++size;
    any = true;
  }
  cut();
}

template <std::size_t N>
bool among(std::string_view word, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

bool secret_name(std::string_view name) {
  bool secret_word = false;
  std::string last;
  each_word(name, [&](std::string_view word) {
    secret_word = secret_word || among(word, kSecretWords);
    last = word;
  });
  if (last.empty() || among(last, kPointers)) return false;
  return last == "key" || secret_word;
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
