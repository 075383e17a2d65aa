/*
 * Shapes a task's diff for the phone: fits it to a byte budget, builds refusals and makes lookup
 * keys. Fitting measures each piece in its written JSON form and adds fixed allowances for what
 * surrounds it.
 */
#include "vornshared/relay/task_offer.h"

#include "base/json/encode.h"
#include "vornshared/relay/relay_json.h"
#include "vornshared/words/unicode_text.h"

namespace VornShared {
namespace {

// What an empty hunk and the separator after a line cost, beside their JSON.
constexpr std::size_t hunkCost = 16;
constexpr std::size_t lineCost = 1;
// Headroom added once to the measured size of the diff without hunks.
constexpr std::size_t frameCost = 256;

template <class T>
std::size_t relaySize(const T& value) {
  // Measures the written form, so key names and escapes count: a quote in the text takes two
  // bytes.
  return RelayJSON::written(json::encode(value)).size();
}

// The text cut to `TaskDiff::lineMost` characters, its last one "…"; none when it is short enough.
std::optional<std::string> shortened(const std::string& text) {
  if (text.size() <= TaskDiff::lineMost) return std::nullopt;  // no more characters than bytes
  auto characters = graphemes(text);
  if (characters.size() <= TaskDiff::lineMost) return std::nullopt;
  std::string out;
  // For 401 characters this copies the first 399, and the "…" makes 400.
  for (std::size_t i = 0; i + 1 < TaskDiff::lineMost; ++i) out += characters[i];
  return out + "\u2026";
}

}  // namespace

TaskDiff::State TaskDiff::stateFrom(std::string_view text) {
  return fromRawValue<State>(text).value_or(State::refused);
}

TaskDiff TaskDiff::fitted(std::size_t limit) const {
  TaskDiff out = *this;
  out.hunks.clear();
  // Measured after the hunks are cleared: a 200-byte remainder starts the count at 456.
  std::size_t size = relaySize(out) + frameCost;
  bool shortenedAny = false;
  for (const auto& hunk : hunks) {
    if (hunk.lines.empty()) {
      size += hunkCost;
      out.hunks.push_back(hunk);
      continue;
    }
    Hunk kept;
    for (const auto& line : hunk.lines) {
      Line fitting = line;
      if (auto cut = shortened(line.text)) {
        fitting.text = std::move(*cut);
        shortenedAny = true;
      }
      std::size_t lineSize = relaySize(fitting);
      // Reserves the hunk's own cost too, which is added only once the hunk ends. The first line
      // that doesn't fit ends everything, so what is kept has no gaps.
      if (size + lineSize + lineCost + hunkCost > limit) {
        // A hunk none of whose lines fitted is left out.
        if (!kept.lines.empty()) out.hunks.push_back(std::move(kept));
        out.cut = true;
        return out;
      }
      size += lineSize + lineCost;
      kept.lines.push_back(std::move(fitting));
    }
    size += hunkCost;
    out.hunks.push_back(std::move(kept));
  }
  // A diff already marked as cut stays so.
  out.cut = cut || shortenedAny;
  return out;
}

TaskDiff TaskDiff::refused(const DiffRequest& request, std::string said) {
  return {request.taskId, request.path, State::refused, 0, 0, false, false, {}, std::move(said)};
}

// The line feed keeps "a" with "bc" apart from "ab" with "c".
std::string TaskDiff::key(std::string_view taskId, std::string_view path) {
  std::string out(taskId);
  out += '\n';
  out += path;
  return out;
}

}  // namespace VornShared
