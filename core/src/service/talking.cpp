// The person's part in agents talking to each other: asking one agent for
// another, and deciding on a message that waits for approval. The inbox
// and the talk book are each locked once, one after the other.
#include <fmt/format.h>

#include "text/text.h"
#include "service/decode.h"
#include "service/service.h"
#include "settings/settings.h"

namespace service {
namespace {

// An agent in the service's own terminals, as the talk book names it.
std::optional<talk::AgentRef> in_own_terminals(const inbox::Inbox& in, const std::string& name) {
  for (const auto& [key, entry] : in.entries())
    if (key.origin == panex::Origin::Vorn && entry.target == name) return talk::AgentRef{entry.target, std::nullopt};
  return std::nullopt;
}

std::optional<talk::Decision::Kind> decision_kind(std::string_view action) {
  if (action == "send") return talk::Decision::Kind::send;
  if (action == "edit") return talk::Decision::Kind::edit;
  if (action == "decline") return talk::Decision::Kind::decline;
  if (action == "always") return talk::Decision::Kind::always;
  return std::nullopt;
}

}  // namespace

Outcome Service::talk_ask(const nlohmann::json& params) {
  // The phone is refused before its params are read.
  if (params.is_object() && params.value("source", nlohmann::json()) == "phone")
    return std::unexpected(not_from_phone("Asking another agent is on the Mac."));
  auto asked = decode<TalkAskParams>(params);
  if (!asked) return std::unexpected(asked.error());
  const auto settings = settings::Settings::load();
  if (!settings.agents_talk)
    return std::unexpected(Failure{"talk_off", "Agents talking is off. Turn it on in Settings \u203a Agents talking."});
  auto agents = inbox_->with(
      [&](inbox::Inbox& in) { return std::pair(in_own_terminals(in, asked->from), in_own_terminals(in, asked->to)); });
  if (!agents.first || !agents.second)
    return std::unexpected(Failure{"no_agent", "Only agents in Vorn's terminals can ask each other."});
  const auto now = wall_seconds();
  auto opened = talk_->with([&](talk::Talk& t) {
    t.level = settings.talk_level;
    t.turns = settings.talk_turns;
    t.rate = settings.talk_rate;
    return t.ask_for_user(*agents.first, *agents.second, asked->text, now);
  });
  if (!opened) return std::unexpected(Failure{"talk_refused", opened.error()});
  return nlohmann::json{{"thread", opened->thread}, {"message", opened->message}};
}

Outcome Service::talk_decide(const DecideParams& decided) {
  const bool phone = decided.source == Source::phone;
  if (phone && decided.action != "send" && decided.action != "decline")
    return std::unexpected(not_from_phone("From the phone a request can only be sent or declined."));
  auto kind = decision_kind(decided.action);
  if (!kind) return std::unexpected(Failure{"bad_params", "no action " + decided.action});
  const talk::Decision decision{*kind, decided.text.value_or(""), decided.back};
  std::string who = "the Mac";
  if (phone) {
    const std::string device(text::trim(decided.device.value_or("")));
    who = device.empty() ? "your iPhone" : device;
  }
  const auto now = wall_seconds();
  auto done = talk_->with([&](talk::Talk& t) { return t.decide_from(decided.message, decision, who, now); });
  if (!done) return std::unexpected(Failure{"talk_refused", done.error()});
  return nlohmann::json::object();
}

}  // namespace service
