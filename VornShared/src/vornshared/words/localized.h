// The library's own fixed texts in the person's language. Each English text
// is the key of a look-up in the main bundle's default string table for the
// current localisation, and its own fallback. In a key "%@" stands for a
// text piece, "%lld" (or "%d") for a whole number and "%%" for a percent
// sign; the pieces are filled in, in order, after the look-up. A translation
// is used only when its placeholders are the key's, in the same order;
// otherwise the English key is filled in:
//
//   L("Keychain error %d: %@", {status, message})
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

struct FormatArg {
  FormatArg(std::string_view text) : text(text) {}
  FormatArg(const char* text) : text(text) {}
  FormatArg(const std::string& text) : text(text) {}
  template <std::integral N>
  FormatArg(N number) : number(static_cast<long long>(number)), isNumber(true) {}

  std::string_view text;
  long long number = 0;
  bool isNumber = false;
};

// `format` with its "%@", "%lld", "%ld", "%d" and "%%" filled from `args` in
// order (a missing argument gives nothing); any other "%" stays as it is.
std::string formatted(std::string_view format, std::span<const FormatArg> args);

std::string L(std::string_view key, std::initializer_list<FormatArg> args = {});

// The pieces with `separator` between them. Separators (" · ", ", ", line
// breaks) are put between looked-up texts and are not translated.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator);

}  // namespace VornShared
