// The talk book's records as they stand in its files and in replies: their
// members, the decoders of threads.json, notes.json and allowed.json, and
// their JSON values (keys in record order for the files; a reply's writer
// sorts them).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/decode.h"
#include "settings/talk_level.h"

namespace talk {

using Level = settings::TalkLevel;

// The message that opens a thread, or any later one.
enum class Kind { ask, reply };
inline auto json_enum(const Kind*) { return json::words<Kind>({{"ask", Kind::ask}, {"reply", Kind::reply}}); }

enum class Status { waiting, approved, delivered, read, declined };
inline auto json_enum(const Status*) {
  return json::words<Status>({{"waiting", Status::waiting},
                              {"approved", Status::approved},
                              {"delivered", Status::delivered},
                              {"read", Status::read},
                              {"declined", Status::declined}});
}

// Why a message is held.
enum class Reason { approval, rate_limit, turns, loop };
inline auto json_enum(const Reason*) {
  return json::words<Reason>({{"approval", Reason::approval},
                              {"rate_limit", Reason::rate_limit},
                              {"turns", Reason::turns},
                              {"loop", Reason::loop}});
}

struct AgentRef {
  std::string name;
  std::optional<std::string> project;
  bool operator==(const AgentRef&) const = default;
};
inline auto json_record(const AgentRef*) {
  return json::record("AgentRef", json::required("name", &AgentRef::name), json::field("project", &AgentRef::project));
}

// Who let a held message go, and when.
struct Approval {
  std::uint64_t at = 0;
  std::string by;  // "the Mac", or the phone's name
  bool operator==(const Approval&) const = default;
};
inline auto json_record(const Approval*) {
  return json::record("Approval", json::required("at", &Approval::at), json::required("by", &Approval::by));
}

struct Message {
  std::uint64_t id = 0;
  std::string thread;
  AgentRef from;
  AgentRef to;
  Kind kind = Kind::ask;
  std::string text;
  std::uint64_t at = 0;
  Status status = Status::waiting;
  std::optional<Reason> reason;
  bool edited = false;
  bool by_user = false;
  bool written_by_user = false;
  bool auto_ = false;  // "auto": went without the person because the rules allowed it
  bool answer_only = false;
  std::optional<std::uint64_t> delivered_at;
  bool told = false;
  std::optional<Approval> approved;
  bool claimed_approval = false;
  bool operator==(const Message&) const = default;
};
inline auto json_record(const Message*) {
  return json::record(
      "Message", json::required("id", &Message::id), json::required("thread", &Message::thread),
      json::required("from", &Message::from), json::required("to", &Message::to),
      json::required("kind", &Message::kind), json::required("text", &Message::text),
      json::required("at", &Message::at), json::required("status", &Message::status),
      json::field("reason", &Message::reason), json::field("edited", &Message::edited),
      json::field("by_user", &Message::by_user), json::field("written_by_user", &Message::written_by_user),
      json::field("auto", &Message::auto_), json::field("answer_only", &Message::answer_only),
      json::field("delivered_at", &Message::delivered_at), json::field("told", &Message::told),
      json::field("approved", &Message::approved), json::field("claimed_approval", &Message::claimed_approval));
}

struct Thread {
  std::string id;  // "t" and its number
  AgentRef asker;
  AgentRef asked;
  std::uint64_t started = 0;
  std::uint32_t turns = 0;  // messages that went without the person since they last let it go on
  bool paused = false;
  bool stopped = false;
  bool question = false;  // opened as a question (answer only), not a request
  std::optional<std::string> changes;
  bool told_changes = false;
  bool dismissed = false;
  bool operator==(const Thread&) const = default;
};
inline auto json_record(const Thread*) {
  return json::record("Thread", json::required("id", &Thread::id), json::required("asker", &Thread::asker),
                      json::required("asked", &Thread::asked), json::required("started", &Thread::started),
                      json::required("turns", &Thread::turns), json::required("paused", &Thread::paused),
                      json::field("stopped", &Thread::stopped), json::field("question", &Thread::question),
                      json::field("changes", &Thread::changes), json::field("told_changes", &Thread::told_changes),
                      json::field("dismissed", &Thread::dismissed));
}

// A question's receiver, watched after the question was typed into its pane.
struct Watch {
  std::string thread;
  std::string agent;
  std::uint64_t since = 0;
  bool operator==(const Watch&) const = default;
};
inline auto json_record(const Watch*) {
  return json::record("Watch", json::required("thread", &Watch::thread), json::required("agent", &Watch::agent),
                      json::required("since", &Watch::since));
}

struct Note {
  std::string topic;
  std::string from;  // the agent's name, or "you"
  std::string text;
  std::uint64_t at = 0;
  bool operator==(const Note&) const = default;
};
inline auto json_record(const Note*) {
  return json::record("Note", json::required("topic", &Note::topic), json::required("from", &Note::from),
                      json::required("text", &Note::text), json::required("at", &Note::at));
}

// A sender and a receiver whose messages go without the person's approval,
// one way.
struct Pair {
  AgentRef from;
  AgentRef to;
  bool operator==(const Pair&) const = default;
};
inline auto json_record(const Pair*) {
  return json::record("Pair", json::required("from", &Pair::from), json::required("to", &Pair::to));
}

// threads.json.
struct Book {
  std::vector<Thread> threads;
  std::vector<Message> messages;
  std::uint64_t next_thread = 0;   // the number of the last thread opened
  std::uint64_t next_message = 0;  // the id of the last message written
  std::vector<Watch> watching;
  bool operator==(const Book&) const = default;
};
inline auto json_record(const Book*) {
  return json::record("Book", json::required("threads", &Book::threads), json::required("messages", &Book::messages),
                      json::required("next_thread", &Book::next_thread),
                      json::required("next_message", &Book::next_message), json::field("watching", &Book::watching));
}

// The JSON value of a record, keys in record order.
nlohmann::ordered_json value(const AgentRef& agent);
nlohmann::ordered_json value(const Message& message);
nlohmann::ordered_json value(const Thread& thread);
nlohmann::ordered_json value(const Note& note);
nlohmann::ordered_json value(const Pair& pair);
nlohmann::ordered_json value(const Watch& watch);
nlohmann::ordered_json value(const Book& book);

// The same values as a reply carries them (keys sorted).
nlohmann::json sorted(const nlohmann::ordered_json& value);
void to_json(nlohmann::json& out, const Message& message);
void to_json(nlohmann::json& out, const Thread& thread);
void to_json(nlohmann::json& out, const Note& note);
void to_json(nlohmann::json& out, const Pair& pair);

// The three files' texts: pretty JSON, two-space indent, no final line feed.
std::string book_text(const Book& book);
std::string notes_text(const std::vector<Note>& notes);
std::string allowed_text(const std::vector<Pair>& pairs);

// The three files read back; a reason when the text isn't one.
std::expected<Book, std::string> book_from(std::string_view text);
std::expected<std::vector<Note>, std::string> notes_from(std::string_view text);
std::expected<std::vector<Pair>, std::string> allowed_from(std::string_view text);

}  // namespace talk
