// Translation of the service's English texts into the app's language. A
// table entry is an exact English text, or a template with "%@" where a
// variable piece stands ("%@ isn't running any more."). A template that
// matches captures the pieces, translates those that are sentences
// themselves (ending in "." or "…"), and fills them into its translation.
// Texts are compared as the person reads them: by user-perceived
// characters, canonically equivalent ones being equal.
#pragma once

#include "vornshared/runtime/bundle.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

class WordTable {
 public:
  struct Pattern {
    std::vector<std::vector<std::string>> parts;  // the key cut at every "%@", as characters
    std::string shape;                            // the translation, one "%@" per piece
    std::size_t literal = 0;                      // characters of the fixed text
  };

  WordTable() = default;
  // Keys made of placeholders alone are left out: their captures would
  // never get shorter.
  explicit WordTable(const std::map<std::string, std::string, std::less<>>& entries);

  // The table "Core" of `bundle` for the shown language; empty for "en" or
  // when the bundle has no such table.
  static WordTable loaded(const Bundle& bundle, std::string_view showing);

  // The translation of `text`, or `text` unchanged.
  std::string say(std::string_view text) const;

  const std::vector<Pattern>& patterns() const { return patterns_; }

 private:
  std::string say(std::string_view text, int depth) const;

  std::map<std::string, std::string, std::less<>> exact_;  // keyed by the NFC form
  std::vector<Pattern> patterns_;                          // in the order they are tried
};

namespace CoreWords {

// The shared table, built from the main bundle on first use and kept for
// the life of the process; safe to read from any thread.
const WordTable& shared();
std::string say(std::string_view text);

}  // namespace CoreWords
}  // namespace VornShared
