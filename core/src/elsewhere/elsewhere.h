// Agents outside the pane servers: the Claude Code and Codex sessions the
// person runs in an ordinary terminal, an editor, tmux, screen, over ssh
// or in a pane-server session the service doesn't watch. A scan
// (elsewhere/scan.h) reads the process table, Claude Code's per-process
// session files, and for Codex the files it holds open and the rollout it
// writes; `update` turns each scan into inbox entries of the
// origin "elsewhere" (read only) and into the table of known agents the
// rest of the service looks up.
//
//   elsewhere::watch_forever(inbox, waiting);     // at start: one scan, then a thread
//   if (auto known = elsewhere::lookup(pane_id)) ... known->place ...
//
// Locks: the table sits behind "elsewhere lock", taken for one look or
// one replacement. `update` rates the hook's questions first, then holds
// "inbox lock" for the rest and takes "elsewhere lock" inside it, so
// "inbox lock" always comes first.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elsewhere/scan.h"
#include "inbox/inbox.h"
#include "sync/sync.h"

namespace elsewhere {

// One outside agent as the table keeps it.
struct Known {
  std::string started;               // its process's start, as ps prints it
  std::optional<std::string> place;  // where it runs: "iTerm", "VS Code", "tmux", "ssh", "panex"
  std::optional<std::string> session_id;
  std::optional<std::filesystem::path> transcript;
  std::optional<std::string> waiting_for;  // what it waits for, while it waits
  std::optional<std::string> name;         // the name its session carries
  std::string kind;                        // "claude" or "codex"
  std::uint32_t pid = 0;
  bool operator==(const Known&) const = default;
};

// The agent by the pane id of its inbox entry.
std::optional<Known> lookup(std::string_view id);
// The id of an agent of that session; any one when several have it.
std::optional<std::string> pane_for_session(std::string_view session_id);
// "it isn't running any more", "its conversation hasn't been written yet".
std::expected<std::filesystem::path, std::string> transcript(std::string_view id);
std::vector<std::filesystem::path> transcripts();

// Brings the inbox's "elsewhere" entries and the table in step with one
// scan's agents, under "inbox lock" but for the first rating of a
// question. `waiting` gives the question a permission request of that
// agent holds in the hook, if any.
using Waiting = std::function<std::optional<question::Question>(std::string_view id)>;
void update(locks::Named<inbox::Inbox>& inbox, const std::vector<Found>& found, const Waiting& waiting);

// A name for a new entry: the folder's last component folded into small
// letters, digits, "_" and "-", at most 40 characters ("agent" when
// nothing is left), with "-2", "-3"... while a target of the inbox has it.
std::string free_name(const std::string& cwd, const inbox::Inbox& inbox);

// One scan on this thread, then on a thread of its own a scan each time
// something moved (elsewhere/changes.h): a session file or a rollout
// written, a folder made, an agent's process ended; after a scan, what
// moves within 1.5 s makes one next scan. A write only to the rollouts of
// known Codex agents just follows their new lines. While nothing moves it
// costs nothing; a scan costs one pass over /proc (two small reads a
// process, no program), the session files and each Codex process's open
// files. Where the system tells no such events, a scan every 1.5 s (and
// `lsof` for each Codex process where there is no /proc). `waiting` is the
// hook's (its server looks the agents up here).
void watch_forever(locks::Shared<inbox::Inbox> inbox, Waiting waiting);

}  // namespace elsewhere
