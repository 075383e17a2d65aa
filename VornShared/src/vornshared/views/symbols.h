// Outlines of the system symbols the phone's views name, drawn in a 24 × 24
// box: lines stroked 2 units wide with round ends, and shapes filled (under
// the even-odd rule, so a mark inside a filled symbol is a hole).
#pragma once

#include "vornshared/views/path.h"

#include <string>
#include <string_view>
#include <vector>

namespace VornShared::views {

inline constexpr double symbolBox = 24;
inline constexpr double symbolLine = 2;

struct SymbolOutline {
  Path stroke;
  Path fill;
};

// Nothing for a name not in the table (it draws as a box with its name).
const SymbolOutline* symbolOutline(std::string_view name);
std::vector<std::string> symbolNames();

}  // namespace VornShared::views
