// "inbox.answer": its params and the checks in front of an answer (the
// question is still the one the person saw, the phone's and the voice's
// gates); the answer itself, pressed, typed or given through Claude Code's
// permission hook, is `answering/answering.h`'s.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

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

// The person's answer: the choice's keys pressed (or the text typed) while
// the same question is still on screen, once per question.
Outcome answer(Parts& service, const std::string& target, const std::string& question, std::uint8_t key,
               const std::optional<std::string>& text, Source source);
// An answer to a question held by Claude Code's permission hook for an
// agent outside the pane servers, given back as the hook's decision;
// none when the target's question isn't held there.
std::optional<Outcome> answer_by_hook(Parts& service, const std::string& target,
                                      const std::optional<std::string>& question, std::uint8_t key, Source source);

// The family's rows of the method table.
std::span<const Method> inbox_answer_methods();

}  // namespace service
