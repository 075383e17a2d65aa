/*
 * Writes a colour as hex text, dropping bits above the low 24.
 */
#include "vornshared/views/colour.h"

#include <fmt/format.h>

namespace VornShared::views {

std::string hex(std::uint32_t rgb) { return fmt::format("#{:06X}", rgb & 0xFFFFFF); }

}  // namespace VornShared::views
