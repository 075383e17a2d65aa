/*
 * Reports, installs and removes the permission hook in Claude Code's settings file. Installing and
 * removing both end by asking for the status again, so their reply tells what the file holds after
 * the edit, not what the edit meant to do. Both edits are given the same backup path.
 */
#include "service/hooks_requests.h"

#include <fmt/format.h>

#include <filesystem>

#include "claude_hook/claude_hook.h"
#include "base/files/files.h"
#include "session/locate.h"
#include "settings/settings.h"

namespace service {
namespace {

namespace fs = std::filesystem;

// None when no home for Claude Code is found; each handler decides for itself what that means. The
// file itself need not exist.
std::optional<fs::path> settings_file() {
  auto home = session::claude_home();
  if (!home) return std::nullopt;
  return *home / "settings.json";
}

// The person's settings file as it was before Vorn first changed it.
fs::path backup() { return settings::path().parent_path() / "claude-settings-before-vorn.json"; }

// Unreadable counts as empty: it holds no hook. Claude Code's own file,
// read as others' files are (a FIFO there is refused, not waited on).
std::string text_of(const fs::path& path) { return files::read(path, 16 << 20, files::Links::follow).value_or(""); }

Outcome status(Parts&) {
  auto path = settings_file();
  // Without a home folder this is still a success, with a null path, so the app can show the
  // state.
  if (!path) return nlohmann::json{{"installed", false}, {"path", nullptr}};
  return nlohmann::json{{"installed", claude_hook::installed(text_of(*path))}, {"path", path->string()}};
}

Outcome install(Parts& service) {
  auto path = settings_file();
  if (!path) return std::unexpected(Failure::hook_failed("There is no home folder to look in."));
  std::error_code lost;
  // On Linux this link names the running program's file, so the hook's command calls this very
  // program wherever it was started from.
  const fs::path exe = fs::read_symlink("/proc/self/exe", lost);
  if (lost)
    return std::unexpected(Failure::hook_failed(fmt::format("Vorn couldn't find itself ({}).", lost.message())));
  // The command carries the socket's path too, so without one nothing is written to the settings.
  auto socket = claude_hook::wait::socket_path();
  if (!socket) return std::unexpected(Failure::hook_failed(socket.error()));
  if (auto done = claude_hook::install(*path, claude_hook::command(exe.string(), *socket), backup()); !done)
    return std::unexpected(Failure::hook_failed(done.error()));
  return status(service);
}

Outcome remove(Parts& service) {
  // No home folder is no failure here, unlike in install: there is nothing to take out, and the
  // status replies "installed" false.
  if (auto path = settings_file())
    if (auto done = claude_hook::uninstall(*path, backup()); !done)
      return std::unexpected(Failure::hook_failed(done.error()));
  return status(service);
}

}  // namespace

std::span<const Method> hooks_methods() {
  static const Method rows[] = {
      {"hooks.status", plain<status>},
      {"hooks.install", plain<install>},
      {"hooks.remove", plain<remove>},
  };
  return rows;
}

}  // namespace service
