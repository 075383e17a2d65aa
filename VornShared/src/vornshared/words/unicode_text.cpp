/*
 * Splits UTF-8 into user-perceived characters by converting it to ICU's UTF-16 strings and back.
 * Both entry points share clusters(); characters() composes the text to NFC first, while
 * graphemes() leaves its code points uncomposed.
 */
#include "vornshared/words/unicode_text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>

namespace VornShared {

namespace {

std::vector<std::string> clusters(const icu::UnicodeString& text) {
  // Kept per thread because setting a text and walking it change the iterator's state, so threads
  // can't share one.
  thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode made = U_ZERO_ERROR;
    return std::unique_ptr<icu::BreakIterator>(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), made));
  }();
  std::vector<std::string> out;
  if (!breaks) {  // no break data: fall back to code points
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
      out.emplace_back();
      text.tempSubStringBetween(i, text.moveIndex32(i, 1)).toUTF8String(out.back());
    }
    return out;
  }
  breaks->setText(text);
  for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
       start = end, end = breaks->next()) {
    out.emplace_back();
    text.tempSubStringBetween(start, end).toUTF8String(out.back());
  }
  return out;
}

icu::UnicodeString unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

}  // namespace

std::vector<std::string> characters(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString text = unicode(utf8);
  // An "e" followed by U+0301 becomes the single code point "é". Without the normaliser the text
  // is split as it came.
  if (U_SUCCESS(status)) text = nfc->normalize(text, status);
  return clusters(text);
}

std::vector<std::string> graphemes(std::string_view utf8) { return clusters(unicode(utf8)); }

}  // namespace VornShared
