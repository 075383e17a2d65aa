// Answering a question on an agent's screen, the steps that the answer
// requests and the service's own answers share: nothing is typed on a
// stale view (a fresh read must still show the same question), and the
// question's id is claimed before any key goes, so each question is
// answered at most once. The inbox lock is taken only for the short steps
// in between, never while the pane server is driven or a thread sleeps.
// Also the allowance loop, which answers the questions that standing
// allowances cover on a thread of its own, and the person's answers the
// door hands on. The allowance loop sleeps until the inbox changes (it
// hears every change) or a covered question's quiet time after the last
// automatic answer ends, so a covered question is answered as soon as it
// is read in, and idle agents cost it nothing; a pass takes the inbox lock
// twice and walks the entries in memory (no file, no program), a few
// microseconds for 20 agents, and comes once for each burst of changes.
// The steps on one pane, which hold no lock, are `answering/screen.h`.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "allow/allow.h"
#include "panex/records.h"
#include "parts/parts.h"
#include "question/question.h"
#include "failure/failure.h"

namespace answering {

using parts::Asking;
using parts::Parts;
using service::Failure;
using service::Outcome;

// What an answer that the service gives by itself (a standing allowance,
// a batch of reads) did: the chosen label, and whether its question left
// the screen while the answer followed it.
struct Answered {
  std::string label;
  bool gone = false;
};

// The screen's reading, read afresh, when it still shows `question`; else
// the reading is stored and the answer is "stale".
std::expected<question::Question, Failure> still_asking(Parts& service, panex::Origin origin,
                                                        const std::string& pane_id, const std::string& target,
                                                        const question::Question& question);
// The target's question when it is a form taking several answers, read
// with certainty.
std::expected<Asking, Failure> several_answers(Parts& service, const std::string& target);
// Claims the question for one answer; gives the claim it replaced.
std::expected<std::optional<std::string>, Failure> claim(Parts& service, const std::string& target,
                                                         const std::string& question);
// Checks the screen still asks, claims the question, sends with `send`
// (given the fresh reading) once the screen held still, and follows the
// screen (`gone`: the question left it or changed within the follow). The
// keys go once whatever the follow sees; the claim is given back when the
// send failed or nothing was sent.
struct Sent {
  nlohmann::json result;
  bool gone = false;
};
using Send = std::function<Outcome(const question::Question& fresh)>;
std::expected<Sent, Failure> send_claimed(Parts& service, const Asking& asking, const std::string& target,
                                          const Send& send);
// The answer of a standing allowance or of a batch of reads: `key` on
// the question `question`, which must still be on screen and, when
// `same` is given, still have that allowance key. The fresh reading,
// rated again and never below the stored rating, must still be one the
// allowance `same` would answer with `key`, or without one a read whose
// plain Yes is `key`; else "question_changed" and nothing is sent.
std::expected<Answered, Failure> answer_checked(Parts& service, const std::string& target, const std::string& question,
                                                std::uint8_t key, const std::optional<allow::Same>& same);

// The person's answers, once the door's checks passed (the question is
// still the one the person saw, the phone and voice gates):
// - `key` picked, or `text` typed into its typed choice; with `text` on a
//   form taking several answers, typed into that choice and ticked;
Outcome answer_choice(Parts& service, const std::string& target, std::uint8_t key,
                      const std::optional<std::string>& text);
// - the pane of an agent outside the pane servers whose question Claude
//   Code's permission hook holds, when the target's is held there; its
//   answer goes back as the hook's decision, claimed first so it goes at
//   most once, the claim given back when no request took it;
std::optional<std::string> held_by_hook(Parts& service, const std::string& target);
Outcome answer_held(Parts& service, const std::string& target, const std::string& pane, const std::string& question,
                    std::uint8_t key);
// - one choice of a several-answers form ticked or unticked, each press
//   watched until it shows, nothing claimed; the form submitted, claimed
//   like an answer.
Outcome tick(Parts& service, const std::string& target, std::uint8_t key);
Outcome submit_form(Parts& service, const std::string& target);

// - the question allowed for the session: the standing allowance made and
//   its first answer given, the allowance taken back when that answer
//   failed and it was new; {"allowance", "sent", "label"}.
Outcome allow_for_session(Parts& service, const std::string& target, const std::string& question);
// - the phone's stop: the keys known to stop the agent's kind; {"sent":
//   true}.
Outcome stop_from_phone(Parts& service, const std::string& target);

// One pass of the allowance loop: answers every question a standing
// allowance covers now, and leaves each one it couldn't to the person.
void answer_allowed(Parts& service);
// Starts the allowance loop on its own thread: a pass at each change of
// the inbox and when a quiet time ends.
void answer_allowed_questions(Parts& service);

}  // namespace answering
