// Typing an answer once, so that it takes. The keys go only once the
// question has stood on the screen for the agent's settle time (Claude
// Code drops keys that come in the moments after it first draws a prompt;
// OpenCode's dialog must have finished drawing; Codex, Mistral Vibe and
// Grok have none), and only while the pane watcher's newest reading is
// not another question; they go exactly once: a
// slow agent takes them late, and a second press could land on the next
// question or in a text field. After them the screen is followed until
// the question is gone or changed, for 2 s at most, or until the agent's
// program has left the pane (its last screen may stay drawn above the
// shell, as Claude Code's does after "No, exit"); the outcome only says
// what the screen showed, never that the keys should go again. The screen
// is read again a tenth of a millisecond after each read at first, so the
// caller learns of a quick redraw about as soon as the pane server has
// it. Holds no lock; blocks its caller for a few seconds at most.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/clock/clock.h"
#include "question/question.h"

namespace answer_check {

// The pane's screen in the form the question's parser reads; none when it
// could not be read.
using Read = std::function<std::optional<std::string>()>;
// Sends the answer for the screen's current reading of the question; false
// when it could not go (the sender keeps why).
using Type = std::function<bool(const question::Question& fresh)>;
// Whether the program the keys went to has left the pane since; asked
// while the screen still shows the question after the keys.
using Gone = std::function<bool()>;
// The pane watcher's newest reading of the question on the pane (none
// when it read none), asked right before the keys: the watcher may have
// read a dialog that replaced the question after the last look here.
using Newest = std::function<std::optional<question::Question>()>;

// How long the agent's question must stand before it takes keys, counted
// from when it was first seen or, for an agent that draws it over several
// frames, from its last redraw.
struct Settle {
  clocks::Duration time{};
  bool from_last_redraw = false;
};
Settle settle_of(question::Agent agent);

enum class Outcome {
  took,        // the question left the screen or changed after the keys, or its agent left
  stayed,      // the same question was still shown when the follow ended
  changed,     // the question changed before any key went, here or in the watcher's reading
  unreadable,  // the screen could not be read before any key went
  not_sent,    // `type` failed
};

struct Checked {
  Outcome outcome = Outcome::stayed;
  // What the screen showed in place of the question: after the keys
  // (took; none when no question is shown) or before them (changed).
  std::optional<question::Question> reading;
  int sent = 0;  // how many times the keys went: 0 or 1
};

// Waits out the settle time while the screen shows `asked` (seen since
// `seen`), sends once with `type`, and follows the screen.
// `fresh` is the reading of the screen the caller has just read (its
// fresh-screen check), the wait's first look: a question long on screen
// gets its keys with no more reading or parsing. Without `gone` the
// follow only reads the screen; without `newest` no reading but this
// check's own stops the keys.
Checked type_once(const Read& read, const Type& type, const question::Question& asked,
                  std::optional<question::Question> fresh, clocks::Steady seen, clocks::Clock& clock,
                  const Gone& gone = {}, const Newest& newest = {});

}  // namespace answer_check
