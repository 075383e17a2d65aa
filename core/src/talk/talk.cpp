// The data folder, the owner-only file write, and the book's three files.
#include "talk/talk.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "common/atomic_file.h"
#include "common/profile.h"
#include "base/json/state_file.h"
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

// One talk file's content; a damaged file is moved aside with the time in
// its name so that the next save doesn't wipe what it held.
template <class T, class Read>
T load(const fs::path& path, Read read) {
  auto text = json::state_text(path);
  if (text && !*text) return T{};
  std::expected<T, std::string> value =
      text ? read(std::string_view(**text)) : std::expected<T, std::string>(std::unexpected(text.error()));
  if (value) return std::move(*value);
  fs::path aside = path;
  aside += fmt::format(".unreadable-{}", now());
  std::error_code ec;
  fs::rename(path, aside, ec);
  fmt::print(stderr, "talk: {} couldn't be read ({}); {}, and it starts empty\n", path.string(), value.error(),
             ec ? "it stays where it is" : "it is kept as " + aside.string());
  return T{};
}

}  // namespace

Talk Talk::open(const fs::path& folder) {
  Talk talk;
  talk.folder = folder;
  talk.book = load<Book>(folder / "threads.json", book_from);
  talk.notes = load<std::vector<Note>>(folder / "notes.json", notes_from);
  talk.allowed = load<std::vector<Pair>>(folder / "allowed.json", allowed_from);
  return talk;
}

void Talk::save() const {
  if (folder.empty()) return;
  (void)write_private(folder / "threads.json", book_text(book));
  (void)write_private(folder / "notes.json", notes_text(notes));
  (void)write_private(folder / "allowed.json", allowed_text(allowed));
}

void Talk::save_notes() const {
  if (folder.empty()) return;
  (void)write_private(folder / "notes.json", notes_text(notes));
}

void Talk::follow(const settings::Settings& settings) {
  level = settings.talk_level;
  turn_limit = settings.talk_turns;
  rate = settings.talk_rate;
}

}  // namespace talk
