/*
 * Writes an archive's entries below a root folder and removes files there by name. A name is split
 * into checked parts, its parent is opened part by part without following links, and the last part
 * is then handled relative to that open folder. Links are judged against the disk as they're made
 * and noted in `made_links`; `drop_links_outside` judges them again, so it belongs after the last
 * write. `read_deleted` separately turns a text entry into a list of paths.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/utf8/utf8.h"
#include "transfer/skip/skip.h"
#include "transfer/internal/sha256.h"
#include "transfer/unpack/unpack.h"

namespace transfer::unpack {

namespace {

// Reads `errno` as it stands, so it belongs right after the failed call.
std::error_code last_error() { return {errno, std::system_category()}; }

Refused refused(const std::string& name, std::string_view why) { return Refused::io_failed(name, std::string(why)); }

// Sole owner of a descriptor; -1 means it holds none. Assigning swaps, so the old descriptor is
// closed when the other value goes.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Ignores ASCII case because a file system that does so would open ".GIT" as ".git". The length is
// checked first, as the comparison reads four characters of the literal.
bool names_git(std::string_view part) {
  return part.size() == 4 && std::equal(part.begin(), part.end(), ".git",
                                        [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// The cleaned name split at "/", or the refusal of a name we never write.
Result<std::vector<std::string>> components(std::string_view name) {
  auto cleaned = archive::clean_name(name);
  if (!cleaned) return std::unexpected(refused(std::string(name), "not a plain name"));
  std::vector<std::string> out;
  std::string_view rest = *cleaned;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    out.emplace_back(rest.substr(0, slash));
    // The last part has no "/" after it, and `npos + 1` would wrap to 0 and loop for ever.
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
  }
  // Checked for each part, so "src/.Git/config" is refused while ".gitignore" passes.
  if (std::any_of(out.begin(), out.end(), names_git)) return std::unexpected(refused(*cleaned, "not a plain name"));
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// The folder that holds the name's last component, opened one component
// at a time from the root; missing folders are made when `make` is set.
// None (no refusal) when a folder on the way is missing and not made.
Result<std::optional<Fd>> open_parent(const fs::path& root, const std::vector<std::string>& parts, bool make) {
  // The root itself may not be a link: one put in its place leads elsewhere.
  Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return std::unexpected(Refused::io(root, last_error()));
  fs::path at = root;
  // Stops before the last part, which is the caller's to make or remove.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= parts[i];
    struct stat st {};
    if (::fstatat(dir.fd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!make) return std::optional<Fd>();
      if (::mkdirat(dir.fd, parts[i].c_str(), 0777) != 0) return std::unexpected(Refused::io(at, last_error()));
    } else if (!S_ISDIR(st.st_mode)) {
      // When nothing is to be made, a file or link in the way counts as a missing folder.
      if (!make) return std::optional<Fd>();
      return std::unexpected(refused(joined(parts), "it goes through a link"));
    }
    // `O_NOFOLLOW` again, because the entry could have been replaced by a link since it was looked
    // at.
    Fd next(::openat(dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) return std::unexpected(Refused::io(at, last_error()));
    dir = std::move(next);
  }
  return std::optional<Fd>(std::move(dir));
}

Result<FileRecord> write_file(int dir, const std::string& last, const fs::path& path, const std::string& name,
                              archive::Entry& entry) {
  // The sender's permission bits but others' writing, and always the
  // owner's reading and writing: later changes and bringing work back
  // write it again.
  const mode_t mode = (entry.mode & 0755) | 0600;
  // Sent modes 0664 and 0444 both give 0644, and 0777 gives 0755, before the umask. `O_EXCL`
  // refuses a name that's already there, so a file is never overwritten.
  Fd file(::openat(dir, last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (file.fd < 0) return std::unexpected(Refused::io(path, last_error()));
  internal::Sha256 digest;
  std::vector<char> block(internal::block_size);
  uint64_t copied = 0;
  // Hashes each block as it's copied, so the record needs no second read, and counts the bytes
  // that really came. A failure leaves the partly written file on disk.
  for (;;) {
    auto n = entry.data->read(block.data(), block.size());
    if (!n) return std::unexpected(Refused::io_failed(text_of(path), n.error()));
    if (*n == 0) break;
    digest.add({block.data(), *n});
    for (size_t done = 0; done < *n;) {
      auto w = ::write(file.fd, block.data() + done, *n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return std::unexpected(Refused::io(path, last_error()));
      done += static_cast<size_t>(w);
    }
    copied += *n;
  }
  // Set after the last write, which would otherwise move the modification time to now; the access
  // time is left alone.
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(entry.mtime), 0}};
  ::futimens(file.fd, times);
  return FileRecord{name, copied, entry.mtime, digest.hex()};
}

}  // namespace

// Gives a record for a file alone; a folder, a link made and a link left out all answer none.
// Parents are made before the kind is looked at, so a link left out can still leave new folders
// behind.
Result<std::optional<FileRecord>> Extract::write(std::string_view raw, archive::Entry& entry) {
  auto parts = components(raw);
  if (!parts) return std::unexpected(parts.error());
  auto name = joined(*parts);
  auto parent = open_parent(root, *parts, true);
  if (!parent) return std::unexpected(parent.error());
  // With `make` set, `open_parent` gives a folder or a refusal, so there's one to take here.
  int dir = (*parent)->fd;
  const auto& last = parts->back();
  auto path = root / name;
  switch (entry.kind) {
    case archive::EntryKind::link: {
      if (!links) return std::nullopt;
      auto target = entry.link.value_or(fs::path());
      if (target.is_absolute() || !skip::link_inside(root, path, target)) return std::nullopt;
      if (::symlinkat(target.c_str(), dir, last.c_str()) != 0) return std::unexpected(Refused::io(path, last_error()));
      // Noted only once made, so the later check never touches a link that was there before.
      made_links.push_back(name);
      return std::nullopt;
    }
    case archive::EntryKind::dir: {
      struct stat st {};
      // A folder may already exist, for instance made as the parent of an earlier entry; it then
      // keeps the mode it has.
      if (::fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // As sent but for others' writing, and always open to its owner,
        // who fills it.
        if (::mkdirat(dir, last.c_str(), (entry.mode & 0755) | 0700) != 0)
          return std::unexpected(Refused::io(path, last_error()));
      } else if (!S_ISDIR(st.st_mode)) {
        return std::unexpected(refused(name, "it's there twice"));
      }
      return std::nullopt;
    }
    case archive::EntryKind::file: {
      auto file = write_file(dir, last, path, name, entry);
      if (!file) return std::unexpected(file.error());
      return std::optional<FileRecord>(std::move(*file));
    }
  }
  return std::nullopt;
}

// False means nothing was removed: the name is missing, isn't a regular file, or lies behind a
// link. A refusal is kept for a bad name or a failed call.
Result<bool> Extract::remove_file(std::string_view raw) const {
  auto parts = components(raw);
  if (!parts) return std::unexpected(parts.error());
  auto parent = open_parent(root, *parts, false);
  if (!parent) return std::unexpected(parent.error());
  if (!*parent) return false;
  int dir = (**parent).fd;
  const auto& last = parts->back();
  struct stat st {};
  if (::fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::unlinkat(dir, last.c_str(), 0) != 0) return std::unexpected(Refused::io(root / joined(*parts), last_error()));
  return true;
}

Done read_deleted(archive::Entry& entry, const std::string& named, std::vector<std::string>& into) {
  // A list of paths: bounded, so a compressed archive can't make us hold
  // more than that.
  constexpr uint64_t most = 16 * 1024 * 1024;
  if (entry.size > most) return std::unexpected(Refused::io_failed(named, "deleted.txt is too long"));
  std::string text(static_cast<size_t>(entry.size), '\0');
  // One read may give less than asked for. An end before the stated size is a refusal, and `into`
  // is still untouched then.
  for (size_t got = 0; got < text.size();) {
    auto n = entry.data->read(text.data() + got, text.size() - got);
    if (!n || *n == 0) return std::unexpected(Refused::io_failed(named, "deleted.txt is cut short"));
    got += *n;
  }
  if (!utf8::valid(text)) return std::unexpected(Refused::io_failed(named, "deleted.txt isn't text"));
  std::string_view rest = text;
  // "a\r\nb\n\nc" adds "a", "b" and "c": empty lines are skipped, and the last needs no line
  // break.
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) into.emplace_back(line);
  }
  return {};
}

void Extract::drop_links_outside() {
  // A link dropped can change where others lead: look again until none goes.
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (const auto& name : made_links) {
      auto parts = components(name);
      if (!parts) continue;
      auto parent = open_parent(root, *parts, false);
      if (!parent || !*parent) continue;
      const int dir = (**parent).fd;
      const auto& last = parts->back();
      std::string target(4096, '\0');
      const ssize_t n = ::readlinkat(dir, last.c_str(), target.data(), target.size());
      // `readlinkat` doesn't tell when it cuts a target short, so a full buffer can't be judged
      // and is passed over.
      if (n < 0 || static_cast<size_t>(n) == target.size()) continue;
      target.resize(static_cast<size_t>(n));
      if (skip::link_inside(root, root / name, target)) continue;
      // The removal stands before `||` so that it runs even when `dropped` is already true. Only a
      // successful one asks for another pass, so a link that can't be removed doesn't keep the
      // loop going.
      dropped = ::unlinkat(dir, last.c_str(), 0) == 0 || dropped;
    }
  }
}

}  // namespace transfer::unpack
