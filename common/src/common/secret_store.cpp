/*
 * Keeps secrets under a service and an account name, either as files at root/service/account or in
 * a map in memory. In the file store item checks the names and builds the path that get, stamp,
 * set and remove work on, while set also goes through private_folder for the root and the service
 * folder before it writes. A missing item is a normal result and not an error: get returns an
 * empty optional and remove succeeds. MemoryStore gives the same answers under one mutex.
 */
#include "common/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "base/files/files.h"
#include "common/atomic_file.h"

namespace secret_store {
namespace {

// An item holds a key or a small record; anything larger isn't ours.
constexpr std::size_t kMostItemBytes = 1 << 20;

// Names become file names: nothing that could reach outside the folder
// or collide with the store's temporary files.
bool safe_name(std::string_view name) {
  // Refusing a leading dot rules out "." and ".." as well as temporary files; 255 bytes is the
  // usual limit for one file name.
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

// Reads errno, so it must be called before anything else can change it.
std::string system_text(std::string_view what, const std::filesystem::path& path) {
  return fmt::format("can't {} {}: {}", what, path.string(), std::strerror(errno));
}

// The folder `name` in `parent` (a descriptor, or AT_FDCWD for a path),
// made 0700 when missing and opened without following a link; refused
// unless the opened folder is ours and nobody else can enter it. Writes go
// through the descriptor, so what was checked is what is written in.
std::expected<files::Fd, std::string> private_folder(int parent, const std::filesystem::path& name,
                                                     const std::filesystem::path& shown) {
  // O_NOFOLLOW covers only the last part of the path; links in the folders above are still
  // followed.
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  files::Fd dir(openat(parent, name.c_str(), kFlags));
  if (dir.get() < 0 && errno == ENOENT) {
    // EEXIST is fine: someone else made the folder between the two calls, and the reopened one
    // goes through the same checks below.
    if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(system_text("create", shown));
    dir = files::Fd(openat(parent, name.c_str(), kFlags));
  }
  struct stat st {};
  // ELOOP and ENOTDIR mean that a link or something other than a folder has the name, so they fall
  // through to the "isn't a private folder" message; other failures report the system's reason.
  if (dir.get() < 0 && errno != ELOOP && errno != ENOTDIR) return std::unexpected(system_text("check", shown));
  // The mask picks the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
  // refused.
  if (dir.get() < 0 || fstat(dir.get(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return std::unexpected(fmt::format("{} isn't a private folder of this user", shown.string()));
  return dir;
}

}  // namespace

FileStore::FileStore(std::optional<std::filesystem::path> root) : root_(std::move(root)) {}

FileStore FileStore::standard(const env::Env& env) {
  // Without a data folder the store still exists, but get, set and remove report an error and
  // accounts is empty.
  if (auto data = env.data_home()) return FileStore(*data / "vorn-keychain");
  return FileStore(std::nullopt);
}

// Both names are checked before they are joined, so the path is always exactly two levels below
// the root.
std::expected<std::filesystem::path, std::string> FileStore::item(std::string_view service,
                                                                  std::string_view account) const {
  if (!root_) return std::unexpected(std::string("there's no home folder to keep secrets in"));
  if (!safe_name(service) || !safe_name(account))
    return std::unexpected(fmt::format("the keychain name {}/{} isn't usable", service, account));
  return *root_ / std::string(service) / std::string(account);
}

std::expected<std::optional<std::string>, std::string> FileStore::get(std::string_view service,
                                                                      std::string_view account) {
  auto path = item(service, account);
  if (!path) return std::unexpected(path.error());
  // Cleared so that an old ENOENT can't make a failed read look like a missing item.
  errno = 0;
  if (auto secret = files::read(*path, kMostItemBytes)) return std::optional<std::string>(std::move(*secret));
  // ENOENT covers a missing file or folder, ENOTDIR a plain file standing where a folder should
  // be; both count as no such item.
  if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
  return std::unexpected(system_text("read", *path));
}

// None stands alike for an unusable name, a missing item and a failed stat, so it doesn't prove
// that the item is gone.
std::optional<Stamp> FileStore::stamp(std::string_view service, std::string_view account) {
  auto path = item(service, account);
  struct stat st {};
  if (!path || stat(path->c_str(), &st) != 0) return std::nullopt;
  constexpr std::int64_t kNs = 1'000'000'000;
  // Several fields are kept because one alone can miss a change: a rewrite of equal length leaves
  // the size as it was, and a replaced file can be given the old modification time.
  return Stamp{.device = st.st_dev,
               .inode = st.st_ino,
               .size = st.st_size,
               .modified_ns = st.st_mtim.tv_sec * kNs + st.st_mtim.tv_nsec,
               .changed_ns = st.st_ctim.tv_sec * kNs + st.st_ctim.tv_nsec};
}

std::expected<void, std::string> FileStore::set(std::string_view service, std::string_view account,
                                                std::string_view secret) {
  auto path = item(service, account);
  if (!path) return std::unexpected(path.error());
  // item has already failed when there is no root, so root_ holds a path here.
  auto root = private_folder(AT_FDCWD, *root_, *root_);
  if (!root) {
    // The folders above it are made only when it can't be had, so that a write costs no more than its file.
    std::error_code ec;
    // Only the parents are made here; the root itself is left to private_folder, which gives it
    // mode 0700 and checks it.
    std::filesystem::create_directories(root_->parent_path(), ec);
    if (ec) return std::unexpected(fmt::format("can't create {}: {}", root_->parent_path().string(), ec.message()));
    root = private_folder(AT_FDCWD, *root_, *root_);
    if (!root) return std::unexpected(root.error());
  }
  // Opened relative to the root's descriptor, so swapping the root's path for another folder after
  // the check can't redirect this step.
  auto folder = private_folder(root->get(), std::string(service), path->parent_path());
  if (!folder) return std::unexpected(folder.error());
  if (auto done = atomic_file::write_in(folder->get(), *path, secret, 0600); !done)
    return std::unexpected(fmt::format("can't write {}: {}", path->string(), done.error().message()));
  return {};
}

std::expected<void, std::string> FileStore::remove(std::string_view service, std::string_view account) {
  auto path = item(service, account);
  if (!path) return std::unexpected(path.error());
  // Removing what isn't there succeeds, so a repeated call does no harm. The service folder stays
  // even when it is empty.
  if (unlink(path->c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    return std::unexpected(system_text("remove", *path));
  return {};
}

std::vector<std::string> FileStore::accounts(std::string_view service) {
  std::vector<std::string> names;
  if (!root_ || !safe_name(service)) return names;
  std::error_code ec;
  // The error_code forms keep the walk from throwing. A missing service folder sets `ec` at once
  // and gives an empty list; an error midway ends the walk with the names found so far.
  for (std::filesystem::directory_iterator it(*root_ / std::string(service), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The store's own temporary files start with a dot, which no account can.
    if (safe_name(name) && it->is_regular_file(ec)) names.push_back(std::move(name));
  }
  // Directory order is unspecified; sorting makes the result match MemoryStore's.
  std::sort(names.begin(), names.end());
  return names;
}

std::expected<std::optional<std::string>, std::string> MemoryStore::get(std::string_view service,
                                                                        std::string_view account) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = items_.find({std::string(service), std::string(account)});
  if (it == items_.end()) return std::optional<std::string>();
  // The secret is copied while the lock is held, so a later set or remove can't touch what the
  // caller got.
  return std::optional<std::string>(it->second);
}

std::expected<void, std::string> MemoryStore::set(std::string_view service, std::string_view account,
                                                  std::string_view secret) {
  std::lock_guard<std::mutex> hold(mutex_);
  // Adds the item or replaces the one already there.
  items_[{std::string(service), std::string(account)}] = std::string(secret);
  return {};
}

std::expected<void, std::string> MemoryStore::remove(std::string_view service, std::string_view account) {
  std::lock_guard<std::mutex> hold(mutex_);
  items_.erase({std::string(service), std::string(account)});
  return {};
}

std::vector<std::string> MemoryStore::accounts(std::string_view service) {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::string> names;
  for (const auto& [key, secret] : items_)
    if (key.first == service) names.push_back(key.second);
  return names;  // the map keeps them sorted
}

}  // namespace secret_store
