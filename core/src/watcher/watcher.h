// The pane watcher: keeps the inbox in step with one pane-server instance.
// It sweeps all agents (list, read each screen, parse its question, put it
// in the inbox, drop agents that left), then follows the server's event
// stream and re-reads only the pane an event names, sweeping again after
// every quiet second. The stream covers the panes the server makes later
// too, so an agent that asks as it starts (Claude Code's folder trust) is
// read at its first events. An agent an event shows blocked with no
// question readable yet is still drawing its dialog (OpenCode draws the
// buttons a frame before the command they ask about, and a web fetch's
// address a second after them): its screen is read again every few frames
// until a question shows, the agent moves on, or 3 s passed since the last
// event. It also drives the Mistral Vibe scan and hands entries that
// waited too long to the alert poster.
//
// The quiet sweep (every second without events) stays because some
// changes come without an event: agents that left, kinds whose state the
// server doesn't tell (Grok), and the next question drawn where one was
// already up. So
// it lists the agents (one exchange on the server's socket, no program
// started where the server has one) and re-reads only the screens where
// one of those can hide: agents new or listed otherwise than at their last
// reading, of a kind the server doesn't tell, or asking or blocked. An
// idle flocket of claude, codex, opencode or Vibe agents costs one listing
// a second, and the Vibe scan's pane listing every second while a pane
// shows Vibe, else every 3 s. A flocket with no agent has none of those
// changes: its quiet seconds wait on the events (which cover the panes made
// later), sweeping only when the Vibe scan is due; Vorn's own instance with
// no pane at all waits on its events alone, as every pane there is one the
// service opens for an agent. The first sweep of every
// subscription reads every screen and lists every pane.
//
//   watcher::Watcher w(flocket, inbox);   // one per instance, on its own thread
//   w.run();                              // never returns
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "inbox/inbox.h"
#include "panex/error.h"
#include "panex/flocket.h"
#include "panex/records.h"
#include "question/question.h"
#include "settings/kept.h"
#include "settings/settings.h"
#include "sync/sync.h"
#include "vibe/vibe.h"
#include "watcher/internal/source.h"

namespace watcher {

// What a watcher waits with and writes to; the defaults are the real ones.
struct Options {
  clocks::Clock* clock = &clocks::real();
  // How long the event stream may stay silent before a full sweep.
  std::chrono::milliseconds quiet = std::chrono::seconds(1);
  // Receives each log line without its line feed.
  std::function<void(std::string_view)> log;
};

class Watcher {
 public:
  Watcher(panex::Flocket flocket, locks::Shared<inbox::Inbox> inbox, Options options = {});

  [[noreturn]] void run();

  // One turn of `run`: a sweep and, with a socket path, the event stream
  // until it ends or the set of panes changes; or a pause after a failure.
  void round();

  // Which screens a sweep reads: every one, or only where a change can
  // hide from the event stream (the quiet sweep's).
  enum class Screens { all, moved };
  // One sweep; the listed agents' pane ids in the server's order.
  std::expected<std::vector<std::string>, panex::Error> sweep(Screens screens = Screens::all);

  // The question on one agent's screen; none when it can't be read.
  std::optional<question::Question> question_for(const panex::Agent& agent) const;

  // Hands the entries due for an alert to the alert poster.
  void announce();

  panex::Origin origin() const { return origin_; }

 private:
  // One agent's screen read and parsed; `read` false when it couldn't be.
  struct Reading {
    bool read = false;
    std::optional<question::Question> question;
  };
  Reading read(const panex::Agent& agent) const;
  // The agents listed, but in Vorn's own instance none in a terminal of its
  // set-up (a sign-in runs the agent's program, which is no agent).
  std::expected<std::vector<panex::Agent>, panex::Error> list_agents();
  // Whether a quiet sweep may leave the agent as last read.
  bool unmoved(const panex::Agent& agent, const inbox::Inbox& in) const;
  // Re-reads the one pane an event names; notes whether it is drawing.
  void refresh(const std::string& pane_id);
  // Follows one subscription; returns when it ends or the panes changed.
  void follow(const std::filesystem::path& socket_path, const std::vector<std::string>& panes);
  // Notes a sweep's outcome for the outage and recovery lines.
  void note_sweep(const std::expected<std::vector<std::string>, panex::Error>& swept);
  void log(const std::string& line) const;

  panex::Flocket flocket_;
  Source source_;
  panex::Origin origin_;
  locks::Shared<inbox::Inbox> inbox_;
  settings::Kept kept_settings_;  // read again by each sweep, only the watcher's thread
  locks::Named<settings::Settings> settings_;
  locks::Named<vibe::Scan> vibes_;
  Options options_;
  bool failing_ = false;
  // Each agent's record as the pane server listed it when its screen was
  // last read; only the watcher's own thread touches it.
  std::map<std::string, panex::Agent> read_;
  // Panes shown blocked whose question could not be read yet.
  std::set<std::string> drawing_;
};

}  // namespace watcher
