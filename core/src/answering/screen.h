// Answering a question in an agent's pane: the steps that read the screen
// again, type a free-text answer and watch the screen for a key's effect.
// The parts that touch the inbox (the same-question check, the claim, the
// follow-up) are `answering/answering.h`; these work on one pane through
// its pane-server handle and never hold a lock.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "inbox/inbox.h"
#include "panex/flocket.h"
#include "panex/socket.h"
#include "question/question.h"
#include "failure/failure.h"

namespace answering {

using service::Failure;
using service::Outcome;

// The failures every answering path shares.
Failure no_such_agent(std::string_view target);
Failure unsure(std::string_view target);
Failure stale(std::string_view target);
Failure answered(std::string_view target);
Failure question_changed(std::string_view target);
Failure no_such_option(std::string_view target, std::uint8_t key);
Failure nothing_to_answer(std::string_view target);
Failure several_answers();
Failure has_draft();

// The first check of every answer, tick and submit, made under the inbox
// lock: the question the person saw is still the entry's ("stale") and
// nobody answered it yet ("answered").
std::optional<Failure> unanswered(const inbox::Inbox& in, const std::string& target, const std::string& question);

// The question's choice with that key.
const question::Choice* choice_with(const question::Question& question, std::uint8_t key);

// The keys that pick choice `key` on the fresh screen, or why none can: a
// choice past 9 is reached only by the cursor, which may not be known.
std::expected<question::Keys, Failure> keys_to_pick(const question::Question& fresh, std::string_view target,
                                                    std::uint8_t key);

// Tests of the screen watch: the choice is under the cursor; its label
// shows the text, white space aside.
bool is_selected(const question::Question& question, std::uint8_t key);
bool shows_text(const question::Question& question, std::uint8_t key, const std::string& text);

// A typed answer as it is sent: tabs and line breaks as single spaces,
// control characters dropped, not blank, at most 500 characters.
std::expected<std::string, Failure> typed_text(std::string_view text);

// `text` without any Unicode white space.
std::string without_spaces(std::string_view text);

// The keys that take the cursor out of a choice's text field.
question::Keys off_the_field(const question::Question& question);

// The question that `screen` shows when it is still `question` (same
// details and options; the cursor, ticks and drafts may have moved).
std::optional<question::Question> current_question(std::string_view screen, const question::Question& question);

// The agent's visible screen, in the form its parser reads.
std::expected<std::string, Failure> read_screen(const panex::Flocket& flocket, const std::string& target,
                                                const question::Question& question);

// One agent's pane as an answer looks at it again and again: its screen
// and the processes in its foreground, over one connection kept to the
// pane server where it has a socket (a look then costs no connection of
// its own), else as the verbs ask. For one thread at a time.
class Looks {
 public:
  Looks(const panex::Flocket& flocket, std::string target, std::string pane_id);

  const std::string& target() const { return target_; }

  // As `read_screen`.
  std::expected<std::string, Failure> screen(const question::Question& question) const;
  // The pids in the pane's foreground; none when they couldn't be read.
  std::vector<std::uint32_t> foreground() const;

 private:
  const panex::Flocket& flocket_;
  std::string target_;
  std::string pane_id_;
  std::optional<panex::socket::Client> kept_;
};

// Re-reads the screen every 100 ms for up to 2 s until the current question
// passes `test`; none when it never did.
using Test = std::function<bool(const question::Question&)>;
std::expected<std::optional<question::Question>, Failure> watch_field(const panex::Flocket& flocket,
                                                                      const std::string& target,
                                                                      const question::Question& question,
                                                                      const Test& test, clocks::Clock& clock);

// `watch_field` with a window that ran out reported as `timeout`.
std::expected<question::Question, Failure> watch_until(const panex::Flocket& flocket, const std::string& target,
                                                       const question::Question& question, const Test& test,
                                                       Failure timeout, clocks::Clock& clock);

// Types `text` into the typed choice `key` of a single-answer question and
// presses Enter once it shows: {"label", "sent"}.
Outcome answer_typed(const panex::Flocket& flocket, const std::string& target, const std::string& pane_id,
                     const question::Question& question, std::uint8_t key, const std::string& text,
                     clocks::Clock& clock);

// Moves the cursor to choice `key` as the question's agent does it: its
// number, "z" for Grok, cursor moves for Claude Code and Codex.
std::expected<void, Failure> move_to_choice(const panex::Flocket& flocket, const std::string& target,
                                            const question::Question& question, std::uint8_t key);

// Presses keys in one command; a pane-server error becomes its failure.
std::expected<void, Failure> press(const panex::Flocket& flocket, const std::string& target,
                                   const question::Keys& keys);

}  // namespace answering
