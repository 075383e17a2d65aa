// What the app reads of one agent and of routing: the agent's conversation
// ("agent.chat"), its terminal screen ("inbox.screen"), where a request
// would go ("router.preview") and what sending it did ("router.send").
#pragma once

#include "client/json_decode.h"

#include <cstdint>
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

void decodeFields(VornShared::Fields& f, ChatMessage& m);
void decodeFields(VornShared::Fields& f, ChatReply& r);
void decodeFields(VornShared::Fields& f, TerminalScreen& s);
void decodeFields(VornShared::Fields& f, RoutePreview::Candidate& c);
void decodeFields(VornShared::Fields& f, RoutePreview& p);
void decodeFields(VornShared::Fields& f, SendOutcome& o);

}  // namespace VornKit
