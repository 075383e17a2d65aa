// The id of a request line too long to hold, read from the edges kept of
// it. Clients put the id first ({"jsonrpc":"2.0","id":7,...}) or last
// ({...,"jsonrpc":"2.0","id":7}); the edges are read as far as they hold
// whole members and no further.
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/json/read.h"
#include "mcp/mcp.h"

namespace mcp {
namespace {

using Json = nlohmann::json;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A character of a number, true, false or null.
bool scalar_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.' || c == '+' || c == '-' || c == 'E';
}

// An id as JSON-RPC has them: a number, a string or null.
std::optional<Json> id_value(std::string_view text) {
  auto value = json::parse(text, json::Duplicates::last_wins);
  if (!value || !(value->is_number() || value->is_string() || value->is_null())) return std::nullopt;
  return *value;
}

bool is_key_id(std::string_view text) {
  auto key = json::parse(text, json::Duplicates::last_wins);
  return key && key->is_string() && *key == "id";
}

// Reads the head forward, member by member of the outer object.
class Head {
 public:
  explicit Head(std::string_view text) : s_(text) {}

  std::optional<Json> id() {
    if (!eat('{')) return std::nullopt;
    std::optional<Json> found;
    for (;;) {
      skip_blank();
      if (at_ != '"') return found;
      const std::size_t key = i_;
      const auto key_stop = string_end(i_);
      if (!key_stop) return found;
      i_ = *key_stop;
      if (!eat(':')) return found;
      skip_blank();
      const std::size_t value = i_;
      const auto value_stop = value_end();
      if (!value_stop) return found;
      if (is_key_id(s_.substr(key, *key_stop - key))) found = id_value(s_.substr(value, *value_stop - value));
      i_ = *value_stop;
      if (!eat(',')) return found;
    }
  }

 private:
  void skip_blank() {
    while (i_ < s_.size() && blank(s_[i_])) ++i_;
    at_ = i_ < s_.size() ? s_[i_] : '\0';
  }

  bool eat(char c) {
    skip_blank();
    if (at_ != c) return false;
    ++i_;
    return true;
  }

  // Just past the string that opens at `from`.
  std::optional<std::size_t> string_end(std::size_t from) const {
    for (std::size_t j = from + 1; j < s_.size(); ++j) {
      if (s_[j] == '\\')
        ++j;
      else if (s_[j] == '"')
        return j + 1;
    }
    return std::nullopt;
  }

  // Just past the value at the cursor, when the head holds all of it.
  std::optional<std::size_t> value_end() const {
    if (i_ >= s_.size()) return std::nullopt;
    const char c = s_[i_];
    if (c == '"') return string_end(i_);
    if (c == '{' || c == '[') {
      std::size_t depth = 0;
      for (std::size_t j = i_; j < s_.size(); ++j) {
        if (s_[j] == '"') {
          const auto end = string_end(j);
          if (!end) return std::nullopt;
          j = *end - 1;
        } else if (s_[j] == '{' || s_[j] == '[') {
          ++depth;
        } else if ((s_[j] == '}' || s_[j] == ']') && --depth == 0) {
          return j + 1;
        }
      }
      return std::nullopt;
    }
    std::size_t j = i_;
    while (j < s_.size() && scalar_char(s_[j])) ++j;
    // A number at the very end may go on past the head.
    if (j == i_ || j == s_.size()) return std::nullopt;
    return j;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  char at_ = '\0';
};

// Where the string whose closing quote is at `close` opens: the nearest
// quote before it that no backslash escapes. None when that quote, or the
// run of backslashes before it, starts at the tail's cut edge: what stood
// before is unknown.
std::optional<std::size_t> string_start(std::string_view s, std::size_t close) {
  for (std::size_t j = close; j-- > 0;) {
    if (s[j] != '"') continue;
    std::size_t slashes = 0;
    while (slashes < j && s[j - 1 - slashes] == '\\') ++slashes;
    if (slashes == j) return std::nullopt;
    if (slashes % 2 == 0) return j;
  }
  return std::nullopt;
}

// Reads the tail backward: `"id":V}` as the outer object's last member.
std::optional<Json> tail_id(std::string_view s) {
  std::size_t end = s.size();
  auto skip_blank = [&] {
    while (end > 0 && blank(s[end - 1])) --end;
  };
  auto eat = [&](char c) {
    skip_blank();
    if (end == 0 || s[end - 1] != c) return false;
    --end;
    return true;
  };
  if (!eat('}')) return std::nullopt;
  skip_blank();
  if (end == 0) return std::nullopt;
  const std::size_t value_end = end;
  std::size_t value = end;
  if (s[end - 1] == '"') {
    const auto open = string_start(s, end - 1);
    if (!open) return std::nullopt;
    value = *open;
  } else {
    while (value > 0 && scalar_char(s[value - 1])) --value;
    // A number at the very start may have begun before the tail.
    if (value == end || value == 0) return std::nullopt;
  }
  end = value;
  if (!eat(':')) return std::nullopt;
  skip_blank();
  if (end == 0 || s[end - 1] != '"') return std::nullopt;
  const std::size_t key_end = end;
  const auto key = string_start(s, end - 1);
  if (!key || !is_key_id(s.substr(*key, key_end - *key))) return std::nullopt;
  end = *key;
  if (!eat(',') && !eat('{')) return std::nullopt;
  return id_value(s.substr(value, value_end - value));
}

}  // namespace

Json id_of(const Cut& cut) {
  if (auto id = tail_id(cut.tail)) return *id;
  if (auto id = Head(cut.head).id()) return *id;
  return nullptr;
}

}  // namespace mcp
