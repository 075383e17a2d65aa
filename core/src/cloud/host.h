// `wendle host`: the cloud machine's host. Not built yet: it says so.
#pragma once

#include <optional>
#include <string>

namespace cloud::host {

// Runs the host until it ends; the failure text, if any.
std::optional<std::string> run();

}  // namespace cloud::host
