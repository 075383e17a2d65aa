#include "service/mark_hands.h"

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
  return done(service.dispatch("agent.interrupt", {{"target", target}}));
}

cloud::marks::Done MarkHands::type_words(const std::string& target, const std::string& text) {
  Service service = service_;
  return done(service.dispatch("agent.type", {{"target", target}, {"text", text}}));
}

}  // namespace service
