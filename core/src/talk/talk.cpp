// The data folder, the owner-only file write, and the book's three files
// with their log.
#include "talk/talk.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "common/atomic_file.h"
#include "common/profile.h"
#include "base/json/state_file.h"
#include "base/files/files.h"
#include "session/project.h"

namespace talk {

namespace fs = std::filesystem;

fs::path dir(const env::Env& env) {
  std::string suffix = profile::suffix(env);
  if (auto config = env.value("XDG_CONFIG_HOME")) return fs::path(*config) / ("wendle" + suffix);
  auto home = env.get("HOME");
  fs::path base = home ? fs::path(*home) : fs::path(".");
  return base / "Library" / "Application Support" / ("Vorn" + suffix);
}

std::uint64_t now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// The temporary file is unique to each writer rather than one fixed
// "<name>.partial": two writers of one file never write into each other's
// bytes, and a planted link is never followed.
std::expected<void, std::error_code> write_private(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(error);
  return atomic_file::write(path, bytes, 0600);
}

AgentRef agent_ref(const inbox::Inbox& inbox, const std::string& name) {
  AgentRef ref{name, std::nullopt};
  const inbox::Entry* entry = inbox.find(name);
  if (entry != nullptr && entry->target == name && entry->cwd) ref.project = session::project_of(*entry->cwd).name;
  return ref;
}

namespace {

constexpr std::string_view kFiles[] = {"threads.json", "notes.json", "allowed.json"};

// Moves a file that can't be read aside, with the time in its name, so
// that the next write doesn't wipe what it held.
void set_aside(const fs::path& path, std::string_view why) {
  fs::path aside = path;
  aside += fmt::format(".unreadable-{}", now());
  std::error_code ec;
  fs::rename(path, aside, ec);
  fmt::print(stderr, "talk: {} couldn't be read ({}); {}, and it starts empty\n", path.string(), why,
             ec ? "it stays where it is" : "it is kept as " + aside.string());
}

// One talk file's content.
template <class T, class Read>
T load(const fs::path& path, Read read) {
  auto text = json::state_text(path);
  if (text && !*text) return T{};
  std::expected<T, std::string> value =
      text ? read(std::string_view(**text)) : std::expected<T, std::string>(std::unexpected(text.error()));
  if (value) return std::move(*value);
  set_aside(path, value.error());
  return T{};
}

std::uint64_t files_size(const fs::path& folder) {
  std::uint64_t total = 0;
  for (std::string_view name : kFiles) {
    std::error_code ec;
    const auto size = fs::file_size(folder / name, ec);
    if (!ec) total += size;
  }
  return total;
}

// The log holds at most the files' bytes when they were last written back
// and the lines of the one change that took it past them.
std::size_t log_cap(std::uint64_t files) { return static_cast<std::size_t>(2 * files + (16u << 20)); }

// The lines appended whole and synced. A write cut short is cut off the
// log again, so a refused change leaves no part of itself there; `torn`
// says when even that failed.
std::expected<void, std::error_code> append(const fs::path& path, std::string_view lines, bool& torn) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  const off_t before = ::lseek(fd, 0, SEEK_END);
  int error = before < 0 ? errno : 0;
  while (error == 0 && !lines.empty()) {
    const ssize_t n = ::write(fd, lines.data(), lines.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    if (n > 0) lines.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error == 0 && ::fdatasync(fd) != 0) error = errno;
  if (error != 0) torn = before < 0 || ::ftruncate(fd, before) != 0 || ::fdatasync(fd) != 0;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return std::unexpected(std::error_code(error, std::generic_category()));
  return {};
}

bool empty_log(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool synced = ::fdatasync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

}  // namespace

Talk Talk::read(const fs::path& folder) {
  Talk talk;
  talk.folder = folder;
  talk.book = load<Book>(folder / "threads.json", book_from);
  talk.notes = load<std::vector<Note>>(folder / "notes.json", notes_from);
  talk.allowed = load<std::vector<Pair>>(folder / "allowed.json", allowed_from);
  talk.files_bytes_ = files_size(folder);
  const fs::path log = folder / kLogName;
  auto text = files::read(log, log_cap(talk.files_bytes_));
  if (!text) {
    const int why = errno;
    if (why != ENOENT)
      set_aside(log,
                why == EFBIG ? "it is longer than the files can have made it" : std::system_category().message(why));
    return talk;
  }
  if (text->empty()) return talk;
  const Replayed replayed = replay(*text, talk.book, talk.notes, talk.allowed);
  if (replayed.damaged) set_aside(log, *replayed.damaged);
  talk.log_bytes_ = text->size();
  return talk;
}

Talk Talk::open(const fs::path& folder) {
  Talk talk = read(folder);
  if (talk.log_bytes_ > 0) (void)talk.save();
  return talk;
}

std::expected<void, std::error_code> Talk::save() {
  if (folder.empty()) return {};
  const std::string texts[] = {book_text(book), notes_text(notes), allowed_text(allowed)};
  std::uint64_t written = 0;
  for (std::size_t i = 0; i < std::size(kFiles); ++i) {
    if (auto saved = write_private(folder / kFiles[i], texts[i]); !saved) return saved;
    written += texts[i].size();
  }
  files_bytes_ = written;
  // The files hold every change now; a log that can't be emptied is only replayed over them again.
  if (!empty_log(folder / kLogName)) return {};
  log_bytes_ = 0;
  log_failed_ = false;
  return {};
}

std::expected<void, std::error_code> Talk::store(const std::vector<Change>& changes) {
  if (folder.empty() || changes.empty()) return {};
  if (log_failed_) return save();
  std::string lines;
  for (const Change& change : changes) lines += log_line(change);
  bool torn = false;
  auto appended = append(folder / kLogName, lines, torn);
  if (!appended) {
    log_failed_ = torn;
    return appended;
  }
  log_bytes_ += lines.size();
  // Already in the log: writing the files back may fail without a loss.
  if (log_bytes_ > files_bytes_) (void)save();
  return {};
}

std::expected<void, std::string> Talk::keep(const std::vector<Change>& changes) {
  auto stored = store(changes);
  if (stored) return {};
  Talk kept = read(folder);
  book = std::move(kept.book);
  notes = std::move(kept.notes);
  allowed = std::move(kept.allowed);
  files_bytes_ = kept.files_bytes_;
  log_bytes_ = kept.log_bytes_;
  return std::unexpected(fmt::format("The talk book couldn't be saved: {}.", stored.error().message()));
}

void Talk::keep_done(const std::vector<Change>& changes) {
  if (auto stored = store(changes); !stored) {
    log_failed_ = true;
    // Not fmt::print, which throws when standard error is a file on the same full disk.
    std::fputs(
        fmt::format("talk: {}: {}; the next change writes the book whole\n", folder.string(), stored.error().message())
            .c_str(),
        stderr);
  }
}

Change Talk::counted() const { return Change{.next = Counters{book.next_thread, book.next_message}}; }

void Talk::follow(const settings::Settings& settings) {
  level = settings.talk_level;
  turn_limit = settings.talk_turns;
  rate = settings.talk_rate;
}

}  // namespace talk
