/*
 * Follows one agent's log and turns what was added to it into `calls`, from which `used_on` sums a
 * day. Line-based logs pass through `refresh`, `read_lines`, `take_lines` and `take`; `offsets`
 * marks how far each file was consumed, and `ids` finds a call that is recorded again. Vibe's
 * calls are rebuilt whole when its stamp changes. OpenCode's take two steps that the caller joins:
 * `export_due` hands out a job and `exported` takes in its result.
 */
#include "spend/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace spend {
namespace {

namespace fs = std::filesystem;

// Bytes asked of the file at a time; a longer line grows the buffer.
constexpr std::size_t kChunk = 4 << 20;

// Owns one descriptor and closes it on every way out of `read_lines`. A negative value, from a
// failed open, is held but not closed; copying is off so that no descriptor is closed twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Repeats a read that a signal interrupted. Returns 0 at the end of the file and -1 on another
// error; the caller stops on both.
ssize_t read_at(int fd, char* into, std::size_t n, std::uint64_t at) {
  for (;;) {
    ssize_t got = pread(fd, into, n, static_cast<off_t>(at));
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

std::vector<fs::path> claude_helpers(const fs::path& transcript) {
  std::vector<fs::path> found;
  std::error_code ec;
  // For "/a/x.jsonl" this lists "/a/x/subagents". A missing folder sets `ec`, so the loop is
  // skipped and the list stays empty.
  fs::directory_iterator it(transcript.parent_path() / transcript.stem() / "subagents", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".jsonl") found.push_back(it->path());
  std::sort(found.begin(), found.end());
  return found;
}

void Source::refresh(const fs::path& log, const Stores& stores) {
  switch (kind) {
    case Kind::claude: {
      std::vector<fs::path> files{log};
      for (auto& helper : claude_helpers(log)) files.push_back(std::move(helper));
      // A helper's file that shrank emptied the whole source: read the
      // files before it again, so this report doesn't miss their calls.
      bool again = false;
      // The transcript at index 0 needs no second pass: if it shrank, the source was emptied
      // before any helper was read, so the helpers are then read from their start.
      for (std::size_t i = 0; i < files.size(); ++i)
        if (read_lines(files[i]) && i > 0) again = true;
      if (again)
        for (const auto& file : files) read_lines(file);
      return;
    }
    case Kind::codex:
    case Kind::grok:
      read_lines(log);
      return;
    case Kind::vibe: {
      auto changed = stores.vibe_stamp ? stores.vibe_stamp(log) : std::nullopt;
      if (!changed) return;
      std::string text = changed->first + ":" + std::to_string(changed->second);
      // An unchanged stamp ends the refresh before the costlier read of all state records.
      if (stamp == text) return;
      stamp = std::move(text);
      auto states = stores.vibe_states ? stores.vibe_states(log) : std::nullopt;
      if (!states) return;
      auto got = logs::vibe(*states, stores.vibe_model ? stores.vibe_model(log) : std::nullopt);
      calls = std::move(got.calls);
      recorded = got.counted;
      replied = !got.counted && !states->empty();
      return;
    }
    case Kind::opencode:
      return;
  }
}

bool Source::read_lines(const fs::path& file) {
  // O_NONBLOCK keeps the open itself from waiting on a pipe, before fstat can tell what the file
  // is.
  Fd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  // Only plain files: a pipe or a device in the log's place could block.
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  auto known = offsets.find(file);
  std::uint64_t consumed = known == offsets.end() ? 0 : known->second;
  bool over = false;
  if (size < consumed) {
    start_over();
    consumed = 0;
    over = true;
  }
  std::string buffer;  // bytes after the last complete line
  // `size` is fixed at the fstat above, so bytes appended during the loop wait for the next
  // refresh.
  while (consumed + buffer.size() < size) {
    const std::size_t old = buffer.size();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - consumed - old));
    buffer.resize(old + want);
    ssize_t got = read_at(fd.get(), buffer.data() + old, want, consumed + old);
    if (got <= 0) {
      buffer.resize(old);
      break;
    }
    buffer.resize(old + static_cast<std::size_t>(got));
    // Only the new bytes are searched, as what was left in the buffer holds no newline.
    const void* nl = memrchr(buffer.data() + old, '\n', static_cast<std::size_t>(got));
    if (nl == nullptr) continue;
    const std::size_t end = static_cast<const char*>(nl) - buffer.data();
    take_lines(std::string_view(buffer).substr(0, end));
    // With "ab\ncd" in the buffer, `end` is 2: "ab" is taken, `consumed` grows by 3 and "cd"
    // stays. A tail without a newline isn't counted, so the next refresh reads it again once it's
    // complete.
    consumed += end + 1;
    buffer.erase(0, end + 1);
  }
  // `over` must be tested first: after `start_over` the iterator `known` points into a map that
  // was replaced.
  if (over || known == offsets.end() || known->second != consumed) offsets[file] = consumed;
  return over;
}

// Expects text without its final newline, as `read_lines` cuts it; otherwise an empty last line
// would be parsed too.
void Source::take_lines(std::string_view text) {
  for (;;) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    switch (kind) {
      case Kind::claude:
        take(logs::claude(line));
        break;
      case Kind::codex:
        // This parser is a member, so its state lasts from one refresh to the next, until
        // `start_over` replaces it.
        take(codex.line(line));
        break;
      case Kind::grok:
        for (auto& outcome : logs::grok(line)) take(std::move(outcome));
        break;
      case Kind::vibe:
      case Kind::opencode:
        break;
    }
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

void Source::take(logs::Outcome outcome) {
  if (std::holds_alternative<logs::Reply>(outcome)) replied = true;
  auto* line = std::get_if<logs::Line>(&outcome);
  if (line == nullptr) return;
  recorded = true;
  if (!line->key) {
    calls.push_back(std::move(line->call));
    return;
  }
  // The size before the push is the new call's index. With 3 calls held, a new key maps to 3 and
  // its call lands in calls[3]; the same key later overwrites that slot, so its tokens aren't
  // summed twice.
  auto [at, fresh] = ids.try_emplace(*line->key, calls.size());
  if (fresh)
    calls.push_back(std::move(line->call));
  else
    calls[at->second] = std::move(line->call);  // the later record of a call wins
}

Used Source::used_on(std::string_view day, const DayOf& day_of) const {
  Used used;
  for (const Call& call : calls)
    if (day_of(call.at) == day) used.add(call);
  return used;
}

std::optional<Export> Source::export_due(const fs::path& log, const Stores& stores, clocks::Steady now) {
  auto id = stores.opencode_id ? stores.opencode_id(log) : std::nullopt;
  if (!id) return std::nullopt;
  auto database = stores.opencode_stamp ? stores.opencode_stamp() : std::nullopt;
  if (!database || stamp == database) return std::nullopt;
  // A try at second 0 blocks one at 59 and allows one at 60. The time is noted only when a job is
  // handed out, so refused calls don't push the next one back.
  if (exported_at && now - *exported_at < kExportEvery) return std::nullopt;
  exported_at = now;
  return Export{std::move(*id), std::move(*database)};
}

void Source::exported(const Export& done, const nlohmann::json& exported) {
  // The stamp was taken before the export ran. A database change during the run therefore differs
  // from it and makes another export due.
  stamp = done.stamp;
  auto got = logs::opencode(exported);
  calls = std::move(got.calls);
  recorded = got.counted;
  replied = !got.counted;
}

// Keeps just the kind. The offsets of all files go too, since calls from different files share one
// list and can't be taken out singly.
void Source::start_over() {
  Source fresh(kind);
  *this = std::move(fresh);
}

}  // namespace spend
