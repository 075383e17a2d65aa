/*
 * Lowers text by way of UTF-16; the result may differ in length, so byte offsets don't carry over.
 */
#include "explain/unicode.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace explain {

std::string lower(std::string_view text) {
  icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  wide.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace explain
