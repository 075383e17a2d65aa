/*
 * Formats values with ICU in the locale that locale() derives from the language shown, then
 * converts the result to UTF-8. Formatters are built anew on each call, so nothing has to be reset
 * when the language differs. ICU reports failure through a status that later calls pass along, so
 * a chain is checked once at its end, and a failure yields a fallback text instead of an error.
 */
#include "vornshared/words/formats.h"

#include "vornshared/words/app_language.h"

#include <unicode/datefmt.h>
#include <unicode/listformatter.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace VornShared::Formats {
namespace {

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

icu::Locale shownLocale() { return icu::Locale(locale().c_str()); }

// A failure gives the empty text, and so does usd(), which returns this result directly.
std::string formatted(const icu::number::LocalizedNumberFormatter& formatter, double value) {
  UErrorCode status = U_ZERO_ERROR;
  auto out = formatter.formatDouble(value, status).toString(status);
  return U_SUCCESS(status) ? utf8(out) : std::string();
}

}  // namespace

std::string locale() { return AppLanguage::showing() == "fr" ? "fr_FR" : "en_US"; }

std::string listPhrase(const std::vector<std::string>& items) {
  if (items.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::ListFormatter> formatter(
      icu::ListFormatter::createInstance(shownLocale(), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
  std::vector<icu::UnicodeString> texts;
  texts.reserve(items.size());
  for (const auto& item : items) texts.push_back(unicode(item));
  icu::UnicodeString out;
  // A failed creation leaves no formatter to call, hence the check before the call as well as
  // after it.
  if (U_SUCCESS(status)) formatter->format(texts.data(), static_cast<int32_t>(texts.size()), out, status);
  if (U_SUCCESS(status)) return utf8(out);
  // Without ICU's data: the plain English form.
  std::string plain;
  // The separator depends on position and count: two items give "a and b", three give "a, b, and
  // c".
  for (std::size_t i = 0; i < items.size(); ++i)
    plain += (i == 0 ? "" : i + 1 < items.size() ? ", " : items.size() == 2 ? " and " : ", and ") + items[i];
  return plain;
}

// 1234 gives "1.23K" in en_US; if ICU fails, the plain digits are returned.
std::string compactCount(std::int64_t n) {
  UErrorCode status = U_ZERO_ERROR;
  auto out = icu::number::NumberFormatter::withLocale(shownLocale())
                 .notation(icu::number::Notation::compactShort())
                 .precision(icu::number::Precision::minMaxSignificantDigits(1, 3))
                 .formatInt(n, status)
                 .toString(status);
  return U_SUCCESS(status) ? utf8(out) : std::to_string(n);
}

// Half-up has to be asked for because ICU rounds halves to even by default: 0.125 would show as
// "$0.12" instead of "$0.13".
std::string usd(double amount) {
  UErrorCode status = U_ZERO_ERROR;
  icu::CurrencyUnit dollars(u"USD", status);
  return formatted(icu::number::NumberFormatter::withLocale(shownLocale())
                       .unit(dollars)
                       .precision(icu::number::Precision::fixedFraction(2))
                       .roundingMode(UNUM_ROUND_HALFUP),
                   amount);
}

std::string abbreviatedDay(std::string_view day) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat reader(u"yyyy-MM-dd", icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) return std::string(day);
  // Strict reading makes "2026-02-30" fail instead of rolling over into March.
  reader.setLenient(false);
  reader.adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));
  icu::UnicodeString text = unicode(day);
  icu::ParsePosition position(0);
  UDate date = reader.parse(text, position);
  // Parsing stops without an error at trailing text, so the end position is checked too:
  // "2026-11-16T10:00" stops at 10 and comes back unchanged.
  if (position.getErrorIndex() >= 0 || position.getIndex() != text.length()) return std::string(day);

  std::unique_ptr<icu::DateFormat> writer(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, shownLocale()));
  if (!writer) return std::string(day);
  // Must be the reader's zone: in a zone behind UTC, midnight UTC would be written as the day
  // before.
  writer->adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));
  icu::UnicodeString out;
  writer->format(date, out);
  return utf8(out);
}

}  // namespace VornShared::Formats
