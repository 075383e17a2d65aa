// What the app reads of one agent and of routing: the agent's conversation
// ("agent.chat"), its terminal screen ("inbox.screen"), where a request
// would go ("router.preview") and what sending it did ("router.send").
#pragma once

#include "client/json_decode.h"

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

// "agent.chat" as it comes: each message's keys, read as they stand until
// its role says which of them it has.
struct ChatMessageWire {
  std::string role;
  std::string at;
  std::optional<VornShared::Json> text, name, detail, status, tookMs;
};

struct ChatReplyWire {
  bool available = false;
  std::optional<std::vector<ChatMessageWire>> messages;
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

}  // namespace VornKit

template <>
struct VornShared::EnumWords<VornKit::ChatMessage::ToolStatus> {
  using S = VornKit::ChatMessage::ToolStatus;
  static constexpr std::array words{std::pair{S::running, "running"}, std::pair{S::done, "done"},
                                    std::pair{S::failed, "failed"}};
};

namespace VornKit {

inline auto jsonRecord(const ChatMessageWire*) {
  using M = ChatMessageWire;
  using VornShared::optional;
  return VornShared::record(optional("at", &M::at), VornShared::required("role", &M::role), optional("text", &M::text),
                            optional("name", &M::name), optional("detail", &M::detail), optional("status", &M::status),
                            optional("took_ms", &M::tookMs));
}

inline auto jsonRecord(const ChatReplyWire*) {
  using R = ChatReplyWire;
  return VornShared::record(VornShared::required("available", &R::available),
                            VornShared::optional("messages", &R::messages), VornShared::optional("reason", &R::reason));
}

inline auto jsonRecord(const TerminalScreen*) {
  using S = TerminalScreen;
  return VornShared::record(VornShared::required("text", &S::text), VornShared::optional("cols", &S::cols),
                            VornShared::optional("rows", &S::rows));
}

inline auto jsonRecord(const RoutePreview::Candidate*) {
  using C = RoutePreview::Candidate;
  using VornShared::required;
  return VornShared::record(required("target", &C::target), required("reason", &C::reason),
                            required("state", &C::state), required("disposition", &C::disposition));
}

inline auto jsonRecord(const RoutePreview*) {
  using P = RoutePreview;
  using VornShared::optional, VornShared::required;
  return VornShared::record(required("mode", &P::mode), required("text", &P::text),
                            required("candidates", &P::candidates), optional("suggestion", &P::suggestion),
                            optional("note", &P::note));
}

inline auto jsonRecord(const SendOutcome*) {
  using O = SendOutcome;
  using VornShared::optional;
  return VornShared::record(VornShared::required("outcome", &O::outcome), optional("message", &O::message),
                            optional("target", &O::target), optional("name", &O::name), optional("kind", &O::kind),
                            optional("kinds", &O::kinds), optional("directory", &O::directory));
}

}  // namespace VornKit
