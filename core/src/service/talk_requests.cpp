// The person's part in agents talking to each other. The inbox and the
// talk book are each locked once, one after the other, never together.
#include "service/talk_requests.h"

#include <fmt/format.h>

#include "text/text.h"
#include "service/internal/gates.h"
#include "settings/settings.h"

namespace service {
namespace {

// An agent in the service's own terminals, as the talk book names it.
std::optional<talk::AgentRef> in_own_terminals(const inbox::Inbox& in, const std::string& name) {
  // Both tests must hold: an entry of another origin with the same name is passed over, and the
  // scan goes on. With no match, or an empty inbox, the answer is none, which talk_ask turns into
  // the no_agent failure. The caller must hold the inbox lock for the whole scan.
  for (const auto& [key, entry] : in.entries())
    if (key.origin == panex::Origin::Vorn && entry.target == name) return talk::agent_ref(in, name);
  return std::nullopt;
}

// The match is exact and case-sensitive, so "Send" gives none just as an unknown word does, and
// talk_decide answers bad_params.
std::optional<talk::Verdict::Kind> verdict_kind(std::string_view action) {
  if (action == "send") return talk::Verdict::Kind::send;
  if (action == "edit") return talk::Verdict::Kind::edit;
  if (action == "decline") return talk::Verdict::Kind::decline;
  if (action == "always") return talk::Verdict::Kind::always;
  return std::nullopt;
}

// Success carries no data, so the reply is an empty object rather than null; the book's own error
// text becomes the message of the talk_refused failure.
Outcome refused_or_done(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(Failure::talk_refused(done.error()));
  return nlohmann::json::object();
}

}  // namespace

// A member that counts only as a string.
std::optional<std::string> string_member(const nlohmann::json& params, const char* key) {
  // Params that aren't an object, a missing member, a null and a number all give none without an
  // error: {"topic": 5} reads the same as {}.
  if (!params.is_object()) return std::nullopt;
  auto found = params.find(key);
  if (found == params.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Outcome talk_ask(Parts& service, const nlohmann::json& params) {
  // The phone is refused before its params are read.
  if (params.is_object() && params.value("source", nlohmann::json()) == "phone")
    return std::unexpected(not_from_phone("Asking another agent is on the Mac."));
  auto asked = decode<TalkAskParams>(params);
  if (!asked) return std::unexpected(asked.error());
  const auto settings = settings::Settings::load();
  // The switch is checked before either lock is taken, so a refused ask touches neither the inbox
  // nor the talk book.
  if (!settings.agents_talk)
    return std::unexpected(Failure::talk_off("Agents talking is off. Turn it on in Settings \u203a Agents talking."));
  // Both names are looked up under one lock, so the two answers come from the same state of the
  // inbox. The lock is released before the talk book is locked below; keep it so, as nesting them
  // would bring in a lock order that other code must then follow.
  auto agents = service.inbox().with(
      [&](inbox::Inbox& in) { return std::pair(in_own_terminals(in, asked->from), in_own_terminals(in, asked->to)); });
  if (!agents.first || !agents.second)
    return std::unexpected(Failure::no_agent("Only agents in Vorn's terminals can ask each other."));
  const auto now = wall_seconds(service);
  auto opened = service.talk().with([&](talk::Talk& t) {
    // The settings loaded above are handed to the book first and under the same lock as the ask,
    // so no other request can get in between the two steps.
    t.follow(settings);
    return t.ask_for_user(*agents.first, *agents.second, asked->text, now);
  });
  if (!opened) return std::unexpected(Failure::talk_refused(opened.error()));
  return nlohmann::json{{"thread", opened->thread}, {"message", opened->message}};
}

// The phone's limit is tested before the action is looked up, so the failure depends on the
// source: an unknown "foo" gets the phone refusal from the phone but bad_params from the Mac.
// "edit" and "always" are valid words, yet only the Mac may use them.
Outcome talk_decide(Parts& service, const DecideParams& decided) {
  const bool phone = decided.source == Source::phone;
  if (phone && decided.action != "send" && decided.action != "decline")
    return std::unexpected(not_from_phone("From the phone a request can only be sent or declined."));
  auto kind = verdict_kind(decided.action);
  if (!kind) return std::unexpected(Failure::bad_params("no action " + decided.action));
  // A missing text becomes an empty one whatever the action is; it is left to the book to accept
  // or refuse that.
  const talk::Verdict verdict{*kind, decided.text.value_or(""), decided.back};
  std::string who = "the Mac";
  if (phone) {
    // A device name of only blanks counts as none: "  " trims to "" and gives "your iPhone", while
    // " Kitchen " gives "Kitchen". From the Mac the device member is ignored.
    const std::string device(text::trim(decided.device.value_or("")));
    who = device.empty() ? "your iPhone" : device;
  }
  const auto now = wall_seconds(service);
  return refused_or_done(
      service.talk().with([&](talk::Talk& t) { return t.decide_from(decided.message, verdict, who, now); }));
}

Outcome talk_list(Parts& service) {
  const auto now = wall_seconds(service);
  // The whole reply is built while the book is locked, so the summaries, notes, messages and
  // allowed pairs show one and the same moment.
  return service.talk().with([&](talk::Talk& t) {
    return nlohmann::json{
        {"threads", t.summaries(now)}, {"notes", t.notes}, {"messages", t.book.messages}, {"allowed", t.allowed}};
  });
}

// Nothing is decoded here, so badly shaped params don't fail by themselves: the note goes to the
// book with empty strings, and only add_user_note can refuse it.
Outcome talk_note(Parts& service, const nlohmann::json& params) {
  const auto topic = string_member(params, "topic").value_or("");
  const auto text = string_member(params, "text").value_or("");
  const auto now = wall_seconds(service);
  return refused_or_done(service.talk().with([&](talk::Talk& t) { return t.add_user_note(topic, text, now); }));
}

namespace {

// The params are passed on raw. A decoded row would read them first, and talk_ask must be able to
// refuse the phone before that.
Outcome talk_ask(const Call& call) { return service::talk_ask(call.service, call.params); }
Outcome talk_note(const Call& call) { return service::talk_note(call.service, call.params); }

Outcome talk_stop(Parts& service, const ThreadParams& p) {
  return refused_or_done(service.talk().with([&](talk::Talk& t) { return t.stop(p.thread); }));
}

Outcome talk_resume(Parts& service, const ThreadParams& p) {
  const auto now = wall_seconds(service);
  return refused_or_done(service.talk().with([&](talk::Talk& t) { return t.resume(p.thread, now); }));
}

Outcome talk_dismiss(Parts& service, const ThreadParams& p) {
  return refused_or_done(service.talk().with([&](talk::Talk& t) { return t.dismiss(p.thread); }));
}

Outcome talk_told_changes(Parts& service, const ThreadParams& p) {
  return refused_or_done(service.talk().with([&](talk::Talk& t) { return t.told_changes(p.thread); }));
}

Outcome talk_revoke(Parts& service, const talk::Pair& pair) {
  return refused_or_done(service.talk().with([&](talk::Talk& t) { return t.revoke(pair); }));
}

Outcome talk_clear(Parts& service) {
  return refused_or_done(service.talk().with([](talk::Talk& t) { return t.clear(); }));
}

}  // namespace

// The table is static because the returned span only points at it. In the rows, talk_ask and
// talk_note name two overloads each, and the row takes the one with a Call.
std::span<const Method> talk_methods() {
  static const Method rows[] = {
      {"talk.ask", talk_ask},
      {"talk.decide", decoded<DecideParams, talk_decide>},
      {"talk.list", plain<talk_list>},
      {"talk.note", talk_note},
      {"talk.stop", decoded<ThreadParams, talk_stop>},
      {"talk.resume", decoded<ThreadParams, talk_resume>},
      {"talk.dismiss", decoded<ThreadParams, talk_dismiss>},
      {"talk.told_changes", decoded<ThreadParams, talk_told_changes>},
      {"talk.revoke", decoded<talk::Pair, talk_revoke>},
      {"talk.clear", plain<talk_clear>},
  };
  return rows;
}

}  // namespace service
