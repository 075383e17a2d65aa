#include "common/secret_store.h"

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
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

std::string system_text(std::string_view what, const std::filesystem::path& path) {
  return fmt::format("can't {} {}: {}", what, path.string(), std::strerror(errno));
}

// A real folder of ours that nobody else can enter, made when missing.
std::expected<void, std::string> private_folder(const std::filesystem::path& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_text("create", dir));
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return std::unexpected(system_text("check", dir));
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return std::unexpected(fmt::format("{} isn't a private folder of this user", dir.string()));
  return {};
}

}  // namespace

FileStore::FileStore(std::optional<std::filesystem::path> root) : root_(std::move(root)) {}

FileStore FileStore::standard(const env::Env& env) {
  if (auto data = env.data_home()) return FileStore(*data / "vorn-keychain");
  return FileStore(std::nullopt);
}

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
  errno = 0;
  if (auto secret = files::read(*path, kMostItemBytes)) return std::optional<std::string>(std::move(*secret));
  if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
  return std::unexpected(system_text("read", *path));
}

std::expected<void, std::string> FileStore::set(std::string_view service, std::string_view account,
                                                std::string_view secret) {
  auto path = item(service, account);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  std::filesystem::create_directories(root_->parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("can't create {}: {}", root_->parent_path().string(), ec.message()));
  if (auto ok = private_folder(*root_); !ok) return ok;
  if (auto ok = private_folder(path->parent_path()); !ok) return ok;
  if (auto done = atomic_file::write(*path, secret, 0600); !done)
    return std::unexpected(fmt::format("can't write {}: {}", path->string(), done.error().message()));
  return {};
}

std::expected<void, std::string> FileStore::remove(std::string_view service, std::string_view account) {
  auto path = item(service, account);
  if (!path) return std::unexpected(path.error());
  if (unlink(path->c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    return std::unexpected(system_text("remove", *path));
  return {};
}

std::vector<std::string> FileStore::accounts(std::string_view service) {
  std::vector<std::string> names;
  if (!root_ || !safe_name(service)) return names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(*root_ / std::string(service), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The store's own temporary files start with a dot, which no account can.
    if (safe_name(name) && it->is_regular_file(ec)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::expected<std::optional<std::string>, std::string> MemoryStore::get(std::string_view service,
                                                                        std::string_view account) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = items_.find({std::string(service), std::string(account)});
  if (it == items_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

std::expected<void, std::string> MemoryStore::set(std::string_view service, std::string_view account,
                                                  std::string_view secret) {
  std::lock_guard<std::mutex> hold(mutex_);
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
