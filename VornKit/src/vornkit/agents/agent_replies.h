// What the app reads of one agent and of routing: the agent's conversation
// ("agent.chat"), its terminal screen ("inbox.screen"), where a request
// would go ("router.preview") and what sending it did ("router.send").
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VornKit {

// The target of "router.send" that asks for a new agent.
inline constexpr std::string_view newAgentTarget = "__new__";

struct ChatMessage {
  enum class ToolStatus { running, done, failed };

  struct you {
    std::string text;
    std::string at;  // as the service writes it
    bool operator==(const you&) const = default;
  };
  struct agent {
    std::string text;
    std::string at;
    bool operator==(const agent&) const = default;
  };
  struct tool {
    std::string name;
    std::string detail;
    ToolStatus status = ToolStatus::done;
    std::string at;
    std::optional<std::uint64_t> tookMs;
    bool operator==(const tool&) const = default;
  };

  std::variant<you, agent, tool> value;

  // Tells rows apart within one run of the app; never store it.
  std::string id() const;
  bool operator==(const ChatMessage&) const = default;
};

struct ChatReply {
  bool available = false;
  std::optional<std::vector<ChatMessage>> messages;
  std::optional<std::string> reason;
  bool operator==(const ChatReply&) const = default;
};

// "agent.chat" as it comes: each message stays whole until its role says
// which alternative's record it is read as.
struct ChatReplyWire {
  bool available = false;
  std::optional<std::vector<VornShared::Json>> messages;
  std::optional<std::string> reason;
};

// A "you" message without its text, or a tool without its name, fails the whole reply.
std::expected<ChatReply, VornShared::DecodeError> chatReply(ChatReplyWire wire);

struct TerminalScreen {
  std::string text;  // with its colour and style codes
  std::optional<std::int64_t> cols;
  std::optional<std::int64_t> rows;
  bool operator==(const TerminalScreen&) const = default;
};

struct RoutePreview {
  struct Candidate {
    std::string target;
    std::string reason;
    std::string state;
    std::string disposition;  // "now", "queue", "confirm" or "blocked"
    bool operator==(const Candidate&) const = default;
  };

  std::string mode;  // "model" or "manual"
  std::string text;
  std::vector<Candidate> candidates;
  std::optional<std::string> suggestion;
  std::optional<std::string> note;
  bool operator==(const RoutePreview&) const = default;
};

struct SendOutcome {
  std::string outcome;
  std::optional<std::string> message;
  std::optional<std::string> target;
  std::optional<std::string> name;
  std::optional<std::string> kind;
  std::optional<std::vector<std::string>> kinds;
  std::optional<std::string> directory;

  SendOutcome() = default;
  SendOutcome(std::string outcome, std::optional<std::string> message)
      : outcome(std::move(outcome)), message(std::move(message)) {}
  bool operator==(const SendOutcome&) const = default;
};

constexpr auto json_enum(const ChatMessage::ToolStatus*) {
  using S = ChatMessage::ToolStatus;
  return json::words<ChatMessage::ToolStatus>({{"running", S::running}, {"done", S::done}, {"failed", S::failed}});
}

// The alternatives' keys besides `at`, which every role reads alike.
inline auto json_record(const ChatMessage::you*) {
  return json::record("you", json::required("text", &ChatMessage::you::text));
}

inline auto json_record(const ChatMessage::agent*) {
  return json::record("agent", json::field("text", &ChatMessage::agent::text));
}

inline auto json_record(const ChatMessage::tool*) {
  using T = ChatMessage::tool;
  return json::record("tool", json::required("name", &T::name), json::field("detail", &T::detail),
                      json::field("status", &T::status), json::field("took_ms", &T::tookMs));
}

inline auto json_record(const ChatReplyWire*) {
  using R = ChatReplyWire;
  return json::record("ChatReplyWire", json::required("available", &R::available),
                      json::field("messages", &R::messages), json::field("reason", &R::reason));
}

inline auto json_record(const TerminalScreen*) {
  using S = TerminalScreen;
  return json::record("TerminalScreen", json::required("text", &S::text), json::field("cols", &S::cols),
                      json::field("rows", &S::rows));
}

inline auto json_record(const RoutePreview::Candidate*) {
  using C = RoutePreview::Candidate;
  return json::record("Candidate", json::required("target", &C::target), json::required("reason", &C::reason),
                      json::required("state", &C::state), json::required("disposition", &C::disposition));
}

inline auto json_record(const RoutePreview*) {
  using P = RoutePreview;
  return json::record("RoutePreview", json::required("mode", &P::mode), json::required("text", &P::text),
                      json::required("candidates", &P::candidates), json::field("suggestion", &P::suggestion),
                      json::field("note", &P::note));
}

inline auto json_record(const SendOutcome*) {
  using O = SendOutcome;
  return json::record("SendOutcome", json::required("outcome", &O::outcome), json::field("message", &O::message),
                      json::field("target", &O::target), json::field("name", &O::name), json::field("kind", &O::kind),
                      json::field("kinds", &O::kinds), json::field("directory", &O::directory));
}

}  // namespace VornKit
