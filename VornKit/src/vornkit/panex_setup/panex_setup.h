// The pane server `panex` the service runs its agents in: whether a usable
// one is here (the person's own on the search path, or the app's copy in the
// data folder's bin), and the two agent programs the first screens speak of.
// The version checks run the program for at most five seconds and block
// their caller meanwhile; nothing here keeps state.
#pragma once

#include "base/files/files.h"
#include "vornshared/client/core_client.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VornKit {

struct PanexRelease {
  std::string version;
  std::string url;
  std::string sha256;  // 64 lowercase hexadecimal characters
  std::int64_t bytes = 0;

  // The one release the app installs; its address, digest and size come from the build.
  static PanexRelease pinned();
  // Versions of the person's own panex that the service runs.
  static const std::array<std::string_view, 2>& supported();
  bool operator==(const PanexRelease&) const = default;
};

struct PanexFound {
  struct yours {
    std::string path, version;
    bool operator==(const yours&) const = default;
  };
  struct vorns {
    std::string path, version;
    bool operator==(const vorns&) const = default;
  };
  struct none {
    std::optional<std::string> yours;  // the version of an own panex Vorn doesn't run
    bool operator==(const none&) const = default;
  };
  std::variant<yours, vorns, none> value;
  bool operator==(const PanexFound&) const = default;
};

namespace PanexSetup {

std::filesystem::path folder(const VornShared::Environment& environment);
std::filesystem::path vornsCopy(const VornShared::Environment& environment);
PanexFound find(std::string_view searchPath, const std::filesystem::path& vorns);
// The first executable panex on the search path, without running it.
std::optional<std::filesystem::path> onPath(std::string_view searchPath);
// The second word of "panex <version>" as the program prints it for --version.
std::optional<std::string> version(const std::filesystem::path& of);
// The same read from what the program printed.
std::optional<std::string> versionIn(std::string_view output);
// Hexadecimal SHA-256 of the file; none when it can't be read.
std::optional<std::string> sha256(const std::filesystem::path& of);
// The same of an opened file, and the version that very file reports when
// run: what is checked is what runs, whatever its name comes to name.
std::optional<std::string> sha256(const files::Opened& file);
std::optional<std::string> version(const files::Opened& file);

// Standard output of `program --version` run from the home folder: none when
// it isn't executable, fails, prints text that isn't UTF-8 or more than a
// version's few words (64 KiB), or still runs after five seconds (then it
// is asked to end).
std::optional<std::string> versionOutput(const std::filesystem::path& program);
bool isExecutableFile(const std::filesystem::path& path);

}  // namespace PanexSetup

struct AgentsOnMac {
  std::optional<std::string> claude;
  std::optional<std::string> codex;

  static AgentsOnMac look(std::string_view searchPath);
  // The first piece (split at white space and "-") with a "." that starts with a digit.
  static std::optional<std::string> version(std::string_view text);
  // "Found Claude Code 2.1 and Codex 0.46"; none when neither was found.
  std::optional<std::string> found() const;
  std::optional<std::string> foundNames() const;
  bool operator==(const AgentsOnMac&) const = default;
};

}  // namespace VornKit
