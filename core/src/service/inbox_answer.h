// "inbox.answer" and the answers the service gives by itself. Nothing is
// typed on a stale view: a fresh read must still show the same question,
// and the question's id is claimed before any key goes, so each question
// is answered at most once. The inbox lock is taken only for the short
// steps in between.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "allow/allow.h"
#include "base/json/decode.h"
#include "panex/records.h"
#include "question/question.h"
#include "service/method.h"
#include "service/request.h"
#include "service/service.h"

namespace service {

struct TargetParams {
  std::string target;
  uint8_t key = 0;
  std::optional<std::string> text;
  std::optional<std::string> question;
  Source source = Source::mac;

  // The question an answer names; an absent or empty one is refused.
  std::expected<std::string, Failure> question_id() const;
};
inline auto json_record(const TargetParams*) {
  return json::record("TargetParams", json::field("target", &TargetParams::target),
                      json::field("key", &TargetParams::key), json::field("text", &TargetParams::text),
                      json::field("question", &TargetParams::question), json::field("source", &TargetParams::source));
}

// What an answer that the service gives by itself (a standing allowance,
// a batch of reads) did: the chosen label, and whether the answer took.
struct Answered {
  std::string label;
  bool gone = false;
};

// Presses the choice's keys (or types the text) while the same question is
// still on screen, once per question.
Outcome answer(Service& service, const std::string& target, const std::string& question, std::uint8_t key,
               const std::optional<std::string>& text, Source source);
// The question the screen still shows, when it is `question`; else the
// screen's reading is stored and the answer is "stale".
std::expected<question::Question, Failure> still_asking(Service& service, panex::Origin origin,
                                                        const std::string& pane_id, const std::string& target,
                                                        const question::Question& question);
// The target's question when it is a form taking several answers, read
// with certainty.
std::expected<Asking, Failure> several_answers(Service& service, const std::string& target);
// Claims the question for one answer; gives the claim it replaced.
std::expected<std::optional<std::string>, Failure> claim(Service& service, const std::string& target,
                                                         const std::string& question);
// Checks the screen still asks, claims the question, sends with `send`
// (given the fresh reading) once the screen held still, and confirms the
// answer took (`gone`: the question left the screen or changed); the claim
// is given back only when nothing was sent.
struct Sent {
  nlohmann::json result;
  bool gone = false;
};
using Send = std::function<Outcome(const question::Question& fresh)>;
std::expected<Sent, Failure> send_claimed(Service& service, const Asking& asking, const std::string& target,
                                          const Send& send);
// The answer of a standing allowance or of a batch of reads: `key` on
// the question `question`, which must still be on screen and, when
// `same` is given, still have that allowance key.
std::expected<Answered, Failure> answer_checked(Service& service, const std::string& target,
                                                const std::string& question, std::uint8_t key,
                                                const std::optional<allow::Same>& same);
// An answer to a question held by Claude Code's permission hook for an
// agent outside the pane servers, given back as the hook's decision;
// none when the target's question isn't held there.
std::optional<Outcome> answer_by_hook(Service& service, const std::string& target,
                                      const std::optional<std::string>& question, std::uint8_t key, Source source);

// The family's rows of the method table.
std::span<const Method> inbox_answer_methods();

}  // namespace service
