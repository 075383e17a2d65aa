// The agents' command-line programs: the kinds' table (names, install
// commands), finding a kind's program, reading a version out of its output,
// running it briefly for a short answer, how each kind signs in and how its
// program says whether it is signed in, and reading the screens and lists
// the set-up jobs follow (`setup_agents_jobs` runs those jobs). One state:
// OpenCode's major version per program path, behind the "versions lock",
// never held while a program runs; a program run holds its caller for at
// most five seconds.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent_kind/agent_kind.h"
#include "base/env/env.h"
#include "base/json/decode.h"

namespace setup_agents {

enum class Kind { claude, codex, vibe, open_code, grok };
// OpenCode is written with its agent kind word, as the app names it
// everywhere else; "open_code" is still read from older callers.
inline auto json_enum(const Kind*) {
  return json::words<Kind>({{"claude", Kind::claude},
                            {"codex", Kind::codex},
                            {"vibe", Kind::vibe},
                            {"opencode", Kind::open_code},
                            {"open_code", Kind::open_code},
                            {"grok", Kind::grok}});
}
// In the order the app lists them.
inline constexpr std::array<Kind, 5> kinds{Kind::claude, Kind::codex, Kind::vibe, Kind::open_code, Kind::grok};

// The agent kind whose program it is: the word of open_code is "opencode".
agent_kind::Kind agent(Kind kind);
// "Claude Code", "Codex", "Mistral Vibe", "OpenCode", "Grok".
std::string_view name(Kind kind);

enum class Step { missing, installing, signed_out, signing_in, ready, failed };
inline auto json_enum(const Step*) {
  return json::words<Step>({{"missing", Step::missing},
                            {"installing", Step::installing},
                            {"signed_out", Step::signed_out},
                            {"signing_in", Step::signing_in},
                            {"ready", Step::ready},
                            {"failed", Step::failed}});
}

// The program's file name: "claude", "codex", "vibe", "opencode", "grok".
std::string_view program_name(Kind kind);

// The first executable regular file of that name in PATH's folders (empty
// entries skipped); then OpenCode's ~/.opencode/bin and Grok's own bin
// folder. None without PATH.
std::optional<std::filesystem::path> find(Kind kind, const env::Env& env = env::process());

// The first piece (split at white space and "-") that starts with a digit
// and holds a ".", a leading "v" dropped.
std::optional<std::string> version_in(std::string_view output);

// OpenCode's major version in what its --version printed: the last word,
// its leading "v"s dropped, must hold a "."; the number before the first
// "." (a leading "+" taken, at most 255). None otherwise.
std::optional<std::uint8_t> opencode_major_in(std::string_view version);
// The major version of the OpenCode program at the path, 1 when it can't
// run or prints none; asked once per path for the process's life.
std::uint8_t opencode_major(const std::filesystem::path& program);

// (exit status was success, standard output) of the program run from HOME
// with 1 to 3 arguments; none when it can't start, prints text that isn't
// UTF-8, or is still running after 5 seconds (then it is killed).
std::optional<std::pair<bool, std::string>> run_briefly(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args);

// ---- installing ----

// The command line shown to the person for installing the kind: the
// maker's published installer fetched with curl and run by a shell.
std::string install_command(Kind kind);
// What a job types instead: the installer fetched over HTTPS into a private
// temporary file, shown in the terminal, and run only once the person
// types y; the file goes either way. `from_github`: Codex's installer told
// to leave its primary release server alone.
std::string install_line(Kind kind, bool from_github = false);
// The host of Codex's primary release server, as its installer names it.
inline constexpr std::string_view codex_release_host = "chatgpt.com";

// The marker a job's command prints when it ends: "vorn-setup-done-N:".
std::string done_marker(std::uint32_t attempt);
// The command followed by the printing of that marker and its exit status.
std::string with_done_marker(std::string_view command, std::uint32_t attempt);
// From the bottom of the screen, the exit status after the attempt's
// marker; none while the command runs.
std::optional<std::int32_t> exit_status(std::string_view screen, std::uint32_t attempt);

// ---- signing in ----

// The text as one shell word: '...' with each ' written '\''.
std::string quoted(std::string_view text);
// "sign-in" beside the own pane server's configuration, made 0777 when missing.
std::filesystem::path sign_in_folder(const env::Env& env = env::process());
// The kind's sign-in link file in that folder: "<program>.link".
std::filesystem::path link_file(Kind kind, const env::Env& env = env::process());
// The shell command line that signs the kind's program in; with
// VORN_SIGN_IN_NO_BROWSER set its link opens no browser.
std::string sign_in_command(Kind kind, const std::filesystem::path& program, const env::Env& env = env::process());
// What the kind's own program says (Mistral Vibe has no such command: none).
// Yes, no, or none for can't tell.
std::optional<bool> program_says_signed_in(Kind kind, const std::filesystem::path& program);
// Claude Code's "auth status" output: its JSON object's "loggedIn".
std::optional<bool> claude_status(std::string_view output);
// How many providers OpenCode has credentials for; none when it can't tell.
std::optional<std::uint32_t> opencode_providers(const std::filesystem::path& program);
// The count in the output of OpenCode's provider list (major 2: "auth list").
std::optional<std::uint32_t> opencode_count(std::uint8_t major, std::string_view output);

// ---- reading what a job shows ----

// The first word starting "https://" and holding "oauth/authorize", without
// trailing ",", "." or ")".
std::optional<std::string> link_on_screen(std::string_view screen);
// The largest regular file open for writing in lsof's field output ("-F atsn").
std::optional<std::uint64_t> largest_written(std::string_view lsof_fields);

}  // namespace setup_agents
