/*
 * Turns a chat reply from its wire form into typed messages, and builds each message's row id.
 * chatReply walks the wire messages in order and hands each to message, which lets the role choose
 * the alternative and decodes the keys it needs through read. Errors go back the same way, with
 * each level putting its own part in front of the path.
 */
#include "agents/agent_replies.h"

#include <functional>

namespace VornKit {

namespace {

// The process's seeded hash, as a signed decimal.
std::string hashed(const std::string& text) {
  return std::to_string(static_cast<std::int64_t>(std::hash<std::string>{}(text)));
}

}  // namespace

std::string ChatMessage::id() const {
  if (const auto* said = std::get_if<you>(&value)) return "you|" + said->at + "|" + hashed(said->text);
  if (const auto* said = std::get_if<agent>(&value)) return "agent|" + said->at + "|" + hashed(said->text);
  const auto& used = std::get<tool>(value);
  // Two tool rows with the same time, name and detail share an id, whatever their status.
  return "tool|" + used.at + "|" + used.name + "|" + hashed(used.detail);
}

namespace {

// One key of a message, decoded as its role needs it; absent or null keeps `out`.
template <class T>
std::optional<VornShared::DecodeError> read(const std::optional<VornShared::Json>& value, const char* member, T& out) {
  if (!value || value->is_null()) return std::nullopt;
  auto decoded = VornShared::decode<T>(*value);
  if (!decoded) {
    auto error = decoded.error();
    // An inner path "x" under "text" gives "text.x"; an empty one gives just "text".
    error.path = member + (error.path.empty() ? "" : "." + error.path);
    return error;
  }
  out = std::move(*decoded);
  return std::nullopt;
}

std::expected<ChatMessage, VornShared::DecodeError> message(ChatMessageWire& wire) {
  std::optional<VornShared::DecodeError> failed;
  auto check = [&](auto error) {
    // The first error wins: later reads still run but can't replace it.
    if (!failed) failed = std::move(error);
  };
  if (wire.role == "you") {
    // Checked before read, which would let a missing or null text pass as an empty one.
    if (!wire.text || wire.text->is_null()) return std::unexpected(VornShared::DecodeError{"text", "is missing"});
    ChatMessage::you said{.at = wire.at};
    check(read(wire.text, "text", said.text));
    if (failed) return std::unexpected(*failed);
    return ChatMessage{std::move(said)};
  }
  if (wire.role == "tool") {
    if (!wire.name || wire.name->is_null()) return std::unexpected(VornShared::DecodeError{"name", "is missing"});
    ChatMessage::tool used{.at = wire.at};
    check(read(wire.name, "name", used.name));
    check(read(wire.detail, "detail", used.detail));
    check(read(wire.status, "status", used.status));
    check(read(wire.tookMs, "tookMs", used.tookMs));
    if (failed) return std::unexpected(*failed);
    return ChatMessage{std::move(used)};
  }
  // Every other role ends here, and a message without text is kept with an empty one.
  ChatMessage::agent said{.at = wire.at};
  check(read(wire.text, "text", said.text));
  if (failed) return std::unexpected(*failed);
  return ChatMessage{std::move(said)};
}

}  // namespace

std::expected<ChatReply, VornShared::DecodeError> chatReply(ChatReplyWire wire) {
  ChatReply reply{wire.available, std::nullopt, std::move(wire.reason)};
  // No list stays none, while an empty list comes back as a present, empty vector.
  if (!wire.messages) return reply;
  reply.messages.emplace();
  for (std::size_t i = 0; i < wire.messages->size(); ++i) {
    auto made = message((*wire.messages)[i]);
    if (!made) {
      auto error = made.error();
      // A tool at index 2 without its name gives the path "messages[2].name".
      error.path = "messages[" + std::to_string(i) + "]." + error.path;
      return std::unexpected(std::move(error));
    }
    reply.messages->push_back(std::move(*made));
  }
  return reply;
}

}  // namespace VornKit
