/*
 * Looks up a fixed text by its English key, checks the translation's placeholders against the
 * key's, and fills in the pieces. L() ties these steps together; placeholders() and formatted()
 * recognise the same specifiers and must stay in step, or the check would pass texts that are
 * filled differently.
 */
#include "vornshared/words/localized.h"

#include "vornshared/runtime/bundle.h"

#include <array>

namespace VornShared {

// Scans the format once and never rescans what it inserted, so a "%" inside an argument stays as
// it is. The argument's own type, not the specifier, decides whether a number is written.
std::string formatted(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;
  auto take = [&](std::string& to) {
    if (next >= args.size()) return;
    const FormatArg& arg = args[next++];
    if (arg.isNumber)
      to += std::to_string(arg.number);
    else
      to += arg.text;
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    std::string_view rest = format.substr(i + 1);
    std::size_t length = 0;
    for (std::string_view specifier : std::array<std::string_view, 4>{"@", "lld", "ld", "d"})
      if (rest.starts_with(specifier)) {
        length = specifier.size();
        break;
      }
    if (length > 0) {
      take(out);
      // Lands on the specifier's last character; the loop's ++i then steps past it.
      i += length;
    } else if (rest.starts_with("%")) {
      out += '%';
      ++i;
    } else {
      out += '%';
    }
  }
  return out;
}

namespace {

// The placeholders of a format in order ("%%" is none), so a translation
// whose pieces would land in other places, or read a number as a text, is
// caught before it is filled.
std::vector<std::string_view> placeholders(std::string_view format) {
  std::vector<std::string_view> found;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    std::string_view rest = format.substr(i + 1);
    if (rest.starts_with("%")) {
      ++i;
      continue;
    }
    for (std::string_view specifier : std::array<std::string_view, 4>{"@", "lld", "ld", "d"})
      if (rest.starts_with(specifier)) {
        found.push_back(specifier);
        i += specifier.size();
        break;
      }
  }
  return found;
}

}  // namespace

std::string L(std::string_view key, std::initializer_list<FormatArg> args) {
  std::string shape = Bundle::main()->localizedString(key);
  // A translation with "%@" where the key has "%lld" is dropped here.
  if (shape != key && placeholders(shape) != placeholders(key)) shape = key;
  // Even without arguments "%%" must still become "%", so only a text with no "%" returns early.
  if (args.size() == 0 && shape.find('%') == std::string::npos) return shape;
  return formatted(shape, std::span<const FormatArg>(args.begin(), args.size()));
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

}  // namespace VornShared
