// What undo can't take back: the effects of an agent's calls that reach
// beyond the task's folder (writes elsewhere, administrator commands,
// pushes, publishes, installs, settings, services, other computers), each
// with a plain sentence. Commands are read as text, never run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/after/calls.h"
#include "snapshot/cannot_undo.h"

namespace snapshot::after {

// Each distinct {what, why} once, in the order first found.
std::vector<CannotUndo> judge(const std::vector<Call>& calls, const std::filesystem::path& task,
                              const std::filesystem::path& home);

// The sentence for one simple command's program, or none.
std::optional<std::string> program_cannot(std::string_view name, std::string_view word,
                                          const std::vector<std::string>& arguments, const std::filesystem::path& task,
                                          const std::filesystem::path& working, const std::filesystem::path& home);

}  // namespace snapshot::after
