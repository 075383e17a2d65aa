/*
 * Serves the talk tools over a local socket. Control runs from listen, which hands each connection
 * to a copy of the object, through serve, which passes on its lines, to respond, which decodes a
 * line, and call, which identifies the caller and picks the tool. Two kinds of failure stay apart
 * on the way: an Error becomes an `error` reply, while a sentence from the talk rules travels as
 * an ordinary result. State is reached through with(), one lock at a time, so what was read under
 * one lock may have changed by the next.
 */
#include "agent_api/agent_api.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/failure_code.h"
#include "common/profile.h"
#include "common/socket_path.h"
#include "base/utf8/utf8.h"
#include "base/json/write.h"
#include "session/project.h"
#include "sockets/sockets.h"
#include "text/text.h"

namespace agent_api {

std::expected<std::string, std::string> socket_path(const env::Env& env) {
  // An explicit path is taken as it is, without the profile's suffix. Otherwise an app socket at
  // /run/a/app.sock and the profile "work" give /run/a/wendle-agents-work.sock.
  if (auto own = env.value("VORN_AGENT_SOCKET")) return utf8::lossy(*own);
  auto app = socket_path::app(env);
  if (!app) return app;
  return (std::filesystem::path(*app).parent_path() / ("wendle-agents" + profile::suffix(env) + ".sock")).string();
}

namespace {

// At most this many agents' servers are connected at once.
constexpr int kMaxConnections = 256;

// A reply has either `result` or `error`. Callers pass a null id when no request could be read.
std::string reply_line(const nlohmann::json& id, const std::expected<nlohmann::json, Error>& outcome) {
  if (outcome) return json::wire({{"id", id}, {"result", *outcome}});
  return json::wire({{"error", {{"code", outcome.error().code}, {"message", outcome.error().message}}}, {"id", id}});
}

// A parameter counts only as a string.
std::optional<std::string> given(const nlohmann::json& params, const char* key) {
  // Null params, like any other non-object, make every parameter read as missing. A value of the
  // wrong type does too, so it gets the same message as one left out.
  if (!params.is_object()) return std::nullopt;
  auto found = params.find(key);
  if (found == params.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Error bad_params(std::string message) { return {std::string(failure_code::bad_params), std::move(message)}; }

std::string_view state_word(const inbox::Entry& entry) {
  // Needing the user comes before whatever state was reported, so an entry that is also Working
  // still reads "needs you".
  if (entry.needs_you()) return "needs you";
  switch (entry.reported) {
    case panex::AgentState::Idle:
      return "idle";
    case panex::AgentState::Working:
      return "working";
    case panex::AgentState::Done:
      return "finished";
    default:
      return "unknown";
  }
}

// call depends on this check: its last branch has no name test and takes whatever tool is left.
bool is_tool(std::string_view method) { return std::ranges::find(talk::kTools, method) != talk::kTools.end(); }

std::string notes_lines(const std::vector<talk::Note>& notes) {
  if (notes.empty()) return "No notes.";
  std::string out;
  // The line feed goes in front of every note but the first, so the text has none at its end: two
  // notes give "[build] a: x", a line feed and "[build] b: y".
  for (const auto& note : notes)
    out += fmt::format("{}[{}] {}: {}", out.empty() ? "" : "\n", note.topic, note.from, note.text);
  return out;
}

// The view points into `text`, so the optional passed in must outlive its use. Passing a temporary
// would leave it dangling.
std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return *text;
}

}  // namespace

AgentApi::AgentApi(locks::Shared<talk::Talk> talk, locks::Shared<talk::Tokens> tokens,
                   locks::Shared<inbox::Inbox> inbox, std::function<std::uint64_t()> now,
                   std::function<settings::Settings()> settings)
    : talk_(std::move(talk)),
      tokens_(std::move(tokens)),
      inbox_(std::move(inbox)),
      now_(std::move(now)),
      settings_(std::move(settings)) {}

std::string AgentApi::listen(const std::function<void(std::string)>& bound, const env::Env& env) {
  auto path = socket_path(env);
  if (!path) return path.error();
  auto listener = sockets::bind_private(*path);
  if (!listener) return listener.error();
  // Called only once the socket is bound, so whoever is told the path can already find the socket
  // there.
  if (bound) bound(*path);
  // Each connection works on its own copy of the object, so its thread holds no pointer to this
  // one; `mutable` is needed because serve isn't const. A connection beyond the limit gets one
  // error line, with a null id as no request of its was read.
  sockets::accept_forever(
      listener->get(), {.most = kMaxConnections}, [api = *this](process::Fd c) mutable { api.serve(std::move(c)); },
      [](int fd, sockets::Busy) {
        sockets::write_all(fd, reply_line(nullptr, std::unexpected(Error{std::string(failure_code::busy),
                                                                         "Vorn is answering too many agents. "
                                                                         "Try again in a moment."})) +
                                   "\n");
      });
}

void AgentApi::serve(process::Fd connection) {
  // Built once and shared by all connections, as it doesn't depend on the request. The id is null
  // because an overlong line is not decoded.
  static const std::string too_long = reply_line(
      nullptr, std::unexpected(Error{std::string(failure_code::bad_request), "That request is longer than 16 MiB."}));
  // serve_lines gets only the raw descriptor, so `connection` has to stay alive until it returns.
  sockets::serve_lines(
      connection.get(), [this](std::string_view line) { return respond(line); }, too_long);
}

std::string AgentApi::respond(std::string_view line) {
  // A key given twice is an error here, so a request can't carry two tokens or methods with one
  // silently winning.
  auto value = json::parse(line, json::Duplicates::refuse);
  // Valid JSON that isn't an object, such as [1], becomes an error before decode sees it.
  if (value && !value->is_object()) value = std::unexpected(json::invalid_type(*value, "struct Call"));
  std::expected<Call, std::string> request =
      value ? json::decode<Call>(*value) : std::expected<Call, std::string>(std::unexpected(value.error()));
  // Decoding succeeds or fails as a whole, so the id is lost even if the line had one; a request
  // without `method` is answered with a null id.
  if (!request)
    return reply_line(nullptr, std::unexpected(Error{std::string(failure_code::bad_request), request.error()}));
  return reply_line(request->id, call(request->token, request->method, request->params));
}

std::expected<nlohmann::json, Error> AgentApi::call(std::string_view token, std::string_view method,
                                                    const nlohmann::json& params) {
  // The token is looked up before anything else, so an unknown caller gets the same refusal
  // whatever method it names.
  auto caller = tokens_->with([&](talk::Tokens& t) { return t.agent(token); });
  if (!caller) return std::unexpected(Error{std::string(failure_code::not_allowed), "Unknown agent token."});
  // Must stay ahead of the branches below. A name added to talk::kTools without a branch here
  // would be handled as check_messages.
  if (!is_tool(method))
    return std::unexpected(Error{std::string(failure_code::unknown_tool), fmt::format("There is no tool {}.", method)});
  // Read once, before the locks that follow, so the whole call works with a single time.
  const std::uint64_t now = now_();
  const talk::AgentRef me = inbox_->with([&](inbox::Inbox& in) { return talk::agent_ref(in, *caller); });

  if (method == "list_agents") return list_agents(*caller);
  if (method == "ask_agent") return ask_agent(me, params, now);
  if (method == "reply") {
    auto thread = given(params, "thread");
    auto message = given(params, "message");
    if (!thread || !message) return std::unexpected(bad_params("reply needs `thread` and `message`."));
    return talk_->with([&](talk::Talk& t) {
      // Brings the book in line with the current settings before the rules are applied, under the
      // same lock, so no other call gets in between.
      t.follow(settings_());
      // Both arms are plain strings, so a refused reply leaves here as a successful result.
      auto sent = t.reply(me, *thread, *message, now);
      return sent ? sent->said() : sent.error();
    });
  }
  if (method == "post_note") {
    auto topic = given(params, "topic");
    auto text = given(params, "text");
    if (!topic || !text) return std::unexpected(bad_params("post_note needs `topic` and `text`."));
    auto noted = talk_->with([&](talk::Talk& t) { return t.post_note(*caller, *topic, *text, now); });
    // Returned without std::unexpected on purpose of the return type: the sentence converts to
    // JSON and counts as a result.
    if (!noted) return noted.error();
    // post_note gets the topic as it was sent; the trimming here is for the sentence only.
    return fmt::format("Noted under \"{}\".", text::trim(*topic));
  }
  if (method == "read_notes") {
    auto topic = given(params, "topic");
    // Without a topic the book is asked with no filter value at all, which differs from an empty
    // topic.
    return notes_lines(talk_->with([&](talk::Talk& t) { return t.read_notes(as_view(topic)); }));
  }
  // check_messages
  auto thread = given(params, "thread");
  auto checked = talk_->with([&](talk::Talk& t) { return t.check(*caller, as_view(thread)); });
  // The sentence is used only if both lists are empty; updates alone still go out as JSON.
  if (checked.messages.empty() && checked.updates.empty()) return "No new messages.";
  return checked.to_json();
}

nlohmann::json AgentApi::list_agents(const std::string& caller) {
  // Taken before the inbox is locked, so the two locks are not held together. The list is a
  // snapshot.
  auto wired = tokens_->with([](talk::Tokens& t) { return t.wired(); });
  nlohmann::json agents = nlohmann::json::array();
  inbox_->with([&](inbox::Inbox& in) {
    for (const auto& entry : in.listed()) {
      // An agent is listed only if its entry has the origin Vorn, isn't the caller itself and is
      // among the wired names. One without a folder gets a null project.
      if (entry.origin != panex::Origin::Vorn || entry.target == caller) continue;
      if (std::ranges::find(wired, entry.target) == wired.end()) continue;
      agents.push_back({{"kind", entry.kind},
                        {"name", entry.target},
                        {"project", entry.cwd ? nlohmann::json(session::project_of(*entry.cwd).name) : nullptr},
                        {"state", state_word(entry)}});
    }
  });
  return {{"agents", std::move(agents)}};
}

std::expected<nlohmann::json, Error> AgentApi::ask_agent(const talk::AgentRef& me, const nlohmann::json& params,
                                                         std::uint64_t now) {
  auto to = given(params, "to");
  auto message = given(params, "message");
  if (!to || !message) return std::unexpected(bad_params("ask_agent needs `to`, `type` and `message`."));
  auto type = given(params, "type");
  // A missing type equals neither word, so it is refused here as well.
  if (type != "question" && type != "request")
    return std::unexpected(
        bad_params("ask_agent needs `type`: \"question\" (an answer only) or \"request\" (do something)."));
  const bool wired = tokens_->with([&](talk::Tokens& t) {
    const auto names = t.wired();
    return std::ranges::find(names, *to) != names.end();
  });
  // Finding the agent and making its reference happen under one lock, so the entry can't vanish in
  // between. A name that isn't wired is treated like one that isn't in the inbox.
  auto asked = inbox_->with([&](inbox::Inbox& in) -> std::optional<talk::AgentRef> {
    if (!wired || in.find(*to) == nullptr) return std::nullopt;
    return talk::agent_ref(in, *to);
  });
  // A wrong name is not an Error: the agent gets a sentence it can act on, as a successful result.
  if (!asked) return fmt::format("There is no agent called {} in Vorn. Use list_agents.", *to);
  return talk_->with([&](talk::Talk& t) {
    t.follow(settings_());
    // Past the check above the type is one of two words, so false here means a question.
    auto sent = t.ask(me, *asked, type == "request", *message, now);
    return sent ? sent->said() : sent.error();
  });
}

}  // namespace agent_api
