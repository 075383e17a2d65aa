// The diagnostics report, typed: made from what the model and this machine
// know, with every name and path scrubbed, shown as a page and, when a
// file is named, written there to paste elsewhere. Lives on the main queue
// with the model.
#pragma once

#include "command.h"

#include <filesystem>
#include <span>
#include <string>

namespace VornApp {

// Where `:diagnostics <name>` writes: "~" and "~/…" in the home folder, a
// relative name too (not in the app's working folder), an absolute one as it is.
std::filesystem::path reportFile(const std::string& name, const std::filesystem::path& home);
// Writes the report as a new regular file, never through a link nor over
// what is there (a FIFO included, which would hold the writer); says what
// happened in words.
std::string writeReport(const std::filesystem::path& file, const std::string& report);

// The diagnostics' rows of the command table.
std::span<const Command> diagnosticsCommands();

}  // namespace VornApp
