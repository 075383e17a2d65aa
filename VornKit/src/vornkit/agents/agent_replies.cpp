/*
 * Turns the wire form of an agent's conversation into typed messages, and gives each message an id
 * for its row. A message is decoded twice: first for its time and role, then as the record that
 * role picks, with the time moved in afterwards. The first message that fails ends the conversion,
 * and its error carries the message's index.
 */
#include "vornkit/agents/agent_replies.h"

#include <functional>

namespace VornKit {

namespace {

// The process's seeded hash, as a signed decimal.
std::string hashed(const std::string& text) {
  return std::to_string(static_cast<std::int64_t>(std::hash<std::string>{}(text)));
}

}  // namespace

// A tool's id leaves out status and duration, so a row keeps its id when the tool goes from
// running to done. Two messages with equal role, time and content get equal ids.
std::string ChatMessage::id() const {
  if (const auto* said = std::get_if<you>(&value)) return "you|" + said->at + "|" + hashed(said->text);
  if (const auto* said = std::get_if<agent>(&value)) return "agent|" + said->at + "|" + hashed(said->text);
  const auto& used = std::get<tool>(value);
  return "tool|" + used.at + "|" + used.name + "|" + hashed(used.detail);
}

namespace {

// What every message has, read before its role picks the rest.
struct ChatMessageHead {
  std::string at;
  std::string role;
};

inline auto json_record(const ChatMessageHead*) {
  return json::record("ChatMessageHead", json::field("at", &ChatMessageHead::at),
                      json::required("role", &ChatMessageHead::role));
}

template <class Said>
std::expected<ChatMessage, VornShared::DecodeError> said(const VornShared::Json& raw, std::string at) {
  auto decoded = VornShared::decode<Said>(raw);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  decoded->at = std::move(at);
  return ChatMessage{std::move(*decoded)};
}

std::expected<ChatMessage, VornShared::DecodeError> message(const VornShared::Json& raw) {
  auto head = VornShared::decode<ChatMessageHead>(raw);
  if (!head) return std::unexpected(std::move(head.error()));
  // Any role but "you" and "tool" is read as an agent message, whose text may be absent, so an
  // unknown role doesn't fail the reply.
  if (head->role == "you") return said<ChatMessage::you>(raw, std::move(head->at));
  if (head->role == "tool") return said<ChatMessage::tool>(raw, std::move(head->at));
  return said<ChatMessage::agent>(raw, std::move(head->at));
}

}  // namespace

std::expected<ChatReply, VornShared::DecodeError> chatReply(ChatReplyWire wire) {
  ChatReply reply{wire.available, std::nullopt, std::move(wire.reason)};
  // Absent messages stay absent, while an empty list becomes an engaged, empty vector.
  if (!wire.messages) return reply;
  reply.messages.emplace();
  for (std::size_t i = 0; i < wire.messages->size(); ++i) {
    auto made = message((*wire.messages)[i]);
    if (!made) {
      auto error = made.error();
      // An index or empty path joins without a dot: "text" in the third message gives
      // "messages[2].text", and "[0]" gives "messages[2][0]".
      const bool joined = error.path.empty() || error.path.front() == '[';
      error.path = "messages[" + std::to_string(i) + "]" + (joined ? "" : ".") + error.path;
      return std::unexpected(std::move(error));
    }
    reply.messages->push_back(std::move(*made));
  }
  return reply;
}

}  // namespace VornKit
