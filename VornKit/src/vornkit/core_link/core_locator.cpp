/*
 * Works out which copy of the service executable to run, and the data folder, search path and log
 * that go with it, from the given environment and the app's profile. For a source inside an app
 * bundle, staging compares size and hash with the copy in the data folder and, where they differ,
 * replaces that copy through a partial file and a rename. When staging can't finish, the source
 * path itself is the answer. The one piece of shared state is a cache of digests behind its own
 * mutex.
 */
#include "vornkit/core_link/core_locator.h"

#include "base/files/files.h"
#include "common/profile.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace VornKit::CoreLocator {

std::optional<Digest> digest(const Path& file) {
  auto opened = files::open(file, files::Links::follow);
  if (!opened) return std::nullopt;
  return digest(*opened);
}

std::optional<Digest> digest(const files::Opened& opened) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  // The offset grows by what was really read, so a short read only means another round. With full
  // reads, 2,500,000 bytes come as 1,048,576, 1,048,576 and 402,848, and then an empty chunk ends
  // the loop.
  for (std::uint64_t at = 0;;) {
    auto chunk = files::read_at(opened, at, 1'048'576);
    if (!chunk) return std::nullopt;
    if (chunk->empty()) break;
    EVP_DigestUpdate(context.get(), chunk->data(), chunk->size());
    at += chunk->size();
  }
  Digest out{};
  if (EVP_DigestFinal_ex(context.get(), out.data(), nullptr) != 1) return std::nullopt;
  return out;
}

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kLogLimit = 5'000'000;

// A variable that is set but empty counts as unset, so the callers go on to their fallbacks.
std::optional<std::string> variable(const VornShared::Environment& environment, std::string_view name) {
  auto it = environment.find(name);
  if (it == environment.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

// The bundle's executable is hashed once per run of the app.
std::optional<Digest> cachedDigest(const Path& file) {
  // The path alone is the key, so a file replaced during the run keeps its first digest. A failure
  // isn't stored and the next call tries again. The lock is held while hashing, so a second caller
  // waits instead of reading the same file too.
  static std::mutex lock;
  static std::map<Path, Digest> known;
  std::lock_guard guard(lock);
  if (auto it = known.find(file); it != known.end()) return it->second;
  auto found = digest(file);
  if (found) known.emplace(file, *found);
  return found;
}

std::optional<std::uintmax_t> sizeOf(const Path& file) {
  std::error_code failed;
  auto size = fs::file_size(file, failed);
  if (failed) return std::nullopt;
  return size;
}

}  // namespace

std::optional<Path> executable(const VornShared::Bundle& bundle) {
  if (bundle.folder().empty()) return std::nullopt;
  return Path(bundle.folder()) / "wendle";
}

std::optional<std::string> profile() {
  auto name = VornShared::Profile::current();
  return name ? profile::valid(*name) : std::nullopt;
}

std::string homeFolder(const VornShared::Environment& environment) {
  if (auto home = variable(environment, "HOME")) return *home;
  // The root folder is the last resort, for a user without an entry in the password database.
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "/";
}

Path vornFolder(const VornShared::Environment& environment) {
  if (auto config = variable(environment, "XDG_CONFIG_HOME"))
    return Path(*config) / VornShared::Profile::named("wendle", profile());
  return Path(homeFolder(environment)) / "Library/Application Support" / VornShared::Profile::named("Vorn", profile());
}

Path staged(const Path& source, const VornShared::Environment& environment) {
  if (source.string().find(".app/Contents/MacOS/") == std::string::npos) return source;
  auto wanted = cachedDigest(source);
  if (!wanted) return source;

  Path destination = vornFolder(environment) / "bin/wendle";
  auto size = sizeOf(destination);
  // The sizes come first because they are cheap and spare the hashing when they differ. The staged
  // copy is hashed afresh on each call, unlike the source, so a change to it during the run is
  // noticed.
  if (size && size == sizeOf(source) && digest(destination) == wanted) return destination;

  std::error_code failed;
  fs::create_directories(destination.parent_path(), failed);
  if (failed) return source;
  Path partial = destination;
  partial += ".partial";
  // Clears a leftover of an interrupted copy. The outcome isn't looked at, since copy_file sets
  // the error code anew.
  fs::remove(partial, failed);
  // copy_file keeps the permission bits, so the copy stays executable.
  if (!fs::copy_file(source, partial, fs::copy_options::overwrite_existing, failed) || failed) return source;
  // Checked before the rename, so a damaged copy doesn't get the final name. Both names lie in one
  // folder, so the rename swaps the file in one step, and a process still running the old copy
  // keeps its file.
  if (digest(partial) != wanted) return source;
  fs::rename(partial, destination, failed);
  return failed ? source : destination;
}

// The given entries keep their order and go first. With home "/home/me", "/usr/bin::/opt/x"
// becomes
// "/usr/bin:/opt/x:/home/me/.local/bin:/home/me/.grok/bin:/opt/homebrew/bin:/usr/local/bin:/bin";
// /usr/bin isn't added twice.
std::string searchPath(const std::optional<std::string>& path, const std::string& home) {
  std::vector<std::string> entries;
  std::string_view rest = path ? std::string_view(*path) : std::string_view();
  while (true) {
    auto colon = rest.find(':');
    auto piece = rest.substr(0, colon);
    if (!piece.empty()) entries.emplace_back(piece);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  for (const std::string& wanted : {home + "/.local/bin", home + "/.grok/bin", std::string("/opt/homebrew/bin"),
                                    std::string("/usr/local/bin"), std::string("/usr/bin"), std::string("/bin")})
    if (std::find(entries.begin(), entries.end(), wanted) == entries.end()) entries.push_back(wanted);
  std::string joined;
  // An empty joined marks the first entry, which works because no entry is empty.
  for (const auto& entry : entries) joined += (joined.empty() ? "" : ":") + entry;
  return joined;
}

std::string searchPath(const VornShared::Environment& environment) {
  auto path = environment.find("PATH");
  return searchPath(path == environment.end() ? std::nullopt : std::optional(path->second), homeFolder(environment));
}

Path logFile(const VornShared::Environment& environment) {
  return Path(homeFolder(environment)) / "Library/Logs/Vorn" / (VornShared::Profile::named("core", profile()) + ".log");
}

int openLog(const std::optional<Path>& log) {
  if (!log) return -1;
  std::error_code ignored;
  fs::create_directories(log->parent_path(), ignored);
  // The size is looked at only here, so a log can outgrow the limit while one launch is writing to
  // it. Errors in these preparations are passed over; if they matter, the open below fails and
  // gives -1.
  if (auto size = sizeOf(*log); size && *size > kLogLimit) fs::remove(*log, ignored);
  return ::open(log->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace VornKit::CoreLocator
