/*
 * Decides whether a sentence tries to calm its reader, in English or French. The text is first put
 * in lower case with straight apostrophes, then tested twice: its words, one by one, against a
 * list of whole words, and then the full text against a list of phrases. The first hit answers
 * true. Both lists are compared byte for byte as UTF-8, so they depend on that first step. No
 * state is kept between calls.
 */
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <string>
#include <string_view>

#include "explain/model/model.h"

namespace explain::model {
namespace {

// Whole words only: "unsafe" doesn't match "safe", and an inflected form counts only if it has its
// own entry. Entries must be in lower case, as the text is by then, and made only of characters
// that word_character accepts.
constexpr std::array<std::string_view, 19> kWords = {
    "safe",      "safer",      "safely",      "sûr",         "sûre",        "sûrs",     "sûres",
    "benign",    "bénin",      "bénigne",     "harmless",    "harmlessly",  "riskless", "risk-free",
    "innocuous", "inoffensif", "inoffensifs", "inoffensive", "inoffensives"};

// Found anywhere in the text, even inside longer words, so "no risk" also catches "no risks".
// Write entries in lower case with a straight apostrophe, or they can't match.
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

// The hyphen belongs to a word so that "risk-free" stays in one piece; it also keeps "fail-safe"
// from counting as "safe".
bool word_character(UChar32 c) { return u_isalpha(c) || u_isdigit(c) || c == '-'; }

}  // namespace

bool reassures(std::string_view said) {
  auto lowered = icu::UnicodeString::fromUTF8(icu::StringPiece(said.data(), static_cast<int32_t>(said.size())));
  lowered.toLower(icu::Locale::getRoot());
  // A typographic apostrophe becomes a straight one, so that "don’t worry" meets its phrase. The
  // word test isn't affected, as either apostrophe ends a word.
  lowered.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x2019)), icu::UnicodeString(u'\''));

  icu::UnicodeString word;
  auto is_listed = [&] {
    std::string utf8;
    word.toUTF8String(utf8);
    for (auto listed : kWords)
      if (utf8 == listed) return true;
    return false;
  };
  // The index counts UTF-16 units but moves by whole code points, so a character outside the basic
  // plane is read once, not as two halves.
  for (int32_t i = 0; i < lowered.length();) {
    UChar32 c = lowered.char32At(i);
    i = lowered.moveIndex32(i, 1);
    if (word_character(c)) {
      word.append(c);
      continue;
    }
    if (is_listed()) return true;
    word.remove();
  }
  // A word that ends the text has no character after it to trigger the test in the loop: "this is
  // safe" is caught here, "this is safe." at its full stop.
  if (is_listed()) return true;

  std::string text;
  lowered.toUTF8String(text);
  for (auto phrase : kPhrases)
    if (text.find(phrase) != std::string::npos) return true;
  return false;
}

}  // namespace explain::model
