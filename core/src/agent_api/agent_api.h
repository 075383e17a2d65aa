// The agent socket: where the agents' MCP servers (`wendle mcp`) bring the
// six talk tools. One JSON request line {token, id, method, params} gets
// one reply line {id, result} or {error {code, message}, id}; the token
// names the caller (talk::Tokens), and the tool works on the talk book and
// reads the inbox. A refusal of the talk rules is a successful result: its
// sentence is what the agent reads.
//
// The socket lives in the private folder beside the app socket, is created
// 0600 and serves peers of our own user only. One thread listens and each
// connection has its own; a call takes "tokens lock", "inbox lock" and
// "talk lock" one after the other, never two at once.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/env/env.h"
#include "base/json/decode.h"
#include "inbox/inbox.h"
#include "process/process.h"
#include "settings/settings.h"
#include "sync/sync.h"
#include "talk/talk.h"
#include "talk/wire.h"

namespace agent_api {

// $VORN_AGENT_SOCKET when set and not empty, else the app socket's path
// with its file name replaced by "wendle-agents", the suffix and ".sock".
std::expected<std::string, std::string> socket_path(const env::Env& env = env::process());

// One request line.
struct Call {
  std::string token;
  nlohmann::json id;  // echoed back
  std::string method;
  nlohmann::json params;
};
inline auto json_record(const Call*) {
  return json::record("Call", json::field("token", &Call::token), json::field("id", &Call::id),
                      json::required("method", &Call::method), json::field("params", &Call::params));
}

struct Error {
  std::string code;
  std::string message;
  bool operator==(const Error&) const = default;
};

class AgentApi {
 public:
  AgentApi(locks::Shared<talk::Talk> talk, locks::Shared<talk::Tokens> tokens, locks::Shared<inbox::Inbox> inbox,
           std::function<std::uint64_t()> now = talk::now,
           std::function<settings::Settings()> settings = settings::Settings::load);

  // Binds the socket (its path read from `env`), hands its path to `bound`
  // and serves it for ever; returns only the failure of setting it up.
  std::string listen(const std::function<void(std::string)>& bound = {}, const env::Env& env = env::process());
  // Answers one connection's lines in order until it ends.
  void serve(process::Fd connection);
  // The reply line for one request line, without its line feed.
  std::string respond(std::string_view line);
  std::expected<nlohmann::json, Error> call(std::string_view token, std::string_view method,
                                            const nlohmann::json& params);

 private:
  nlohmann::json list_agents(const std::string& caller);
  std::expected<nlohmann::json, Error> ask_agent(const talk::AgentRef& me, const nlohmann::json& params,
                                                 std::uint64_t now);

  locks::Shared<talk::Talk> talk_;
  locks::Shared<talk::Tokens> tokens_;
  locks::Shared<inbox::Inbox> inbox_;
  std::function<std::uint64_t()> now_;
  std::function<settings::Settings()> settings_;
};

}  // namespace agent_api
