// The cache of agents' conversations: where each pane's conversation
// lives (found again when older than 3 s, with the pane server's word on
// the pane's processes kept while they run: session/foreground.h) and its
// transcript, read only
// from where the last read ended. Claude Code, Codex and Grok files are
// fed incrementally; a Mistral Vibe store is rebuilt when its stamp moves
// and an OpenCode session when its database moved, paced while it keeps
// changing (session/opencode_pace.h). A read goes in three steps so that
// the service's cache, behind "sessions lock", is locked only to copy out
// what it knows of a pane and to merge the result back: locating and
// reading the files (child programs included) happen outside it
// (`read_shared`). The talk delivery loop owns a cache of its own and
// calls it directly.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/env/env.h"
#include "sync/sync.h"
#include "session/opencode.h"
#include "session/opencode_pace.h"
#include "panex/flocket.h"
#include "panex/records.h"
#include "session/locate.h"
#include "session/transcript.h"
#include "session/vibe.h"

namespace session {

// One file an agent's transcript shows it editing.
struct Edited {
  std::string path;
  bool running = false;  // a call editing it hasn't finished
};

// What an agent's transcript says of it; moments in ms since the epoch.
struct Summary {
  std::optional<SameError> same_error;
  std::optional<std::uint64_t> latest_ms;           // its newest event
  std::optional<std::uint64_t> turn_started_ms;     // the last request
  std::optional<std::uint64_t> helpers_written_ms;  // its helper agents' newest write
  std::vector<std::uint64_t> turn_ms;               // lengths of past turns
  std::vector<std::string> edited;
  std::optional<std::string> title;
  std::optional<std::string> activity;
  std::optional<std::string> last_said;
  std::optional<std::string> turn_started;  // the last request's time as written
  std::optional<std::string> mode;          // Claude Code's permission mode
  std::optional<Reply> waiting_reply;
  std::optional<std::string> asked;
  std::optional<Step> step;
  std::uint64_t changed = 0;
  bool operator==(const Summary&) const = default;
};

// Where the conversations of agents outside the pane server live; told by
// their watcher, which sits above this module.
struct Outside {
  std::function<std::expected<std::filesystem::path, Phrase>(std::string_view pane)> transcript;
  std::function<std::vector<std::filesystem::path>()> transcripts;
};

// One pane's conversation as read: where it lives, and its transcript
// (none when it couldn't be read); valid until the cache's next merge.
struct Read {
  std::expected<std::filesystem::path, Phrase> where;
  const Transcript* transcript = nullptr;
};

class Sessions {
  struct Link {
    std::expected<std::filesystem::path, Phrase> found;
    clocks::Steady found_at;
  };
  // A transcript and the stamps it was read at; `merges` counts how often
  // a read was merged into it, so an older read never replaces a newer.
  struct Conversation {
    Transcript transcript;
    std::optional<vibe::session::Stamp> vibe;
    std::optional<opencode::session::Pace> opencode;
    std::uint64_t merges = 0;
  };

 public:
  // A read on its way: what the cache knew of the pane, copied out by
  // `take`; `fetch` locates the conversation when that wasn't known and
  // reads what is new of it, touching no cache; `merge` puts it back.
  class Reading {
   public:
    void fetch();
    // Only where the conversation lives.
    void locate();

   private:
    friend class Sessions;
    const panex::Flocket* flocket_ = nullptr;
    std::string pane_;
    std::string kind_;
    std::optional<std::string> folder_;
    clocks::Clock* clock_ = nullptr;
    const ::env::Env* env_ = nullptr;
    Outside outside_;
    std::pair<panex::Origin, std::string> key_;
    std::optional<Link> link_;  // the cache's, when still fresh; else found here
    bool located_ = false;      // found here: the cache learns it at the merge
    // What the cache had of the conversation, copied by `take` (no
    // transcript: only where its reading stands)...
    std::optional<std::filesystem::path> held_;  // whose
    std::optional<std::uint64_t> merges_;        // none: it had nothing
    std::uint64_t read_to_ = 0;
    std::optional<vibe::session::Stamp> vibe_;
    std::optional<opencode::session::Pace> opencode_;
    // ...and what `fetch` found: a file's bytes after `read_to_` (from its
    // start when it shrank), or a Vibe store or OpenCode export read whole.
    bool restart_ = false;
    std::string bytes_;
    bool grok_ = false;
    std::optional<std::string> title_, cwd_;
    std::optional<Transcript> rebuilt_;
    bool fetched_ = false;
    bool readable_ = false;

    bool read_vibe(const std::filesystem::path& folder);
    bool read_opencode(const std::string& id);
    bool read_file(const std::filesystem::path& path);
  };

  // `env` gives each agent's folders (CLAUDE_CONFIG_DIR, CODEX_HOME and
  // the like) and must outlive the cache.
  explicit Sessions(clocks::Clock& clock = clocks::real(), Outside outside = {},
                    const ::env::Env& env = ::env::process());
  void use_env(const ::env::Env& env) { env_ = &env; }

  Reading take(const panex::Flocket& flocket, const std::string& pane, std::string_view kind,
               const std::optional<std::string>& folder) const;
  // A read of a conversation whose place is known.
  Reading take(const std::filesystem::path& path) const;
  Read merge(Reading&& reading);

  // The three steps at once, for a cache no other thread uses.
  std::expected<std::filesystem::path, Phrase> path(const panex::Flocket& flocket, const std::string& pane,
                                                    std::string_view kind, const std::optional<std::string>& folder);
  Read read(const panex::Flocket& flocket, const std::string& pane, std::string_view kind,
            const std::optional<std::string>& folder);
  // The transcript brought up to date; valid until the next call.
  const Transcript* read(const std::filesystem::path& path);
  std::expected<std::vector<Message>, Phrase> chat(const panex::Flocket& flocket, const std::string& pane,
                                                   std::string_view kind, const std::optional<std::string>& folder);
  std::optional<std::vector<Edited>> edits(const panex::Flocket& flocket, const std::string& pane,
                                           std::string_view kind, const std::optional<std::string>& folder);
  std::optional<Summary> summary(const panex::Flocket& flocket, const std::string& pane, std::string_view kind,
                                 const std::optional<std::string>& folder);

  // What a read says; `folder` is the pane's working folder.
  static std::expected<std::vector<Message>, Phrase> chat(const Read& read);
  static std::optional<std::vector<Edited>> edits(const Read& read, const std::optional<std::string>& folder);
  std::optional<Summary> summary(const Read& read);

  // Drops what belongs to panes that are no longer listed.
  void retain_panes(const std::vector<std::pair<panex::Origin, std::string>>& listed);

 private:
  void hold(Reading& reading, const std::filesystem::path& path) const;

  clocks::Clock* clock_;
  const ::env::Env* env_;
  Outside outside_;
  std::map<std::pair<panex::Origin, std::string>, Link> links_;
  std::map<std::filesystem::path, Conversation> conversations_;
};

// A read of the pane's conversation from a cache that threads share, its
// lock taken only to take and to merge; `use(sessions, read)` runs under
// it on the merged read.
template <class Use>
decltype(auto) read_shared(locks::Named<Sessions>& cache, const panex::Flocket& flocket, const std::string& pane,
                           std::string_view kind, const std::optional<std::string>& folder, Use&& use) {
  auto reading = cache.with([&](const Sessions& s) { return s.take(flocket, pane, kind, folder); });
  reading.fetch();
  return cache.with([&](Sessions& s) { return use(s, s.merge(std::move(reading))); });
}

// Only where it lives, found the same way.
std::expected<std::filesystem::path, Phrase> path_shared(locks::Named<Sessions>& cache, const panex::Flocket& flocket,
                                                         const std::string& pane, std::string_view kind,
                                                         const std::optional<std::string>& folder);

// What the transcript says of the agent, as of `now_ms`.
Summary summarize(const Transcript& transcript, const std::filesystem::path& path, std::uint64_t now_ms);

// The question with which a text ends, or none.
std::optional<std::string> ends_asking(std::string_view text);
// The first line that isn't blank, its words joined by single spaces and
// cut to 200 characters with "…"; none when every line is blank.
std::optional<std::string> asked_line(std::string_view text);
// The larger of `start` and the newest write time of the folder's ".jsonl"
// files, ms since the epoch.
std::optional<std::uint64_t> helpers_written_ms(const std::filesystem::path& folder,
                                                std::optional<std::uint64_t> start);

// A tool line of a Mistral Vibe or OpenCode call: its first detail line
// clipped, its files, and for a finished call its status and length.
Message call_line(std::string id, const std::string& name, const std::string& detail, std::string at, bool running,
                  bool failed, std::optional<std::uint64_t> took_ms);

}  // namespace session
