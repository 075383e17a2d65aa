/*
 * Checks how a language, an optional region and the supported identifiers lead to one locale. When
 * no identifier fits the language, the result is still a locale, fr-FR for French and en-US in the
 * other rows, even if the set is empty.
 */
#include "vornkit/voice/dictation_language.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::DictationLanguage::locale;

TEST(DictationLanguageTest, TheRegionThenTheHomeRegionThenTheSmallestIdentifier) {
  struct Case {
    const char* language;
    std::optional<std::string> region;
    std::set<std::string> supported;
    const char* locale;
  } cases[] = {
      {"fr", "CA", {"fr-CA", "fr-FR", "en-US"}, "fr-CA"},
      {"fr", "BE", {"fr-CA", "fr-FR"}, "fr-FR"},
      {"en", std::nullopt, {"en-GB", "en-US"}, "en-US"},
      {"en", "GB", {"en-GB", "en-US"}, "en-GB"},
      {"en", "", {"en", "en-GB"}, "en"},  // "en" has no region to match: the smallest identifier
      {"de", std::nullopt, {"de-CH", "de-DE", "de-AT"}, "de-AT"},
      {"de", "CH", {"de-CH", "de-DE", "de-AT"}, "de-CH"},
      {"de", std::nullopt, {"en-GB", "fr-FR"}, "en-US"},
      {"fr", std::nullopt, {"en-US", "de-DE"}, "fr-FR"},
      {"fr", "FR", {}, "fr-FR"},
      {"en", std::nullopt, {}, "en-US"},
      {"", std::nullopt, {"-US", "en-US"}, "en-US"},  // no language: never a candidate
      {"pt", "BR", {"pt_BR", "pt-PT"}, "pt_BR"},
  };
  // German with no region gives de-AT although de-DE is supported, as the smallest identifier wins
  // there. pt_BR matches region BR despite its underscore and comes back spelled as it was.
  for (const auto& c : cases)
    EXPECT_EQ(locale(c.language, c.region, c.supported), c.locale) << c.language << " " << c.region.value_or("-");
}

}  // namespace
}  // namespace VornKitTest
