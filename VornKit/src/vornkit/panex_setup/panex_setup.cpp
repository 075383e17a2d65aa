/*
 * Works out which pane server and agent programs can be used by running them with "--version" and
 * reading the words they print. Path searches start from `candidates`, and the runs end in
 * `outputOf`, which spawns the program, gathers its output through a pipe and gives up past a time
 * or size limit. `find` weighs the app's own copy against the first executable on the search path.
 * The overloads taking an opened file hash it and run it through its descriptor, so both results
 * concern one file even if its path is replaced in between.
 */
#include "vornkit/panex_setup/panex_setup.h"

#include "vornkit/core_link/core_locator.h"
#include "vornshared/words/formats.h"
#include "vornshared/words/localized.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unicode/utf8.h>

#include <chrono>
#include <thread>

#ifndef VORN_PANEX_URL
// The build may define this and the two values below; the fallbacks let the file compile when it
// doesn't.
#define VORN_PANEX_URL ""
#endif
#ifndef VORN_PANEX_SHA256
#define VORN_PANEX_SHA256 ""
#endif
#ifndef VORN_PANEX_BYTES
#define VORN_PANEX_BYTES 0
#endif

extern char** environ;

namespace VornKit {

namespace fs = std::filesystem;

// The version is written here while the other three fields come from the build, so a new release
// means changing both together. `find` accepts the app's copy on exact equality with this version.
PanexRelease PanexRelease::pinned() { return {"0.9.5", VORN_PANEX_URL, VORN_PANEX_SHA256, VORN_PANEX_BYTES}; }

// Compared as whole strings, with no ordering: 0.9.3 and 0.9.5 pass, 0.9.4 doesn't.
const std::array<std::string_view, 2>& PanexRelease::supported() {
  static constexpr std::array<std::string_view, 2> versions{"0.9.3", "0.9.5"};
  return versions;
}

namespace PanexSetup {
namespace {

bool validUtf8(std::string_view text) {
  for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
    UChar32 c = 0;
    // Moves `i` past one character and sets `c` negative on an ill-formed sequence. Empty text
    // never gets here and counts as valid.
    U8_NEXT(text.data(), i, n, c);
    if (c < 0) return false;
  }
  return true;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has no specified content, so it is cleared before the next word is
      // gathered.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// The search path's entries joined with `program`, empty entries dropped.
std::vector<fs::path> candidates(std::string_view searchPath, std::string_view program) {
  std::vector<fs::path> out;
  std::size_t start = 0;
  // `<=` allows for a trailing colon, where `start` equals the size: `substr` then gives an empty
  // entry, which is dropped. "/a::/b" yields /a/panex and /b/panex for the program panex.
  while (start <= searchPath.size()) {
    auto colon = searchPath.find(':', start);
    auto entry = searchPath.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (!entry.empty()) out.push_back(std::string(entry) + "/" + std::string(program));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return out;
}

// Tested before each read, so the string can pass it by up to one buffer: at 65536 bytes another
// 4096 may still be added, and then `drain` returns false.
constexpr std::size_t kMostOutput = 64 << 10;

// Reads what is there; false once the output passes kMostOutput.
bool drain(int fd, std::string& into) {
  char buffer[4096];
  while (into.size() <= kMostOutput) {
    auto got = ::read(fd, buffer, sizeof buffer);
    // Both the end of the output and an empty non-blocking pipe stop the reading here. The caller
    // tells them apart by whether the process has ended.
    if (got <= 0) return true;
    into.append(buffer, static_cast<std::size_t>(got));
  }
  return false;
}

}  // namespace

bool isExecutableFile(const fs::path& path) {
  struct stat info {};
  // `stat` follows symbolic links, so a link to a program counts. The regular-file test keeps out
  // directories, whose execute bit means something else.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

namespace {

// The descriptor a program run from an opened file is found at in the child.
constexpr int kProgramFd = 3;

// Runs `path` with "--version"; `program`, when given, is put at kProgramFd
// first, for a path that names it there.
std::optional<std::string> outputOf(const std::string& path, const files::Fd* program) {
  int pipe[2];
  // Close-on-exec keeps the pipe's own descriptors out of the program; it gets just the copy
  // placed at 1 below.
  if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as its input, a program that reads sees the end of input at once instead of
  // taking the app's. Its error output is discarded, so warnings can't mix with the version.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  // dup2 clears close-on-exec on the copy, so a script's interpreter still
  // finds its program there; the copy is made from a descriptor above it.
  if (program) posix_spawn_file_actions_adddup2(&actions, program->get(), kProgramFd);
  auto home = CoreLocator::homeFolder(VornShared::processEnvironment());
  if (!home.empty()) posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
  // `argv` takes writable pointers, hence a local copy that lives until the spawn returns.
  std::string name = path;
  std::array<char*, 3> argv{name.data(), const_cast<char*>("--version"), nullptr};
  pid_t pid = 0;
  // Returns an error number directly instead of setting errno; 0 means the child was started.
  int started = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (started != 0) {
    ::close(pipe[0]);
    return std::nullopt;
  }
  ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
  std::string output;
  int status = 0;
  bool ended = false;
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < limit) {
    // Emptied on each round before looking for the exit: a child that fills the pipe would block
    // in its write and not end within the limit. Too much output leaves the loop with `ended`
    // still false.
    if (!drain(pipe[0], output)) break;
    // A match also reaps the child, so its pid must not be signalled or waited for afterwards;
    // `ended` keeps the branch below from doing so.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reached both when the time is up and when the output grew too large. Waiting after the signal
  // reaps the child, so no zombie stays behind.
  if (!ended) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    ::close(pipe[0]);
    return std::nullopt;
  }
  // The program has ended; a child it left may still hold the pipe, so the
  // rest is read without waiting.
  bool whole = drain(pipe[0], output);
  ::close(pipe[0]);
  // Output counts only with a normal exit of 0: "panex 0.9.5" followed by exit status 1 gives
  // none.
  if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !validUtf8(output)) return std::nullopt;
  return output;
}

}  // namespace

std::optional<std::string> versionOutput(const fs::path& program) {
  if (!isExecutableFile(program)) return std::nullopt;
  return outputOf(program.string(), nullptr);
}

std::optional<std::string> version(const files::Opened& file) {
  // Above the descriptors the child is given, so that its dup2 makes a copy.
  files::Fd high(::fcntl(file.fd.get(), F_DUPFD_CLOEXEC, kProgramFd + 1));
  if (high.get() < 0) return std::nullopt;
  // "self" is resolved in the child, so the number names the child's descriptor 3, where
  // `outputOf` puts the program, and not whatever the app has open at 3.
  auto output = outputOf("/proc/self/fd/" + std::to_string(kProgramFd), &high);
  return output ? versionIn(*output) : std::nullopt;
}

fs::path folder(const VornShared::Environment& environment) { return CoreLocator::vornFolder(environment) / "bin"; }

fs::path vornsCopy(const VornShared::Environment& environment) { return folder(environment) / "panex"; }

std::optional<std::string> version(const fs::path& of) {
  auto output = versionOutput(of);
  return output ? versionIn(*output) : std::nullopt;
}

// "panex 0.9.5 extra" gives "0.9.5"; "panex" alone or another first word gives none. The second
// word isn't checked for shape, so callers compare it with versions they know.
std::optional<std::string> versionIn(std::string_view output) {
  if (!validUtf8(output)) return std::nullopt;
  auto all = words(output);
  if (all.size() < 2 || all[0] != "panex") return std::nullopt;
  return all[1];
}

// The app's copy wins when it reports exactly the pinned version. Otherwise the first other
// executable on the path decides alone: with 0.9.2 in the first folder and 0.9.5 in the second,
// the result is `none` carrying "0.9.2".
PanexFound find(std::string_view searchPath, const fs::path& vorns) {
  auto pinned = PanexRelease::pinned().version;
  if (auto own = version(vorns); own && *own == pinned) return {PanexFound::vorns{vorns.string(), *own}};
  for (const auto& path : candidates(searchPath, "panex")) {
    // The app's folder may itself be on the search path. Its copy was judged above and must not be
    // reported as the person's own.
    if (path.string() == vorns.string() || !isExecutableFile(path)) continue;
    auto found = version(path);
    if (!found) return {PanexFound::none{}};
    const auto& supported = PanexRelease::supported();
    if (std::find(supported.begin(), supported.end(), *found) != supported.end())
      return {PanexFound::yours{path.string(), *found}};
    return {PanexFound::none{*found}};
  }
  return {PanexFound::none{}};
}

std::optional<fs::path> onPath(std::string_view searchPath) {
  for (const auto& path : candidates(searchPath, "panex"))
    if (isExecutableFile(path)) return path;
  return std::nullopt;
}

std::optional<std::string> sha256(const fs::path& of) {
  auto opened = files::open(of, files::Links::follow);
  return opened ? sha256(*opened) : std::nullopt;
}

std::optional<std::string> sha256(const files::Opened& file) {
  auto digest = CoreLocator::digest(file);
  if (!digest) return std::nullopt;
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (auto byte : *digest) {
    // High half first: byte 0x3f becomes "3f". The digits are lowercase, the form
    // `PanexRelease::sha256` is written in.
    out += hex[byte >> 4];
    out += hex[byte & 15];
  }
  return out;
}

}  // namespace PanexSetup

// "codex-cli 0.46.0" splits into "codex", "cli" and "0.46.0", and the last is returned. "1.2-beta"
// gives "1.2", while "v1.2" is passed over because it starts with a letter.
std::optional<std::string> AgentsOnMac::version(std::string_view text) {
  std::string piece;
  auto done = [&]() -> bool {
    return !piece.empty() && piece.find('.') != std::string::npos && piece[0] >= '0' && piece[0] <= '9';
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '-') {
      if (done()) return piece;
      piece.clear();
    } else {
      piece += c;
    }
  }
  // The last piece has no separator after it, so the loop hasn't tested it.
  if (done()) return piece;
  return std::nullopt;
}

// For each program the first executable on the path decides, even when it fails to report a
// version. The two run one after the other, so their waits add up.
AgentsOnMac AgentsOnMac::look(std::string_view searchPath) {
  auto one = [&](std::string_view program) -> std::optional<std::string> {
    for (const auto& path : PanexSetup::candidates(searchPath, program)) {
      if (!PanexSetup::isExecutableFile(path)) continue;
      auto output = PanexSetup::versionOutput(path);
      return output ? version(*output) : std::nullopt;
    }
    return std::nullopt;
  };
  return {one("claude"), one("codex")};
}

namespace {

// An empty list gives none, so a caller can't end up showing "Found" with nothing after it.
std::optional<std::string> foundList(std::vector<std::string> items) {
  if (items.empty()) return std::nullopt;
  return VornShared::L("Found %@", {VornShared::Formats::listPhrase(items)});
}

}  // namespace

std::optional<std::string> AgentsOnMac::found() const {
  std::vector<std::string> items;
  if (claude) items.push_back("Claude Code " + *claude);
  if (codex) items.push_back("Codex " + *codex);
  return foundList(std::move(items));
}

std::optional<std::string> AgentsOnMac::foundNames() const {
  std::vector<std::string> items;
  if (claude) items.push_back("Claude Code");
  if (codex) items.push_back("Codex");
  return foundList(std::move(items));
}

}  // namespace VornKit
