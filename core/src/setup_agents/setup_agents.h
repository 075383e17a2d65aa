// The agents' command-line programs: finding a kind's program, reading a
// version out of its output, and running it briefly for a short answer.
// No state and no locks; `run_briefly` holds its caller for at most five
// seconds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace setup_agents {

enum class Kind { claude, codex, vibe, open_code, grok };

// The program's file name: "claude", "codex", "vibe", "opencode", "grok".
std::string_view program_name(Kind kind);

// The first executable regular file of that name in PATH's folders (empty
// entries skipped); then OpenCode's ~/.opencode/bin and Grok's own bin
// folder. None without PATH.
std::optional<std::filesystem::path> find(Kind kind);

// The first piece (split at white space and "-") that starts with a digit
// and holds a ".", a leading "v" dropped.
std::optional<std::string> version_in(std::string_view output);

// (exit status was success, standard output) of the program run from HOME
// with 1 to 3 arguments; none when it can't start, prints text that isn't
// UTF-8, or is still running after 5 seconds (then it is killed).
std::optional<std::pair<bool, std::string>> run_briefly(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args);

}  // namespace setup_agents
