// Package-manager rules: installing runs code somebody else wrote,
// publishing sends the person's work to a public registry, and a project's
// scripts are the project's own code. Each call yields one finding.
#pragma once

#include <string_view>

#include "risk/rules/place.h"
#include "risk/rules/words.h"

namespace risk::rules {

// npm, npx, pnpm, pnpx, yarn, bun, bunx.
bool is_node(std::string_view name);
Finding node(std::string_view name, Words args);

// uv, go, pip, brew, cargo and the other package managers and language tools.
bool is_package_manager(std::string_view name);
Finding packages(std::string_view name, Words args);

}  // namespace risk::rules
