// Numbers, amounts, dates and lists as the person's language writes them,
// through ICU. The language is the one the app shows (AppLanguage::showing):
// French in fr_FR, anything else in en_US.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared::Formats {

// "fr_FR" when the app shows French, else "en_US".
std::string locale();

// "1, 2, and 3" / "1, 2 et 3"; the empty text for no items.
std::string listPhrase(const std::vector<std::string>& items);
// Compact notation with 1 to 3 significant digits: 1500 → "1.5K" / "1,5 k".
std::string compactCount(std::int64_t n);
// US dollars with exactly 2 fraction digits, halves rounded up (half a cent
// shows as a cent): 1.234 → "$1.23" / "1,23 $US".
std::string usd(double amount);
// A "yyyy-MM-dd" day (read as UTC) in the abbreviated date style:
// "2026-11-16" → "Nov 16, 2026" / "16 nov. 2026"; any other text unchanged.
std::string abbreviatedDay(std::string_view day);

}  // namespace VornShared::Formats
