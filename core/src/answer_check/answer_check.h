// Typing an answer so that it takes. The keys go only once the agent's
// screen has held still for the agent's settle time (Claude Code drops keys
// that come in the moments after it draws a prompt), and after them the
// screen is read until the question is gone or changed. The keys go a
// second time only when the same question is still shown exactly as before
// the first, so that none of them went in; nothing is typed twice into a
// screen that changed. After the keys the screen is read every
// millisecond at first, so the caller learns of a quick redraw about as
// soon as the pane server has it. Holds no lock; blocks its caller for a
// few seconds at most.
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

// How long the agent's screen must hold still before it takes keys.
clocks::Duration settle_time(question::Agent agent);

enum class Outcome {
  took,        // the question left the screen or changed after the keys
  changed,     // the question changed before any key went
  unreadable,  // the screen could not be read before any key went
  not_sent,    // `type` failed
  not_taken,   // the same question stayed after the keys
};

struct Checked {
  Outcome outcome = Outcome::not_taken;
  // What the screen showed last: after the keys (took; none when no
  // question is shown), the question still there (not_taken; none when the
  // screen could not be read), or what showed in its place (changed).
  std::optional<question::Question> reading;
  int sent = 0;  // how many times the keys went
};

// Waits for the screen to hold still while it shows `asked` (last seen
// changing at `seen`), sends with `type`, and confirms the answer took.
Checked type_checked(const Read& read, const Type& type, const question::Question& asked, clocks::Steady seen,
                     clocks::Clock& clock);

}  // namespace answer_check
