// The diagnostics report's scrub reads the service's log, which carries
// what agents and servers wrote: it must never crash, and every problem it
// keeps stays within the report's 160 characters. The first line holds the
// names to hide, separated by tabs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vornkit/diagnostics/diagnostics.h"
#include "vornshared/words/unicode_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  std::string_view first = input.substr(0, newline);
  std::string_view log = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  std::vector<std::string> names;
  for (std::size_t start = 0; start <= first.size();) {
    auto tab = first.find('\t', start);
    names.emplace_back(first.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  namespace D = VornKit::Diagnostics;
  for (const auto& problem : D::problems(log, names, D::problemLines))
    if (VornShared::graphemes(problem).size() > 160 + 24) std::abort();  // the text and its " (×n)"
  if (VornShared::graphemes(D::scrub(log, names)).size() > 160) std::abort();
  return 0;
}
