// A waiting question's command shortened for small spaces: its lines, its
// first line, a preview cut to a number of lines and characters with the
// note saying what was left out, and the reason line that names the agent
// and its command. Lengths count user-perceived characters; a carriage
// return and line feed are one line break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared::CommandText {

struct Preview {
  std::string text;              // the shown lines, joined by "\n"
  std::int64_t hiddenLines = 0;  // lines of the command not shown
  bool cut = false;              // the last shown line was shortened

  bool shortened() const { return cut || hiddenLines > 0; }
  bool operator==(const Preview&) const = default;
};

// The command's lines, line breaks at its end dropped; always at least one.
std::vector<std::string> lines(std::string_view command);
// The number of lines after the first.
std::int64_t more(std::string_view command);
// The first line, or its first `most` − 1 characters and "…" when it is longer than `most`.
std::string first(std::string_view command, std::int64_t most);
// At most `lines` lines, within a budget of `characters` (each shown line
// break counts one); the line that overruns it is cut and ends the preview.
Preview preview(std::string_view command, std::int64_t lines, std::int64_t characters);

// "+1 more line", "+%lld more lines".
std::string moreWords(std::int64_t n);
// The note under a shortened preview: its hidden lines, else that it was cut; nothing when whole.
std::optional<std::string> shortenedWords(const Preview& preview);
// "Answer %@: %@" with the agent and the first line (60 characters at most),
// then " (+n more lines)" when the command has more.
std::string answerReason(std::string_view agent, std::string_view command);

}  // namespace VornShared::CommandText
