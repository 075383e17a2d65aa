/*
 * Ignores both arguments and answers false, so sweep stores nothing for it.
 */
#include "explain/rules/said.h"

namespace explain::rules {

bool with_said(Explanation&, std::string_view) { return false; }

}  // namespace explain::rules
