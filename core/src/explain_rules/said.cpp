// The agent's own words as the why of a rule explanation: its last real
// sentence, quoted, unless it only reassures.
#include <fmt/format.h>

#include <vector>

#include "explain/reassures.h"
#include "explain_rules/explain_rules.h"
#include "text/text.h"

namespace explain::rules {
namespace {

// Measured in text::chars units, not bytes. The ellipsis that shortened adds comes on top, so a
// cut reason can reach 141.
constexpr std::size_t kLongest = 140;

// The last line that is not blank, a code fence or a table row.
std::optional<std::string_view> last_prose_line(std::string_view said) {
  std::vector<std::string_view> lines = text::lines(said);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string_view line = text::trim(*it);
    // The test looks at the trimmed line, but what is returned is the untrimmed view into said, so
    // said must outlive the result.
    if (!line.empty() && !line.starts_with("```") && !line.starts_with('|')) return *it;
  }
  return std::nullopt;
}

std::vector<std::string_view> sentences(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A mark ends a sentence only before a space or at the end of the line, so the dot inside
    // "main.cpp" doesn't split it. "Fixed main.cpp. Done!" gives "Fixed main.cpp." and " Done!",
    // the second with its leading space, which is why callers trim.
    if ((c == '.' || c == '!' || c == '?') && (i + 1 == line.size() || line[i + 1] == ' ')) {
      out.push_back(line.substr(from, i + 1 - from));
      from = i + 1;
    }
  }
  // Text after the last mark counts as a sentence too, so a line with no punctuation still yields
  // one.
  if (from < line.size()) out.push_back(line.substr(from));
  return out;
}

// Turns down questions and anything under three words: "All done." has two and fails, "Fixed the
// parser." has three and passes. Counting stops at the third word.
bool is_reason(std::string_view sentence) {
  sentence = text::trim(sentence);
  if (sentence.ends_with('?')) return false;
  std::size_t words = 0;
  for (std::string_view rest = sentence; !rest.empty() && words < 3;) {
    ++words;
    const std::size_t space = rest.find(' ');
    rest = space == std::string_view::npos ? std::string_view() : text::trim(rest.substr(space));
  }
  return words >= 3;
}

std::string shortened(std::string_view reason) {
  if (text::chars(reason) <= kLongest) return std::string(reason);
  std::string_view cut = text::first_chars(reason, kLongest);
  // The cut can fall inside a word, so it moves back to the last space. A single unbroken run of
  // characters has none and is cut where it stands.
  if (std::size_t space = cut.rfind(' '); space != std::string_view::npos) cut = cut.substr(0, space);
  return std::string(text::trim_end(cut)) + "\u2026";
}

}  // namespace

std::optional<std::string> reason_in(std::string_view said) {
  std::optional<std::string_view> line = last_prose_line(said);
  if (!line) return std::nullopt;
  std::string plain;
  for (char c : *line) {
    if (c != '#' && c != '*' && c != '_' && c != '`') plain += c;
  }
  // The sentences are views into this string, so it has to stay alive until shortened has copied
  // the chosen one.
  const std::string collapsed = text::collapse(plain);
  std::vector<std::string_view> all = sentences(collapsed);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    // Going backwards, a closing question or a short "Done!" is passed over for the sentence
    // before it on the same line. Earlier lines are not tried.
    if (!is_reason(*it)) continue;
    std::string_view reason = text::trim(*it);
    // Trailing marks go because the reason is set inside quotes. An exclamation mark is not in the
    // set and stays.
    while (!reason.empty() && std::string_view(".:,; ").find(reason.back()) != std::string_view::npos) {
      reason.remove_suffix(1);
    }
    return shortened(reason);
  }
  return std::nullopt;
}

bool with_said(Explanation& explanation, std::string_view said) {
  std::optional<std::string> reason = reason_in(said);
  // Both languages are set together or not at all: on false the explanation is left as the caller
  // had it.
  if (!reason || reassures(*reason)) return false;
  explanation.en.why = fmt::format("The agent says: “{}”", *reason);
  explanation.fr.why = fmt::format("L’agent dit\u00a0: «\u00a0{}\u00a0»", *reason);
  return true;
}

}  // namespace explain::rules
