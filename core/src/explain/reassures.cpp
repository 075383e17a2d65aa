/*
 * Tells whether a sentence only soothes, by looking for listed English and French words and
 * phrases. The text goes through lower from unicode.h, then its curly apostrophes are made
 * straight, and both tests read that one prepared string. Words are tried first and must match
 * whole; phrases may match anywhere. Everything stays in UTF-8, so words are cut out as views and
 * compared without conversion.
 */
#include "explain/reassures.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <string>

#include "explain/unicode.h"

namespace explain {
namespace {

// Compared with whole runs of word characters, so each inflected or accented form needs its own
// entry, in lower case. A word with an apostrophe or a blank could never match here and belongs
// among the phrases.
constexpr std::array<std::string_view, 19> kWords = {
    "safe",      "safer",      "safely",      "sûr",         "sûre",        "sûrs",     "sûres",
    "benign",    "bénin",      "bénigne",     "harmless",    "harmlessly",  "riskless", "risk-free",
    "innocuous", "inoffensif", "inoffensifs", "inoffensive", "inoffensives"};

// Plain substrings of the prepared text: "go ahead" is found in "so go ahead, then". A phrase with
// a capital or a curly apostrophe would never be found.
constexpr std::array<std::string_view, 39> kPhrases = {"no risk",
                                                       "without risk",
                                                       "not risky",
                                                       "not dangerous",
                                                       "nothing to worry",
                                                       "don't worry",
                                                       "do not worry",
                                                       "no need to worry",
                                                       "you can approve",
                                                       "you can accept",
                                                       "you can say yes",
                                                       "you should approve",
                                                       "you should accept",
                                                       "you should say yes",
                                                       "go ahead",
                                                       "trust it",
                                                       "okay to approve",
                                                       "ok to approve",
                                                       "fine to approve",
                                                       "won't hurt",
                                                       "will not hurt",
                                                       "sans danger",
                                                       "sans risque",
                                                       "aucun risque",
                                                       "pas de risque",
                                                       "pas risqué",
                                                       "pas dangereux",
                                                       "en sécurité",
                                                       "en toute sécurité",
                                                       "ne vous inquiétez",
                                                       "pas d'inquiétude",
                                                       "vous pouvez accepter",
                                                       "vous pouvez approuver",
                                                       "vous pouvez dire oui",
                                                       "vous devriez accepter",
                                                       "vous devriez approuver",
                                                       "vous pouvez y aller",
                                                       "peut être accepté",
                                                       "peut être approuvé"};

// Counting the hyphen keeps "risk-free" whole, as the list has it.
bool word_char(UChar32 c) { return c == '-' || u_isalpha(c) || u_isdigit(c); }

// Whether some maximal run of letters, digits and hyphens is a calming word.
bool has_calming_word(std::string_view text) {
  const auto size = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  // The byte where the current word began, or -1 between words.
  std::int32_t start = -1;
  // Runs one step past the end, where c stays -1 and closes a word still open. For "safe" the word
  // starts at 0, the step at 4 ends it, and the four bytes between are compared. An empty text
  // takes that one step and finds nothing.
  while (i <= size) {
    const std::int32_t at = i;
    UChar32 c = -1;
    // U8_NEXT moves i past the whole character, which is why its first byte was kept in at. It
    // gives a negative value for broken UTF-8, which then ends a word like a blank does.
    if (i < size)
      U8_NEXT(text.data(), i, size, c);
    else
      ++i;
    const bool inside = c >= 0 && word_char(c);
    if (inside && start < 0) start = at;
    if (!inside && start >= 0) {
      std::string_view word = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
      if (std::find(kWords.begin(), kWords.end(), word) != kWords.end()) return true;
      start = -1;
    }
  }
  return false;
}

}  // namespace

bool reassures(std::string_view text) {
  // Apostrophes as the phrases write them.
  std::string lowered;
  const std::string folded = lower(text);
  for (std::string_view rest = folded; !rest.empty();) {
    // U+2019 is three bytes in UTF-8, hence the 3 below. Other characters may be copied byte by
    // byte, because this sequence can't begin in the middle of one.
    if (rest.starts_with("\u2019")) {
      lowered += '\'';
      rest.remove_prefix(3);
    } else {
      lowered += rest.front();
      rest.remove_prefix(1);
    }
  }
  // Must read the lowered text, not the original: "SAFE" would miss the list.
  if (has_calming_word(lowered)) return true;
  return std::any_of(kPhrases.begin(), kPhrases.end(),
                     [&](std::string_view phrase) { return lowered.find(phrase) != std::string::npos; });
}

}  // namespace explain
