/*
 * Builds a phone's pick, tidies and checks typed words, and strips a status down for comparison.
 * Text is walked scalar by scalar through ICU, while the length limit counts graphemes. `tidy`
 * belongs before `problem`, which reports a remaining line break or tab as a control character.
 */
#include "vornshared/relay/phone_answer.h"

#include "vornshared/words/localized.h"
#include "vornshared/words/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

namespace VornShared {

// `ticked` is set even when the list is empty, so the result never counts as a single option.
PhonePick PhonePick::several(std::vector<std::int64_t> ticked, std::optional<Typed> typed) {
  if (!typed) return {0, std::move(ticked), std::nullopt};
  return {typed->key, std::move(ticked), std::move(typed->text)};
}

namespace {

// The text's scalars; bytes that aren't UTF-8 come as U+FFFD.
template <class Each>
void eachScalar(std::string_view text, Each each) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto length = static_cast<int32_t>(text.size());
  // The macro advances `i` itself, by at least one byte, so malformed input still ends the loop.
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    each(c);
  }
}

void append(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  // This macro checks nothing; it relies on `eachScalar` handing over only valid scalars or
  // U+FFFD.
  U8_APPEND_UNSAFE(buffer, length, c);
  out.append(buffer, static_cast<std::size_t>(length));
}

bool isControl(UChar32 c) {
  auto category = u_charType(c);
  return category == U_CONTROL_CHAR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

bool isBlank(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

}  // namespace

namespace PhoneText {

std::string tidy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  UChar32 previous = -1;
  eachScalar(text, [&](UChar32 c) {
    // "\r\n" gives one space, but "\n\r" and "\n\n" give two.
    if (c == '\n' && previous == '\r') {
      // the pair already gave its space
    } else if (c == '\t' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
      out += ' ';
    } else {
      append(out, c);
    }
    previous = c;
  });
  return out;
}

std::optional<Problem> problem(std::string_view text, std::size_t limit) {
  bool control = false;
  bool words = false;
  eachScalar(text, [&](UChar32 c) {
    control = control || isControl(c);
    words = words || !isBlank(c);
  });
  // Control comes first: a lone tab is both control and blank, and is reported as control. Empty
  // text falls through to `empty`.
  if (control) return Problem::control;
  if (!words) return Problem::empty;
  if (graphemes(text).size() > limit) return Problem::tooLong;
  return std::nullopt;
}

std::string sentence(Problem problem) {
  switch (problem) {
    case Problem::empty:
      return L("That answer has no words in it. Nothing was sent.");
    case Problem::tooLong:
      return L("That answer is longer than %lld characters. Nothing was sent.", {most});
    case Problem::control:
      return L("That answer has a character a terminal would take as a key. Nothing was sent.");
  }
  return {};
}

}  // namespace PhoneText

RelayStatus RelayStatus::comparable() const {
  RelayStatus copy = *this;
  // Works on the copy, and an absent list stays absent, so it still differs from an empty one.
  if (copy.agents)
    for (auto& line : *copy.agents) line.activity.reset();
  return copy;
}

}  // namespace VornShared
