// Delivering the messages the talk rules let go, and watching what a
// question led to. The delivery thread types a short notice into the
// receiver's pane of the service's own pane-server instance once its
// screen is free (no question, no half-typed prompt); the receiver fetches
// the message itself with check_messages. After an answer-only question
// the watch reads the receiver's transcript and notes on the thread what
// its turn changed.
//
//   threads::spawn([=] { talk::deliver_forever(talk, inbox, own); });
//
// The one thread of the talk book that drives a pane server and sleeps. It
// takes "talk lock" and "inbox lock" in turn, never both, and holds
// neither while it reads a screen, types or reads a transcript.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inbox/inbox.h"
#include "panex/flocket.h"
#include "session/sessions.h"
#include "sync/sync.h"
#include "talk/talk.h"

namespace talk {

// Whether a pane may be typed into now.
enum class Gate { question, draft, free };
// A question on the plain screen, else a draft by the kind's detector on
// the screen with its escape codes, else free.
Gate can_deliver_to(std::string_view kind, std::string_view plain, std::string_view ansi);

// Whether the person has typed something not sent yet into the input
// field; each takes the screen with its escape codes. `has_draft` serves
// Claude Code and every kind without a detector of its own.
bool has_draft(std::string_view screen);
bool codex_has_draft(std::string_view screen);
bool opencode_has_draft(std::string_view screen);
bool vibe_has_draft(std::string_view screen);
bool grok_has_draft(std::string_view screen);

// Whether the first visible text after the first `marker` on the line is
// drawn faint or grey (a placeholder, not typed text).
bool dim_after(std::string_view line, std::string_view marker);

// Whether an agent's command line carries the talk tools, in the form
// Claude Code or Codex is given them.
bool has_tools(const std::vector<std::string>& argv);

// The notice typed into the receiver's pane.
std::string delivery_prompt(const Message& message);
// "via Vorn (thread t1)": how the notice is known in a transcript.
std::string thread_marker(std::string_view thread);

// Types the notice of every approved message whose receiver, in the
// service's own panes, is free, and marks it delivered.
void deliver_once(locks::Named<Talk>& talk, locks::Named<inbox::Inbox>& inbox, const panex::Flocket& own,
                  std::uint64_t now);

// What a watched turn came to.
struct Turn {
  enum class Kind { changed, ended, open };
  Kind kind = Kind::open;
  std::string changes;  // when changed: "edited <path>", "ran `<command>`"
  bool operator==(const Turn&) const = default;
};
// The turn of the delivering prompt of `thread` in a Claude Code transcript.
Turn scan_turn(std::string_view transcript, std::string_view thread);
// The text of a prompt record; none for any other record (tool results included).
std::optional<std::string> prompt_text(const nlohmann::json& record);
// Whether running the shell command line would change something.
bool changes(std::string_view command);

// One pass over the watches: a turn that changed something or ended
// closes its watch; one that can't be read closes after an hour.
void watch_once(locks::Named<Talk>& talk, locks::Named<inbox::Inbox>& inbox, const panex::Flocket& own,
                session::Sessions& sessions, std::uint64_t now);

// Every second: a delivery pass, then a watch pass. Never returns.
[[noreturn]] void deliver_forever(locks::Shared<Talk> talk, locks::Shared<inbox::Inbox> inbox, panex::Flocket own);

}  // namespace talk
