// The cache of agents' conversations: where each pane's conversation
// lives (found again when older than 3 s) and its transcript, read only
// from where the last read ended. Claude Code, Codex and Grok files are
// fed incrementally; a Mistral Vibe store is rebuilt when its stamp moves
// and an OpenCode session at most once per 1.5 s while its database
// changes. The service's cache is used only under "sessions lock", held
// for a whole call (child programs included); the talk delivery loop owns
// one of its own.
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
#include "session/opencode.h"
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
};

// Where the conversations of agents outside the pane server live; told by
// their watcher, which sits above this module.
struct Outside {
  std::function<std::expected<std::filesystem::path, Phrase>(std::string_view pane)> transcript;
  std::function<std::vector<std::filesystem::path>()> transcripts;
};

class Sessions {
 public:
  explicit Sessions(clocks::Clock& clock = clocks::real(), Outside outside = {});

  std::expected<std::filesystem::path, Phrase> path(const panex::Flocket& flocket, const std::string& pane,
                                                    std::string_view kind, const std::optional<std::string>& folder);
  // The transcript brought up to date; valid until the next call.
  const Transcript* read(const std::filesystem::path& path);
  std::expected<std::vector<Message>, Phrase> chat(const panex::Flocket& flocket, const std::string& pane,
                                                   std::string_view kind, const std::optional<std::string>& folder);
  std::optional<std::vector<Edited>> edits(const panex::Flocket& flocket, const std::string& pane,
                                           std::string_view kind, const std::optional<std::string>& folder);
  std::optional<Summary> summary(const panex::Flocket& flocket, const std::string& pane, std::string_view kind,
                                 const std::optional<std::string>& folder);
  // Drops what belongs to panes that are no longer listed.
  void retain_panes(const std::vector<std::pair<panex::Origin, std::string>>& listed);

 private:
  struct Link {
    std::expected<std::filesystem::path, Phrase> found;
    clocks::Steady found_at;
  };
  struct OpenCodeStamp {
    opencode::session::Stamp stamp;
    clocks::Steady taken_at;
  };

  const Transcript* read_vibe(const std::filesystem::path& folder);
  const Transcript* read_opencode(const std::filesystem::path& path, const std::string& id);
  const Transcript* read_file(const std::filesystem::path& path);

  clocks::Clock* clock_;
  Outside outside_;
  std::map<std::pair<panex::Origin, std::string>, Link> links_;
  std::map<std::filesystem::path, Transcript> transcripts_;
  std::map<std::filesystem::path, vibe::session::Stamp> vibe_stamps_;
  std::map<std::filesystem::path, OpenCodeStamp> opencode_stamps_;
};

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
