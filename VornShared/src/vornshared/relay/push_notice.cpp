/*
 * Turns a question offer into the short texts of a push notice. `of` picks a headline and a second
 * line from the offer, `make` cleans and shortens them, and `body` joins them for display. Cutting
 * is done by graphemes, so a user-perceived character is never split.
 */
#include "vornshared/relay/push_notice.h"

#include "vornshared/relay/pairing_invite.h"
#include "vornshared/words/command_text.h"
#include "vornshared/words/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace VornShared {
namespace {

// A line feed isn't blank here, so `clean` turns line feeds into spaces before trimming.
bool isBlank(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// Where the text's first and last scalars that aren't blank begin and end.
std::string_view trimmedBlanks(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  // `start` moves only once the scalar just read proves blank. Text that is all blanks brings it
  // to `length`, the second loop is skipped and the result is empty.
  while (start < length) {
    int32_t at = start;
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, at, length, c);
    if (!isBlank(c)) break;
    start = at;
  }
  int32_t end = length;
  while (end > start) {
    int32_t at = end;
    UChar32 c;
    U8_PREV_OR_FFFD(bytes, start, at, c);
    if (!isBlank(c)) break;
    end = at;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::optional<std::string> cleaned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return PushNotice::clean(*text);
}

// Keeps the second line from being empty or repeating the headline.
bool shown(const std::optional<std::string>& text, std::string_view headline) {
  return text && !text->empty() && *text != headline;
}

}  // namespace

std::string PushNotice::clean(std::string_view text) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\n') c = ' ';
  auto characters = graphemes(trimmedBlanks(flat));
  std::string out;
  // One place is kept for the ellipsis: `most` + 1 characters become `most` - 1 and the mark,
  // exactly `most` in all.
  std::size_t keep = characters.size() > most ? most - 1 : characters.size();
  for (std::size_t i = 0; i < keep; ++i) out += characters[i];
  if (characters.size() > most) out += "…";
  return out;
}

PushNotice PushNotice::make(std::string questionId, std::string_view agent, std::optional<std::string_view> project,
                            QuestionOffer::Kind kind, std::string_view prompt, std::optional<std::string_view> detail,
                            std::optional<std::int64_t> moreLines) {
  // A count below one is dropped, so `body` adds no remark about further lines.
  if (moreLines && *moreLines < 1) moreLines.reset();
  return {std::move(questionId), clean(agent), cleaned(project), kind, clean(prompt), cleaned(detail), moreLines};
}

PushNotice PushNotice::of(const QuestionOffer& offer) {
  // Without a prompt the first choice's label stands in; with no choices either, the headline is
  // empty.
  std::string headline = offer.prompt            ? *offer.prompt
                         : offer.choices.empty() ? std::string()
                                                 : offer.choices.front().label;
  std::optional<std::string> candidate;
  // The order is the preference: detail, then command, then file.
  for (const auto* text : {&offer.detail, &offer.command, &offer.file}) {
    if (shown(*text, headline)) {
      candidate = **text;
      break;
    }
  }
  std::optional<std::string> detail = candidate;
  std::optional<std::int64_t> moreLines;
  if (offer.command) {
    auto lines = CommandText::lines(*offer.command);
    // A command of several lines takes the second line even from a detail already picked: three
    // lines show the first, with `moreLines` 2. A single-line command is used only if it was the
    // candidate.
    if (candidate == offer.command || lines.size() > 1) {
      detail = lines.front();
      if (lines.size() >= 2) moreLines = static_cast<std::int64_t>(lines.size()) - 1;
    }
  }
  std::optional<std::string_view> project;
  if (offer.agent.project) project = *offer.agent.project;
  std::optional<std::string_view> detailText;
  // These views point into `offer` and `detail`, which both live until `make` has copied the text.
  if (detail) detailText = *detail;
  return make(offer.questionId, offer.agent.name, project, offer.kind, headline, detailText, moreLines);
}

std::string PushNotice::collapseId(std::string_view questionId) {
  // The same question gives the same id each time: 32 hexadecimal characters, the digest's first
  // 16 bytes.
  return RelayHash::of("vorn-push:" + std::string(questionId)).substr(0, 32);
}

std::string PushNotice::body() const {
  std::optional<std::string> second = detail;
  if (detail && moreLines) second = *detail + " (" + CommandText::moreWords(*moreLines) + ")";
  std::string out;
  if (!prompt.empty()) out = prompt;
  if (second && !second->empty()) {
    // The line break goes in only between two texts, so a missing prompt leaves no blank first
    // line.
    if (!out.empty()) out += '\n';
    out += *second;
  }
  return out;
}

}  // namespace VornShared
