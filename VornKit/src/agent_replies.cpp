/*
 * Fills the reply structs from JSON fields, one decodeFields overload for each struct, and builds
 * row ids for chat messages. A chat message needs two stages: its role is read first and picks the
 * variant alternative, and only then are that alternative's own keys read.
 */
#include "agent_replies.h"

#include <functional>

namespace VornKit {

namespace {

// The process's seeded hash, as a signed decimal.
std::string hashed(const std::string& text) {
  // The cast makes a hash with its top bit set negative: 2^64 - 1 is written as -1.
  return std::to_string(static_cast<std::int64_t>(std::hash<std::string>{}(text)));
}

}  // namespace

std::string ChatMessage::id() const {
  if (const auto* said = std::get_if<you>(&value)) return "you|" + said->at + "|" + hashed(said->text);
  if (const auto* said = std::get_if<agent>(&value)) return "agent|" + said->at + "|" + hashed(said->text);
  const auto& used = std::get<tool>(value);
  // Status and tookMs stay out of the id, so a tool row keeps it while going from running to done,
  // as long as time, name and detail stay the same.
  return "tool|" + used.at + "|" + used.name + "|" + hashed(used.detail);
}

void decodeFields(VornShared::Fields& f, ChatMessage& m) {
  std::string at, role;
  // Read before the branch, because each alternative takes `at` as it is made.
  f.optional("at", at);
  f.required("role", role);
  if (role == "you") {
    ChatMessage::you said{.at = at};
    f.required("text", said.text);
    m.value = std::move(said);
  } else if (role == "tool") {
    ChatMessage::tool used{.at = at};
    f.required("name", used.name);
    f.optional("detail", used.detail);
    f.optional("status", used.status);
    f.optional("tookMs", used.tookMs);
    m.value = std::move(used);
  } else {
    // Any role but "you" and "tool" lands here, so an unknown one becomes an agent message; its
    // text, unlike a person's, is optional.
    ChatMessage::agent said{.at = at};
    f.optional("text", said.text);
    m.value = std::move(said);
  }
}

void decodeFields(VornShared::Fields& f, ChatReply& r) {
  f.required("available", r.available);
  f.optional("messages", r.messages);
  f.optional("reason", r.reason);
}

void decodeFields(VornShared::Fields& f, TerminalScreen& s) {
  f.required("text", s.text);
  f.optional("cols", s.cols);
  f.optional("rows", s.rows);
}

void decodeFields(VornShared::Fields& f, RoutePreview::Candidate& c) {
  f.required("target", c.target);
  f.required("reason", c.reason);
  f.required("state", c.state);
  f.required("disposition", c.disposition);
}

void decodeFields(VornShared::Fields& f, RoutePreview& p) {
  f.required("mode", p.mode);
  f.required("text", p.text);
  f.required("candidates", p.candidates);
  f.optional("suggestion", p.suggestion);
  f.optional("note", p.note);
}

void decodeFields(VornShared::Fields& f, SendOutcome& o) {
  f.required("outcome", o.outcome);
  f.optional("message", o.message);
  f.optional("target", o.target);
  f.optional("name", o.name);
  f.optional("kind", o.kind);
  f.optional("kinds", o.kinds);
  f.optional("directory", o.directory);
}

}  // namespace VornKit
