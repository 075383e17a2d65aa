// The token pass: each token is read with what the one before it left
// pending ("--password" makes the next token a value, "Bearer" a credential).
#include <algorithm>
#include <array>
#include <cstdint>

#include "scrub/internal/chars.h"
#include "scrub/internal/passes.h"
#include "scrub/scrub.h"

namespace scrub {
namespace {

enum class Pending : std::uint8_t { none, value, credential, header, user, separator };

constexpr std::string_view kRedacted = "[redacted]";
// Also the start of "[redacted private key]", which spans three tokens.
constexpr std::string_view kPlaceholder = "[redacted";

bool is_quote(char c) { return c == '"' || c == '\''; }

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The next double or single quote at or after a position. Tokens only move
// forward, so each kind's answer is reused until passed: linear overall.
class Quotes {
 public:
  explicit Quotes(std::string_view text) : text_(text) {}

  std::size_t next(char quote, std::size_t from) {
    std::size_t& at = quote == '"' ? double_ : single_;
    if (at != kUnknown && (at == std::string_view::npos || at >= from)) return at;
    at = text_.find(quote, from);
    return at;
  }

 private:
  static constexpr std::size_t kUnknown = std::string_view::npos - 1;
  std::string_view text_;
  std::size_t double_ = kUnknown;
  std::size_t single_ = kUnknown;
};

std::size_t token_end(std::string_view text, std::size_t from) {
  while (from < text.size() && !space_at(text, from)) ++from;
  return from;
}

// The opening quote of a secret-named assignment that the token leaves
// open (PASSWORD="two words), or 0.
char open_assignment(std::string_view token) {
  for (std::size_t eq = token.find('='); eq != std::string_view::npos; eq = token.find('=', eq + 1)) {
    if (eq + 1 >= token.size() || !is_quote(token[eq + 1])) continue;
    if (!secret_name(name_before(token, eq))) continue;
    const char quote = token[eq + 1];
    if (token.find(quote, eq + 2) == std::string_view::npos) return quote;
  }
  return 0;
}

std::string redact_value(std::string_view token) {
  Wrapped w = wrap(token);
  if (keeps(w.core) || has(token, kPlaceholder)) return std::string(token);
  return std::string(w.prefix) + std::string(kRedacted) + std::string(w.suffix);
}

// "name:password" after a user option: the name stays.
std::string redact_password(std::string_view token) {
  Wrapped w = wrap(token);
  const std::size_t colon = w.core.find(':');
  if (colon == std::string_view::npos || keeps(w.core.substr(colon + 1)) || has(token, kPlaceholder)) {
    return std::string(token);
  }
  return std::string(w.prefix) + std::string(w.core.substr(0, colon + 1)) + std::string(kRedacted) +
         std::string(w.suffix);
}

bool looks_like_credential(std::string_view core) {
  if (core.size() <= 7 || keeps(core)) return false;
  bool upper = false, lower = false;
  for (char c : core) {
    if (is_digit(c) || std::string_view("+-./=_").find(c) != std::string_view::npos) return true;
    upper = upper || is_upper(c);
    lower = lower || is_lower(c);
  }
  return upper && lower;
}

// What a token leaves pending for the next one.
Pending next_state(std::string_view token) {
  // Quotes in front don't hide a header: -H 'Authorization: Bearer …'.
  std::string_view lead = token.substr(wrap(token).prefix.size());
  if (iequals(lead, "basic") || iequals(lead, "bearer")) return Pending::credential;
  if (iequals(lead, "authorization:") || iequals(lead, "proxy-authorization:")) return Pending::header;
  if (token.starts_with('-')) {
    std::string_view name = token.substr(std::min(token.find_first_not_of('-'), token.size()));
    if (has(name, "=")) return Pending::none;
    if (iequals(name, "user") || iequals(name, "u")) return Pending::user;
    return secret_name(name) ? Pending::value : Pending::none;
  }
  if (token.ends_with(':')) {
    std::string_view name = token.substr(0, token.size() - 1);
    bool quoted = false;
    while (!name.empty() && is_quote(name.front())) name.remove_prefix(1), quoted = true;
    while (!name.empty() && is_quote(name.back())) name.remove_suffix(1), quoted = true;
    if (!quoted && std::any_of(name.begin(), name.end(), is_upper)) return Pending::none;
    return secret_name(name) ? Pending::value : Pending::none;
  }
  if (std::all_of(token.begin(), token.end(), is_name_char)) {
    return secret_name(token) ? Pending::separator : Pending::none;
  }
  return Pending::none;
}

// A token read under what the previous one left pending.
std::string handled(std::string_view token, Pending& state) {
  const Pending was = state;
  state = Pending::none;
  switch (was) {
    case Pending::value:
      return redact_value(token);
    case Pending::credential:
      if (looks_like_credential(wrap(token).core)) return redact_value(token);
      break;
    case Pending::header: {
      std::string_view core = wrap(token).core;
      if (iequals(core, "basic") || iequals(core, "bearer") || iequals(core, "token")) {
        state = Pending::value;
        return std::string(token);
      }
      return redact_value(token);
    }
    case Pending::user:
      // The name part is read too: "-u ghp_…:" carries the token as the name.
      return read_token(redact_password(token));
    case Pending::separator:
      if (token == ":" || token == "=" || token == ":=") {
        state = Pending::value;
        return std::string(token);
      }
      break;
    case Pending::none:
      break;
  }
  state = next_state(token);
  return read_token(token);
}

}  // namespace

std::string tokens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Quotes quotes(text);
  Pending state = Pending::none;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    while (pos < text.size()) {
      const std::size_t space = space_at(text, pos);
      if (!space) break;
      pos += space;
    }
    out += text.substr(start, pos - start);
    if (pos >= text.size()) break;
    std::size_t end = token_end(text, pos);
    std::string_view token = text.substr(pos, end - pos);
    // A quoted value runs on over white space to its closing quote.
    const bool expects_value = state == Pending::value || state == Pending::credential || state == Pending::header;
    char quote = 0;
    if (expects_value) {
      if (is_quote(token.front()) && token.find(token.front(), 1) == std::string_view::npos) quote = token.front();
    } else {
      quote = open_assignment(token);
    }
    if (quote) {
      const std::size_t close = quotes.next(quote, end);
      if (close != std::string_view::npos) end = token_end(text, close + 1);
    }
    out += handled(text.substr(pos, end - pos), state);
    pos = end;
  }
  return out;
}

}  // namespace scrub
