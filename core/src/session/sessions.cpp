/*
 * Keeps agents' conversations parsed in memory and answers paths, chats, edited files and
 * summaries from them. A read has three steps: `take` copies the cached state into a `Reading`,
 * `locate` and `fetch` do the slow file and command work on that copy alone, and `merge` writes
 * the outcome back. The middle step touches neither cache map, so a shared cache needs its lock
 * only for the first and last. `links_` says where a pane's conversation was found,
 * `conversations_` holds the transcript for each path, and a merge count shows whether a copy is
 * still current.
 */
#include "session/sessions.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "agent_kind/agent_kind.h"
#include "base/files/files.h"
#include "session/grok.h"
#include "text/text.h"
#include "session/walk.h"
#include "base/utf8/utf8.h"

namespace session {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// How long a pane's link is reused, a failed search included: one made at 10 s serves until just
// before 13 s.
constexpr auto kLinkFor = std::chrono::seconds(3);
constexpr std::size_t kReadChunk = 1 << 20;
// Tested before each slice, so the rest of a longer file is left for later reads.
constexpr std::size_t kMostPerRead = 64 << 20;

// A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
std::uint64_t wall_ms(clocks::Clock& clock) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Half of the key in `links_`: the same pane id under the other origin has an entry of its own.
panex::Origin origin_of(const panex::Flocket& flocket) {
  return flocket.session_name ? panex::Origin::Vorn : panex::Origin::Yours;
}

}  // namespace

// Only the shown detail is cut to one line of 120; `files_of` gets the whole of it. A running call
// keeps its initial status and drops `took_ms`.
Message call_line(std::string id, const std::string& name, const std::string& detail, std::string at, bool running,
                  bool failed, std::optional<std::uint64_t> took_ms) {
  Message line =
      Message::tool(std::move(id), name, clip(first_line(detail), 120), std::move(at), files_of(name, detail));
  if (!running) {
    line.status = failed ? ToolStatus::failed : ToolStatus::done;
    line.took_ms = took_ms;
  }
  return line;
}

Sessions::Sessions(clocks::Clock& clock, Outside outside, const ::env::Env& env)
    : clock_(&clock), env_(&env), outside_(std::move(outside)) {}

// Changes nothing in the cache. The pane, kind and folder are copied, but the flocket is kept by
// pointer and must outlive the `Reading`'s `locate`.
Sessions::Reading Sessions::take(const panex::Flocket& flocket, const std::string& pane, std::string_view kind,
                                 const std::optional<std::string>& folder) const {
  Reading reading;
  reading.flocket_ = &flocket;
  reading.pane_ = pane;
  reading.kind_ = std::string(kind);
  reading.folder_ = folder;
  reading.clock_ = clock_;
  reading.env_ = env_;
  reading.outside_ = outside_;
  reading.key_ = std::pair(origin_of(flocket), pane);
  // The conversation last found is copied even when its link is due to be
  // found again: it is nearly always found in the same place.
  if (auto it = links_.find(reading.key_); it != links_.end()) {
    if (clock_->now() - it->second.found_at < kLinkFor) reading.link_ = it->second;
    if (it->second.found) reading.held_ = *it->second.found;
  }
  if (reading.held_) hold(reading, *reading.held_);
  return reading;
}

// Copies what a read needs to go on from the last one, not the transcript itself. With nothing
// cached, `merges_` stays empty, which `merge` reads as "a new entry is expected".
void Sessions::hold(Reading& reading, const fs::path& path) const {
  auto it = conversations_.find(path);
  if (it == conversations_.end()) return;
  reading.merges_ = it->second.merges;
  reading.read_to_ = it->second.transcript.read_to;
  reading.vibe_ = it->second.vibe;
  reading.opencode_ = it->second.opencode;
}

// The link is filled in here, so `locate` returns at once and `merge` stores no link for a pane.
Sessions::Reading Sessions::take(const fs::path& path) const {
  Reading reading;
  reading.clock_ = clock_;
  reading.env_ = env_;
  reading.link_ = Link{path, clock_->now()};
  reading.held_ = path;
  hold(reading, path);
  return reading;
}

void Sessions::Reading::locate() {
  if (link_) return;
  const std::string_view kind = kind_;
  std::expected<fs::path, Phrase> found;
  const auto known = agent_kind::parse(kind);
  if (!known) {
    found =
        std::unexpected("only Claude Code, Codex, Mistral Vibe, OpenCode and Grok conversations can be read so far");
  } else if (flocket_->outside) {
    // Outside agents are told by their watcher each time, never cached.
    link_ = Link{outside_.transcript ? outside_.transcript(pane_)
                                     : std::unexpected(Phrase("its conversation hasn't been written yet")),
                 clock_->now()};
    return;
  } else {
    switch (*known) {
      case agent_kind::Kind::vibe:
        found = vibe_session(*flocket_, pane_, *env_);
        break;
      case agent_kind::Kind::grok:
        found = grok_session(*flocket_, pane_, *env_);
        break;
      case agent_kind::Kind::opencode:
        found = opencode_session(*flocket_, pane_, folder_, *env_);
        break;
      case agent_kind::Kind::codex:
        found = codex_session(*flocket_, pane_, *env_);
        break;
      // The agent can be running before its transcript exists. That error is kept as a link too,
      // so the file is noticed once the link has aged out.
      case agent_kind::Kind::claude: {
        auto claude = running(*flocket_, pane_, folder_, *env_);
        std::error_code ec;
        if (!claude)
          found = std::unexpected(claude.error());
        else if (!fs::exists(claude->transcript, ec))
          found = std::unexpected("its conversation hasn't been written yet");
        else
          found = claude->transcript;
        break;
      }
    }
  }
  link_ = Link{std::move(found), clock_->now()};
  // Has `merge` store this link. One copied by `take` is not written back, since it could replace
  // a newer one.
  located_ = true;
}

// Expects a `Reading` fresh from `take`. When the search failed nothing is fetched, and `merge`
// passes the error on.
void Sessions::Reading::fetch() {
  locate();
  if (!link_->found) return;
  const fs::path& path = *link_->found;
  if (held_ != path) {
    // Found somewhere new: what was copied is another conversation's.
    merges_.reset();
    read_to_ = 0;
    vibe_.reset();
    opencode_.reset();
  }
  // Set before the outcome is known: a read that fails still merges what it gathered, such as the
  // bytes before the failure.
  fetched_ = true;
  std::error_code ec;
  // The path's form picks the reader, not the agent's kind, so a read by path alone works as well:
  // a folder, then a path that carries an OpenCode session id, then a plain log.
  if (fs::is_directory(path, ec))
    readable_ = read_vibe(path);
  else if (auto id = opencode::session::id_in(path))
    readable_ = read_opencode(*id);
  else
    readable_ = read_file(path);
}

// Applies a reading only if the conversation is as it was when copied. Two reads may both copy
// count 4: the first to merge makes it 5, and the second finds 4 against 5 and is dropped, or the
// same bytes would be fed twice. A new entry accepts only a reading that copied none: if the
// conversation was dropped from the cache meanwhile, the bytes may start mid-file and can't begin
// a transcript.
Read Sessions::merge(Reading&& reading) {
  if (reading.located_) links_.insert_or_assign(reading.key_, *reading.link_);
  Read read{reading.link_ ? reading.link_->found : std::unexpected(Phrase()), nullptr};
  if (!reading.fetched_) return read;
  auto [it, fresh] = conversations_.try_emplace(*read.where);
  Conversation& held = it->second;
  // Another read merged since this one took its copy: it is the newer.
  if (fresh ? !reading.merges_ : reading.merges_ == held.merges) {
    Transcript& transcript = held.transcript;
    // Must come before the feed: after a restart `bytes_` begins at the start of the file, and the
    // old messages would otherwise stay in front.
    if (reading.restart_) transcript = Transcript{};
    if (!reading.bytes_.empty()) {
      transcript.feed(reading.bytes_);
      transcript.read_to += reading.bytes_.size();
    }
    if (reading.grok_) {
      transcript.title = std::move(reading.title_);
      transcript.cwd = std::move(reading.cwd_);
    }
    // Vibe and OpenCode conversations are replaced whole. With no rebuild, as when the stamp
    // hadn't moved, the held transcript stays.
    if (reading.rebuilt_) transcript = std::move(*reading.rebuilt_);
    held.vibe = reading.vibe_;
    // Stored even without a rebuild, so that the look `due` noted counts at the next read.
    held.opencode = reading.opencode_;
    ++held.merges;
  }
  // Points into the cache: later merges change what it shows and `retain_panes` can erase it, so
  // it must be used under the same lock as this call.
  if (reading.readable_) read.transcript = &held.transcript;
  return read;
}

bool Sessions::Reading::read_vibe(const fs::path& folder) {
  // Taken before the entries are read: a write in between leaves an older stamp behind, and the
  // next read finds the change.
  auto stamp = vibe::session::stamp(folder);
  if (!stamp) return false;
  if (merges_ && vibe_ == *stamp) return true;
  auto entries = vibe::session::entries(folder);
  if (!entries) return false;
  Transcript fresh;
  fresh.cwd = vibe::session::working_directory(folder);
  for (const auto& entry : *entries) {
    const std::string at = vibe::session::iso_ms(walk::unsigned_at(entry, {"createdAt"}).value_or(0));
    const std::string type = walk::text_at(entry, {"type"});
    const std::string role = walk::text_at(entry, {"role"});
    // User messages from any other source are not taken as requests.
    if (type == "message" && role == "user" && walk::text_at(entry, {"source"}) == "turn_start") {
      fresh.request(vibe::session::message_text(entry), at);
    } else if (type == "message" && role == "assistant") {
      const std::string said(text::trim(vibe::session::message_text(entry)));
      if (!said.empty()) fresh.push(Message::agent(said, at));
    } else if (auto call = vibe::session::call(entry)) {
      auto [name, detail] = vibe::session::chat_tool(*call);
      fresh.note_named(call->id, name, detail);
      if (name == "Edit" || name == "Write") fresh.add_edited(detail);
      // Times out of order give 0 instead of wrapping: created 500 and updated 400 is 0 ms.
      const std::uint64_t took = call->updated_ms > call->created_ms ? call->updated_ms - call->created_ms : 0;
      fresh.push(call_line(call->id, name, detail, at, call->running, call->failed, took));
    }
  }
  fresh.title = vibe::session::title(folder);
  vibe_ = *stamp;
  rebuilt_ = std::move(fresh);
  return true;
}

// Exports the whole conversation and rebuilds it each time, so `Pace` decides whether the stamp is
// worth a new export. Until then the held transcript stands.
bool Sessions::Reading::read_opencode(const std::string& id) {
  auto stamp = opencode::session::stamp(*env_);
  if (!stamp) return false;
  // Read once, before the export: the time the command takes counts towards the wait before the
  // next one.
  const auto now = clock_->now();
  const bool had = merges_.has_value() && opencode_.has_value();
  if (had && !opencode_->due(*stamp, now)) return true;
  auto program = opencode::session::find_program(*env_);
  std::expected<json, std::string> exported = std::unexpected(std::string());
  if (program) exported = opencode::session::export_(*program, id);
  // Recorded whether or not the export worked, so a failing command is held to the same pace. The
  // stamp is the one from before the export, so a change made during it still shows as new.
  if (opencode_)
    opencode_->read(*stamp, now);
  else
    opencode_.emplace(*stamp, now);
  // After a failure, a conversation already held goes on being shown.
  if (!exported) return had;

  Transcript fresh;
  fresh.cwd = walk::optional_at(*exported, {"info", "directory"});
  if (const json* messages = walk::at(*exported, {"messages"}); messages && messages->is_array())
    for (const auto& message : *messages) {
      const std::string role = walk::text_at(message, {"info", "role"});
      const std::string at = vibe::session::iso_ms(walk::unsigned_at(message, {"info", "time", "created"}).value_or(0));
      const json* parts = walk::at(message, {"parts"});
      if (!parts || !parts->is_array()) continue;
      for (const auto& part : *parts) {
        // A part with non-blank text is a message; only one without is tried as a tool call. Text
        // under a role other than user or assistant is left out.
        auto said = opencode::session::part_text(part);
        const std::string_view trimmed = said ? text::trim(*said) : std::string_view();
        if (!trimmed.empty()) {
          if (role == "user") fresh.request(trimmed, at);
          if (role == "assistant") fresh.push(Message::agent(std::string(trimmed), at));
        } else if (auto call = opencode::session::call(part)) {
          auto [name, detail] = opencode::session::chat_tool(*call);
          fresh.note_named(call->id, name, detail);
          if (name == "Edit" || name == "Write") fresh.add_edited(detail);
          std::optional<std::uint64_t> took;
          // Without an end there is no duration. Start 1000 and end 1800 give 800 ms; an end
          // before the start gives 0.
          if (call->end) took = *call->end > call->start ? *call->end - call->start : 0;
          Message line =
              call_line(call->id, name, detail, vibe::session::iso_ms(call->start), call->running, call->failed, took);
          // `call_line` drops the duration of a running call; one that has an end gets it back
          // here.
          if (call->running) line.took_ms = took;
          fresh.push(std::move(line));
        }
      }
    }
  fresh.title = opencode::session::title(*exported);
  rebuilt_ = std::move(fresh);
  return true;
}

// Reads only what was added since the last merge and leaves it in `bytes_`; `merge` feeds it to
// the transcript and moves `read_to` on.
bool Sessions::Reading::read_file(const fs::path& path) {
  auto file = ::files::open(path);
  if (!file) return false;
  const std::uint64_t length = file->size;
  // A file shorter than what was already read is not the one read before. With 5000 bytes read and
  // 1200 there now, all 1200 are read from the start and the old transcript is thrown away.
  if (length < read_to_) restart_ = true, read_to_ = 0;
  if (length == read_to_) return true;
  // Read in slices up to the size it had when opened, so a growing file
  // ends the read; what is past the time limit or the most one read holds
  // waits for the next read.
  const auto deadline = clock_->now() + ::files::kReadFor;
  for (std::uint64_t at = read_to_; at < length && bytes_.size() < kMostPerRead && clock_->now() < deadline;) {
    auto slice =
        ::files::read_at(*file, at, static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, length - at)));
    // The slices already in `bytes_` are still merged, so the next read goes on after them, though
    // this one yields no transcript.
    if (!slice || slice->empty()) return false;
    at += slice->size();
    bytes_ += *slice;
  }
  // A Grok log's title and folder come from its folder, not from the log's bytes. `grok_` lets
  // `merge` overwrite both, which it leaves alone for other logs.
  if (grok::session::is_log(path)) {
    const fs::path folder = path.parent_path();
    grok_ = true;
    title_ = grok::session::title(folder);
    cwd_ = grok::session::working_directory(folder);
  }
  return true;
}

// Without a fetch, `merge` stores the link and leaves the conversations untouched.
std::expected<fs::path, Phrase> Sessions::path(const panex::Flocket& flocket, const std::string& pane,
                                               std::string_view kind, const std::optional<std::string>& folder) {
  auto reading = take(flocket, pane, kind, folder);
  reading.locate();
  return merge(std::move(reading)).where;
}

// Runs all three steps in one call, so a lock around it would be held through file reads and
// commands too.
Read Sessions::read(const panex::Flocket& flocket, const std::string& pane, std::string_view kind,
                    const std::optional<std::string>& folder) {
  auto reading = take(flocket, pane, kind, folder);
  reading.fetch();
  return merge(std::move(reading));
}

const Transcript* Sessions::read(const fs::path& path) {
  auto reading = take(path);
  reading.fetch();
  return merge(std::move(reading)).transcript;
}

std::expected<std::vector<Message>, Phrase> Sessions::chat(const panex::Flocket& flocket, const std::string& pane,
                                                           std::string_view kind,
                                                           const std::optional<std::string>& folder) {
  return chat(read(flocket, pane, kind, folder));
}

// Tells a conversation that wasn't found, whose own error is passed on, from one found but
// unreadable. The messages are copied, so the result outlives the cache entry.
std::expected<std::vector<Message>, Phrase> Sessions::chat(const Read& read) {
  if (!read.where) return std::unexpected(read.where.error());
  if (!read.transcript) return std::unexpected("its conversation couldn't be read");
  return std::vector<Message>(read.transcript->messages.begin(), read.transcript->messages.end());
}

std::optional<std::vector<Edited>> Sessions::edits(const panex::Flocket& flocket, const std::string& pane,
                                                   std::string_view kind, const std::optional<std::string>& folder) {
  return edits(read(flocket, pane, kind, folder), folder);
}

// Lists each file once, the latest touched first, leaving out failed calls.
std::optional<std::vector<Edited>> Sessions::edits(const Read& read, const std::optional<std::string>& folder) {
  const Transcript* transcript = read.transcript;
  if (!read.where || !transcript) return std::nullopt;
  const std::optional<std::string> base = transcript->cwd ? transcript->cwd : folder;
  auto resolve = [&](const std::string& file) {
    fs::path p(file);
    // "src/a.cpp" in "/work" becomes "/work/src/a.cpp", so relative and absolute mentions of a
    // file meet. With no base it stays relative.
    if (p.is_relative() && base) p = fs::path(*base) / p;
    return utf8::lossy(p.string());
  };
  std::vector<Edited> out;
  // If a was edited, b is being edited and a later edit of a failed, the result is b running, then
  // a not running.
  for (auto line = transcript->messages.rbegin(); line != transcript->messages.rend(); ++line) {
    if (line->role != Message::Role::tool || line->status == ToolStatus::failed) continue;
    auto files = transcript->call_files.find(line->id);
    if (files == transcript->call_files.end()) continue;
    const bool running = line->status == ToolStatus::running;
    for (const auto& file : files->second) {
      std::string p = resolve(file);
      // One running call is enough to mark the file, even when another call on it is done.
      if (auto it = std::ranges::find(out, p, &Edited::path); it != out.end())
        it->running = it->running || running;
      else
        out.push_back({std::move(p), running});
    }
  }
  // Tracked files have no call to order them by, so those not yet listed go last, as not running.
  for (const auto& file : transcript->tracked)
    if (std::string p = resolve(file); std::ranges::find(out, p, &Edited::path) == out.end())
      out.push_back({std::move(p), false});
  return out;
}

std::optional<Summary> Sessions::summary(const panex::Flocket& flocket, const std::string& pane, std::string_view kind,
                                         const std::optional<std::string>& folder) {
  return summary(read(flocket, pane, kind, folder));
}

// Uses the wall clock, as message times count from 1970; the steady clock serves only ages and
// waits.
std::optional<Summary> Sessions::summary(const Read& read) {
  if (!read.where || !read.transcript) return std::nullopt;
  return summarize(*read.transcript, *read.where, wall_ms(*clock_));
}

// Links of panes no longer listed go first, since the links that remain decide which conversations
// are kept.
void Sessions::retain_panes(const std::vector<std::pair<panex::Origin, std::string>>& listed) {
  const std::set<std::pair<panex::Origin, std::string>> live(listed.begin(), listed.end());
  std::erase_if(links_, [&](const auto& link) { return !live.contains(link.first); });
  std::set<fs::path> kept;
  for (const auto& [key, link] : links_)
    if (link.found) kept.insert(*link.found);
  // Outside panes have no stored link, so their transcripts must be named here or they would be
  // dropped and read again from the start.
  if (outside_.transcripts)
    for (auto& p : outside_.transcripts()) kept.insert(std::move(p));
  std::erase_if(conversations_, [&](const auto& t) { return !kept.contains(t.first); });
}

// Takes the lock twice, briefly, and searches between the two without it, so other panes' reads
// aren't held up by a slow search.
std::expected<fs::path, Phrase> path_shared(locks::Named<Sessions>& cache, const panex::Flocket& flocket,
                                            const std::string& pane, std::string_view kind,
                                            const std::optional<std::string>& folder) {
  auto reading = cache.with([&](const Sessions& s) { return s.take(flocket, pane, kind, folder); });
  reading.locate();
  return cache.with([&](Sessions& s) { return s.merge(std::move(reading)).where; });
}

}  // namespace session
