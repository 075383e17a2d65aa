/*
 * Builds a lookup from English texts to their translations and answers `say` from it. Keys without
 * "%@" go into a map; the others become patterns, sorted so that the one with the most fixed text
 * is tried first. A text is cut into characters, looked up whole and only then tried against the
 * patterns, where the first match wins. Sentences among its captured pieces go through the same
 * lookup one level deeper. A text that nothing matches comes back exactly as given, not in its NFC
 * form.
 */
#include "vornshared/words/words.h"

#include "vornshared/words/app_language.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/unicode_text.h"

#include <algorithm>

namespace VornShared {
namespace {

using Chars = std::vector<std::string>;

// A sentence captured inside a sentence is translated again, this deep at most.
constexpr int kDeepest = 8;

std::string joined(const Chars& chars, std::size_t from = 0, std::size_t to = std::string::npos) {
  std::string out;
  to = std::min(to, chars.size());
  for (std::size_t i = from; i < to; ++i) out += chars[i];
  return out;
}

std::string joinedParts(const WordTable::Pattern& pattern) {
  std::string out;
  for (const auto& part : pattern.parts) out += joined(part);
  return out;
}

// The length check comes first, so that std::equal can't read past the end of `text`.
bool sameAt(const Chars& text, std::size_t at, const Chars& part) {
  return at + part.size() <= text.size() && std::equal(part.begin(), part.end(), text.begin() + at);
}

// A key with n placeholders gives n + 1 parts, empty ones kept: "%@ stopped" becomes "" and "
// stopped". `match` relies on this when it takes the front and back parts as fixed ends.
std::vector<std::string> splitAtPlaceholders(std::string_view key) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (true) {
    auto found = key.find("%@", at);
    if (found == std::string_view::npos) break;
    parts.emplace_back(key.substr(at, found - at));
    at = found + 2;
  }
  parts.emplace_back(key.substr(at));
  return parts;
}

// The pieces that `text` holds where `pattern` has "%@", or none.
std::optional<std::vector<std::string>> match(const Chars& text, const WordTable::Pattern& pattern) {
  const Chars& first = pattern.parts.front();
  const Chars& last = pattern.parts.back();
  // `literal` counts all the parts, so past this check the subtractions below can't wrap and the
  // first and last parts can't overlap in `text`.
  if (text.size() < pattern.literal) return std::nullopt;
  if (!sameAt(text, 0, first) || !sameAt(text, text.size() - last.size(), last)) return std::nullopt;

  std::size_t at = first.size();
  std::size_t end = text.size() - last.size();
  std::vector<std::string> pieces;
  // Each inner part is taken at its earliest place: "%@ in %@." on "a in b in c." captures "a" and
  // "b in c".
  for (std::size_t p = 1; p + 1 < pattern.parts.size(); ++p) {
    const Chars& inner = pattern.parts[p];
    std::size_t found = at;
    while (found + inner.size() <= end && !(inner.size() > 0 && sameAt(text, found, inner))) ++found;
    // Two placeholders side by side leave an empty part, which can't tell where one piece ends, so
    // such a pattern matches nothing.
    if (inner.empty() || found + inner.size() > end) return std::nullopt;
    pieces.push_back(joined(text, at, found));
    at = found + inner.size();
  }
  pieces.push_back(joined(text, at, end));
  if (std::any_of(pieces.begin(), pieces.end(), [](const std::string& p) { return p.empty(); })) return std::nullopt;
  return pieces;
}

}  // namespace

WordTable::WordTable(const std::map<std::string, std::string, std::less<>>& entries) {
  for (const auto& [key, value] : entries) {
    if (key.find("%@") == std::string::npos) {
      // Keyed by the same normalised form that `say` looks up. Of two canonically equivalent keys,
      // the first one in the map's order stays.
      exact_.emplace(joined(characters(key)), value);
      continue;
    }
    Pattern pattern;
    for (const auto& part : splitAtPlaceholders(key)) {
      pattern.parts.push_back(characters(part));
      pattern.literal += pattern.parts.back().size();
    }
    pattern.shape = value;
    if (pattern.literal > 0) patterns_.push_back(std::move(pattern));
  }
  std::stable_sort(patterns_.begin(), patterns_.end(), [](const Pattern& a, const Pattern& b) {
    if (a.literal != b.literal) return a.literal > b.literal;
    return joinedParts(a) > joinedParts(b);
  });
}

WordTable WordTable::loaded(const Bundle& bundle, std::string_view showing) {
  if (showing == "en") return {};
  const Bundle::Table* entries = bundle.table("Core", showing);
  return entries != nullptr ? WordTable(*entries) : WordTable();
}

std::string WordTable::say(std::string_view text) const { return say(text, 0); }

std::string WordTable::say(std::string_view text, int depth) const {
  if (exact_.empty() && patterns_.empty()) return std::string(text);
  Chars chars = characters(text);
  auto exact = exact_.find(joined(chars));
  if (exact != exact_.end()) return exact->second;

  for (const auto& pattern : patterns_) {
    auto pieces = match(chars, pattern);
    if (!pieces) continue;
    for (auto& piece : *pieces)
      if (depth < kDeepest && (piece.ends_with(".") || piece.ends_with("…"))) piece = say(piece, depth + 1);
    std::vector<FormatArg> args(pieces->begin(), pieces->end());
    return formatted(pattern.shape, args);
  }
  return std::string(text);
}

namespace CoreWords {

const WordTable& shared() {
  static const WordTable table = WordTable::loaded(*Bundle::main(), AppLanguage::showing());
  return table;
}

std::string say(std::string_view text) { return shared().say(text); }

}  // namespace CoreWords
}  // namespace VornShared
