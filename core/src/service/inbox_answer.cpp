/*
 * Checks an answer to an agent's question and passes it on, either to the permission hook that
 * holds the question or to the agent's screen. The request handler runs the voice gate, then tries
 * the hook, and takes the screen's way only when the hook doesn't hold the target's question. Both
 * ways test that the named question is still unanswered before they test the phone's gate, and
 * nothing is sent until both have passed.
 */
#include "service/inbox_answer.h"

#include "answering/answering.h"
#include "answering/screen.h"
#include "service/internal/gates.h"

namespace service {

using namespace answering;

std::expected<std::string, Failure> TargetParams::question_id() const {
  if (!question || question->empty())
    return std::unexpected(Failure::bad_params("An answer must name the question it answers."));
  return *question;
}

Outcome answer(Parts& service, const std::string& target, const std::string& question, std::uint8_t key,
               const std::optional<std::string>& text, Source source) {
  if (auto refused = service.inbox().with([&](inbox::Inbox& in) { return unanswered(in, target, question); }))
    return std::unexpected(*refused);
  if (source == Source::phone)
    if (auto refused = phone_may_answer(service, target, key)) return std::unexpected(*refused);
  return answer_choice(service, target, key, text);
}

// The outer optional tells whose question it is, the inner outcome how the answer went. Once the
// hook holds the question, a refusal is final and the caller must not try the screen after it.
std::optional<Outcome> answer_by_hook(Parts& service, const std::string& target,
                                      const std::optional<std::string>& question, std::uint8_t key, Source source) {
  auto pane = held_by_hook(service, target);
  if (!pane) return std::nullopt;
  // Tested only after the hook is known to hold the question, so a target it doesn't hold gets
  // none here, not this failure.
  if (!question || question->empty())
    return std::unexpected(Failure::bad_params("An answer must name the question it answers."));
  if (auto refused = service.inbox().with([&](inbox::Inbox& in) { return unanswered(in, target, *question); }))
    return std::unexpected(*refused);
  if (source == Source::phone)
    if (auto refused = phone_may_answer(service, target, key)) return std::unexpected(*refused);
  return answer_held(service, target, *pane, *question, key);
}

namespace {

// Questions held by Claude Code's permission hook are answered through the
// hook; any other answer types.
Outcome answer(Parts& service, const TargetParams& p) {
  // The voice gate stands ahead of both ways; the phone's is inside each of them.
  if (p.source == Source::voice)
    if (auto refused = voice_may_answer(service, p.target, p.key)) return std::unexpected(*refused);
  // Any value ends the request here, a failure included. Only none goes on to the screen.
  if (auto hooked = answer_by_hook(service, p.target, p.question, p.key, p.source)) return std::move(*hooked);
  auto question = p.question_id();
  if (!question) return std::unexpected(question.error());
  // The six arguments pick the function above, not this handler of the same name.
  return answer(service, p.target, *question, p.key, p.text, p.source);
}

}  // namespace

std::span<const Method> inbox_answer_methods() {
  static const Method rows[] = {
      {"inbox.answer", decoded<TargetParams, answer>},
  };
  return rows;
}

}  // namespace service
