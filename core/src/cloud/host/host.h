// Not built yet: `wendle host`, the cloud machine's host. The mode says so
// and fails.
#pragma once

#include <optional>
#include <string>

namespace cloud::host {

// Runs the host until it ends; the failure text, if any.
std::optional<std::string> run();

}  // namespace cloud::host
