// Where the core service `wendle` lies and which copy of it runs: the
// executable beside the app's own (on this platform the app executable's
// folder stands for the bundle's Contents/MacOS), the copy staged in the
// data folder's bin/, the data folder and log of the app's profile, and the
// search path handed to the service.
#pragma once

#include "base/files/files.h"

#include "vornshared/client/core_client.h"
#include "vornshared/runtime/bundle.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace VornKit::CoreLocator {

using Path = std::filesystem::path;
using Digest = std::array<unsigned char, 32>;

// The file's SHA-256, read in chunks of 1 MiB; none when it can't be read.
std::optional<Digest> digest(const Path& file);
std::optional<Digest> digest(const files::Opened& file);

// `wendle` in the folder of the bundle's executable; none when the bundle
// names no folder.
std::optional<Path> executable(const VornShared::Bundle& bundle);

// The app's profile when it is a name the service accepts too (1 to 16
// lower-case letters or digits), else none.
std::optional<std::string> profile();

// HOME of the environment, else the user's home folder from the system.
std::string homeFolder(const VornShared::Environment& environment);

// $XDG_CONFIG_HOME/wendle[-profile] when that is set and not empty, else
// ~/Library/Application Support/Vorn[-profile]. Named only, never created.
Path vornFolder(const VornShared::Environment& environment);

// What to start for `source`: inside an app bundle, the copy in the data
// folder's bin/, refreshed (through bin/wendle.partial) when its size or
// SHA-256 differs; outside one, or on any failure, `source` itself.
Path staged(const Path& source, const VornShared::Environment& environment);

// `path`'s entries (empty ones dropped), then those of ~/.local/bin,
// ~/.grok/bin, /opt/homebrew/bin, /usr/local/bin, /usr/bin and /bin that
// are missing, joined by ":".
std::string searchPath(const std::optional<std::string>& path, const std::string& home);
// The same for the environment's PATH and home.
std::string searchPath(const VornShared::Environment& environment);

// ~/Library/Logs/Vorn/core[-profile].log.
Path logFile(const VornShared::Environment& environment);

// The log opened for appending, for one launch of the service: a log over
// 5,000,000 bytes is deleted first. -1 when there is no log or it can't be
// opened. The caller closes the descriptor.
int openLog(const std::optional<Path>& log);

}  // namespace VornKit::CoreLocator
