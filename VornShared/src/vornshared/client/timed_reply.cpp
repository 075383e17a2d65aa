#include "vornshared/client/timed_reply.h"

#include <algorithm>
#include <charconv>

namespace VornShared {
namespace {

constexpr std::size_t kLongestNumber = 19;  // digits that always fit 64 bits

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isPunctuation(char c) {
  switch (c) {
    case '{':
    case '}':
    case '[':
    case ']':
    case ':':
    case ',':
      return true;
    default:
      return false;
  }
}

// The tokens of a line: punctuation, a string with its quotes, or a
// literal (a number, true, false, null); empty at the end.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  std::string_view next() {
    while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    const std::size_t start = at_;
    if (at_ == text_.size()) return {};
    const char first = text_[at_++];
    if (first == '"') {
      while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
      at_ = std::min(at_ + 1, text_.size());  // an unclosed string ends the line
    } else if (!isPunctuation(first)) {
      while (at_ < text_.size() && !isSpace(text_[at_]) && !isPunctuation(text_[at_]) && text_[at_] != '"') ++at_;
    }
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// An object or array the walk is in, and where in it.
struct Level {
  bool object = false;
  bool keyNext = false;  // the next string is a member's name
  std::string_view key;  // the member being read, with its quotes
  std::size_t index = 0;
  std::uint64_t onTheWay = 0;  // which keys of onTheWay() it has had
};

bool quotes(std::string_view token, std::string_view word) {
  return token.size() == word.size() + 2 && token.front() == '"' && token.back() == '"' &&
         token.substr(1, word.size()) == word;
}

std::optional<std::uint64_t> wholeNumber(std::string_view token) {
  if (token.empty() || token.size() > kLongestNumber || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  if (!std::ranges::all_of(token, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  std::from_chars(token.data(), token.data() + token.size(), value);
  return value;
}

bool atId(const std::vector<Level>& levels) {
  return levels.size() == 1 && levels[0].object && quotes(levels[0].key, "id");
}

// The key's place in `keys` when the walk is at a timed member of a record
// of the result's list.
std::optional<std::size_t> timedKey(const std::vector<Level>& levels, const TimedPlaces& places) {
  if (levels.size() != 4 || !levels[0].object || !quotes(levels[0].key, "result") || !levels[1].object ||
      !quotes(levels[1].key, places.list) || levels[2].object || !levels[3].object)
    return std::nullopt;
  for (std::size_t k = 0; k < places.keys.size(); ++k)
    if (quotes(levels[3].key, places.keys[k])) return k;
  return std::nullopt;
}

// The key's place among those on the way to a timed number, when it is
// one: "result" in the reply, the list in the result, a timed key in a
// record. Given twice, a decoder reads the last, so the line is read whole
// each time; so it is when any key holds an escape, which may spell one of
// these (or "id") apart from the bytes compared.
std::optional<std::size_t> onTheWay(const std::vector<Level>& levels, const TimedPlaces& places) {
  const std::string_view key = levels.back().key;
  if (levels.size() == 1) return quotes(key, "result") ? std::optional<std::size_t>(0) : std::nullopt;
  if (levels.size() == 2 && quotes(levels[0].key, "result"))
    return quotes(key, places.list) ? std::optional<std::size_t>(0) : std::nullopt;
  return timedKey(levels, places);
}

}  // namespace

TimedReply::TimedReply(std::string line, const TimedPlaces& places) : line_(std::move(line)) {
  const auto offset = [&](std::string_view token) { return static_cast<std::size_t>(token.data() - line_.data()); };
  Tokens tokens(line_);
  std::vector<Level> levels;
  bool whole = false;  // a key on the way came twice in one object, or a key holds an escape
  for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next()) {
    Level* in = levels.empty() ? nullptr : &levels.back();
    if (token == "{" || token == "[") {
      levels.push_back({.object = token == "{", .keyNext = token == "{"});
    } else if (!in || token == ":") {
      continue;
    } else if (token == "}" || token == "]") {
      levels.pop_back();
    } else if (token == ",") {
      in->keyNext = in->object;
      ++in->index;
    } else if (in->object && in->keyNext) {
      in->key = token;
      in->keyNext = false;
      whole = whole || token.find('\\') != std::string_view::npos;
      if (const auto key = onTheWay(levels, places); key && *key < 64) {
        whole = whole || (in->onTheWay >> *key & 1);
        in->onTheWay |= std::uint64_t{1} << *key;
      }
    } else if (atId(levels) && token.front() == '"') {
      places_.push_back({.at = offset(token), .size = token.size()});
    } else if (const auto key = timedKey(levels, places); key && wholeNumber(token)) {
      places_.push_back({.at = offset(token), .size = token.size(), .number = TimedNumber{levels[2].index, *key}});
    }
  }
  if (whole) places_.clear();
}

std::optional<std::vector<TimedNumber>> TimedReply::numbersIn(std::string_view now, std::string_view id) const {
  std::vector<TimedNumber> numbers;
  bool ours = false;            // the line's id was seen and is the request's
  std::size_t was = 0, is = 0;  // where the two lines are, the same up to there
  const auto same = [&](std::size_t size) {
    if (now.substr(is, size) != std::string_view(line_).substr(was, size)) return false;
    is += size;
    return true;
  };
  for (const Place& place : places_) {
    if (!same(place.at - was)) return std::nullopt;
    was = place.at + place.size;
    if (!place.number) {
      if (!quotes(now.substr(is, id.size() + 2), id)) return std::nullopt;
      is += id.size() + 2;
      ours = true;
      continue;
    }
    std::size_t end = is;
    while (end < now.size() && now[end] >= '0' && now[end] <= '9') ++end;
    const std::string_view token = now.substr(is, end - is);
    const auto value = wholeNumber(token);
    if (!value) return std::nullopt;
    if (token != std::string_view(line_).substr(place.at, place.size))
      numbers.push_back({.record = place.number->record, .key = place.number->key, .value = *value});
    is += token.size();
  }
  if (!ours || !same(line_.size() - was) || is != now.size()) return std::nullopt;
  return numbers;
}

}  // namespace VornShared
