/*
 * Shortens and describes commands, working on grapheme clusters so that a cut never lands inside a
 * character. lines(), more(), first() and preview() all start from the split made by
 * lineCharacters(), so they agree on what a line is. The notes and the reason line are then built
 * from those results through L().
 */
#include "vornshared/words/command_text.h"

#include "vornshared/words/localized.h"
#include "vornshared/words/unicode_text.h"

#include <algorithm>

namespace VornShared::CommandText {
namespace {

using Characters = std::vector<std::string>;

// A character is a line break when its first code point is one:
// U+000A to U+000D, U+0085, U+2028 or U+2029.
bool isBreak(const std::string& character) {
  if (character.empty()) return false;
  auto c = static_cast<unsigned char>(character[0]);
  // A CR LF pair arrives as one cluster beginning with U+000D, so it matches here and makes a
  // single break.
  if (c >= 0x0A && c <= 0x0D) return true;
  return character.starts_with("\xC2\x85") || character.starts_with("\xE2\x80\xA8") ||
         character.starts_with("\xE2\x80\xA9");
}

std::string concatenated(Characters::const_iterator from, Characters::const_iterator to) {
  std::string out;
  for (; from != to; ++from) out += *from;
  return out;
}

// Each line as its characters.
std::vector<Characters> lineCharacters(std::string_view command) {
  Characters all = graphemes(command);
  while (!all.empty() && isBreak(all.back())) all.pop_back();
  // Starting with one empty line lets first() call front() and more() subtract 1 even for an empty
  // command. Blank lines inside are kept: "a\n\nb" gives three lines.
  std::vector<Characters> out(1);
  for (auto& character : all) {
    if (isBreak(character))
      out.emplace_back();
    else
      out.back().push_back(std::move(character));
  }
  return out;
}

// The first `keep` characters and "…".
std::string shortenedTo(const Characters& line, std::int64_t keep) {
  // Callers pass a limit minus 1, which can be negative; the result is then "…" alone.
  keep = std::clamp<std::int64_t>(keep, 0, static_cast<std::int64_t>(line.size()));
  return concatenated(line.begin(), line.begin() + keep) + "…";
}

}  // namespace

std::vector<std::string> lines(std::string_view command) {
  std::vector<std::string> out;
  for (const auto& line : lineCharacters(command)) out.push_back(concatenated(line.begin(), line.end()));
  return out;
}

std::int64_t more(std::string_view command) { return static_cast<std::int64_t>(lineCharacters(command).size()) - 1; }

std::string first(std::string_view command, std::int64_t most) {
  auto line = lineCharacters(command).front();
  if (static_cast<std::int64_t>(line.size()) <= most) return concatenated(line.begin(), line.end());
  return shortenedTo(line, most - 1);
}

Preview preview(std::string_view command, std::int64_t lines, std::int64_t characters) {
  auto all = lineCharacters(command);
  auto taken = static_cast<std::size_t>(std::clamp<std::int64_t>(lines, 0, static_cast<std::int64_t>(all.size())));
  Preview out;
  std::vector<std::string> shown;
  std::int64_t budget = characters;
  for (std::size_t i = 0; i < taken; ++i) {
    auto length = static_cast<std::int64_t>(all[i].size());
    if (budget >= length) {
      shown.push_back(concatenated(all[i].begin(), all[i].end()));
      // The extra 1 pays for the line break. With a budget of 8, "hello\nworld" spends 6 on its
      // first line, and the 2 left cut the second to "w…".
      budget -= length + 1;
      continue;
    }
    shown.push_back(shortenedTo(all[i], budget - 1));
    out.cut = true;
    break;
  }
  out.text = joined(shown, "\n");
  // A cut line counts as shown, so `cut` can be set with no hidden lines.
  out.hiddenLines = static_cast<std::int64_t>(all.size() - shown.size());
  return out;
}

std::string moreWords(std::int64_t n) { return n == 1 ? L("+1 more line") : L("+%lld more lines", {n}); }

std::optional<std::string> shortenedWords(const Preview& preview) {
  if (preview.hiddenLines > 0) return moreWords(preview.hiddenLines);
  if (preview.cut) return L("The command is longer than shown");
  return std::nullopt;
}

std::string answerReason(std::string_view agent, std::string_view command) {
  // FormatArg only views its text; the temporary from first() lives until this statement ends, by
  // which time L() has built its own string.
  std::string out = L("Answer %@: %@", {agent, first(command, 60)});
  if (auto further = more(command); further >= 1) out += " (" + moreWords(further) + ")";
  return out;
}

}  // namespace VornShared::CommandText
