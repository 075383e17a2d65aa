#include "service/mark_hands.h"

#include "answering/answering.h"

namespace service {

namespace {

cloud::marks::Done done(const Outcome& outcome) {
  if (outcome) return {};
  return std::unexpected(cloud::marks::CallError(outcome.error().code, outcome.error().message));
}

}  // namespace

std::optional<nlohmann::json> MarkHands::inbox() {
  Service service = service_;
  auto listed = service.dispatch("inbox.list", nlohmann::json::object());
  if (!listed) return std::nullopt;
  return std::move(*listed);
}

cloud::marks::Done MarkHands::interrupt(const std::string& target) {
  Service service = service_;
  // The kind's own stop keys, as the phone's stop presses them: ctrl+c
  // leaves Claude Code's question on screen and ends Codex at one, so the
  // copy here would go on asking beside the one on Di duver.
  return done(answering::stop_from_phone(service, target));
}

cloud::marks::Done MarkHands::type_words(const std::string& target, const std::string& text) {
  Service service = service_;
  return done(service.dispatch("agent.type", {{"target", target}, {"text", text}}));
}

}  // namespace service
