/*
 * Parses the AI service's reply and yields an explanation when both languages pass, so one
 * language is never stored alone. Each text is put on one line and cut before the reassurance
 * filter sees it, so the filter judges exactly what would be shown.
 */
#include <optional>
#include <string>

#include "explain_model/explain_model.h"
#include "explain/reassures.h"
#include "base/json/read.h"
#include "text/text.h"

namespace explain::model {
namespace {

constexpr std::size_t kMostWhat = 160;
constexpr std::size_t kMostWhy = 220;

// Works byte by byte: an ASCII apostrophe can't be part of a longer UTF-8 character.
std::string typographic_apostrophes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\'')
      out += "\u2019";
    else
      out += c;
  }
  return out;
}

// One language's words, or none when the what is missing or either reassures.
std::optional<Words> words_of(std::string_view what_said, std::string_view why_said) {
  auto what = line(what_said, kMostWhat);
  if (!what || reassures(*what)) return std::nullopt;
  auto why = line(why_said, kMostWhy);
  if (why && reassures(*why)) return std::nullopt;
  return Words{std::move(*what), std::move(why)};
}

}  // namespace

// The limit counts the text before the ellipsis, so with `most` at 160 a longer text comes back
// with up to 161 characters.
std::optional<std::string> line(std::string_view said, std::size_t most) {
  auto joined = text::one_line(said);
  if (joined.empty()) return std::nullopt;
  if (text::chars(joined) <= most) return joined;
  return std::string(text::trim_end(text::first_chars(joined, most))) + "…";
}

std::optional<Explanation> read_answer(std::string_view reply) {
  auto said = json::parse(reply);
  if (!said || !said->is_object()) return std::nullopt;
  // These point into `said`, which must stay alive and unchanged until both languages are built.
  const std::string* parts[4] = {};
  const char* keys[4] = {"what_en", "why_en", "what_fr", "why_fr"};
  for (int i = 0; i < 4; ++i) {
    auto found = said->find(keys[i]);
    if (found == said->end() || !found->is_string()) return std::nullopt;
    parts[i] = found->get_ptr<const std::string*>();
  }
  auto en = words_of(*parts[0], *parts[1]);
  auto fr = words_of(typographic_apostrophes(*parts[2]), typographic_apostrophes(*parts[3]));
  if (!en || !fr) return std::nullopt;
  return Explanation{std::move(*en), std::move(*fr), Source::model};
}

}  // namespace explain::model
