// Looking at one agent and talking to agents: its conversation, its
// terminal screen, where a request would go and sending it. Each is one
// call through the request runner, its reply or failure handed on as it is.
#include "vornkit/surroundings/surroundings.h"

namespace VornKit {

void AgentsModel::chat(const std::string& target, std::function<void(Outcome<ChatReply>)> done) {
  request<ChatReplyWire>("agent.chat", {{"target", target}}, [done = std::move(done)](Outcome<ChatReplyWire> wire) {
    if (!wire) return done(std::unexpected(std::move(wire.error())));
    auto reply = chatReply(std::move(*wire));
    if (!reply)
      return done(std::unexpected(
          VornShared::CoreError{VornShared::CoreError::badReply{"agent.chat: " + reply.error().description()}}));
    done(std::move(*reply));
  });
}

void AgentsModel::terminal(const std::string& target, std::function<void(Outcome<TerminalScreen>)> done) {
  request<TerminalScreen>("inbox.screen", {{"target", target}}, std::move(done));
}

void AgentsModel::preview(const std::string& text, std::function<void(Outcome<RoutePreview>)> done) {
  request<RoutePreview>("router.preview", {{"text", text}}, std::move(done));
}

void AgentsModel::send(const Sending& sending, std::function<void(Outcome<SendOutcome>)> done) {
  Params params{{"target", sending.to}, {"text", sending.text}, {"confirm", sending.confirm}};
  if (sending.spoken) params["source"] = "voice";
  if (sending.name) params["name"] = *sending.name;
  if (sending.kind) params["kind"] = *sending.kind;
  if (sending.directory) params["directory"] = *sending.directory;
  request<SendOutcome>("router.send", std::move(params), std::move(done));
}

}  // namespace VornKit
