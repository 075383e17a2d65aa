// Agents talking to each other: the talk book (`Talk`), the one store of
// the threads between agents, their messages, the notes left under topics,
// the pairs the person let talk freely and the watches after a question;
// the talk rules that decide whether a message goes or waits for the
// person (an agent's new thread past its rate is refused, and what waits
// is bounded per agent and in all); and the service's data folder with
// its owner-only file writes.
//
// The book is state in memory kept in threads.json, notes.json and
// allowed.json: each change appends the records it changed to the log
// beside them (talk/log.h), synced before it returns, so a message or a
// note costs the same however big the book is; the files are written back
// whole when the book opens and when the log outgrows them. The service keeps the one book
// behind "talk lock" and holds it for one operation at a time; nothing in
// here sleeps, runs a program or takes another lock.
//
//   auto talk = locks::shared<talk::Talk>("talk lock", talk::Talk::open(talk::dir()));
//   talk->with([&](talk::Talk& t) { t.follow(settings); return t.ask(ada, bob, false, "Which port?", now); });
//
// The records are in talk/records.h; the agents' wiring to the talk tools
// (tokens, agent files, the helper executable) is in talk/wire.h. The one
// part that drives a pane server and sleeps is the delivery thread, with
// the watch after a question (talk/deliver.h).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/env/env.h"
#include "inbox/inbox.h"
#include "settings/settings.h"
#include "talk/log.h"
#include "talk/records.h"

namespace talk {

// `wendle` and the profile suffix in $XDG_CONFIG_HOME when that is set and
// not empty, else `Vorn` and the suffix in ~/Library/Application Support.
std::filesystem::path dir(const env::Env& env = env::process());

// Whole seconds since the Unix epoch; 0 before it.
std::uint64_t now();

// Writes the file whole, owner-only (0600), synced and renamed into place,
// making its folders first; the first system error.
std::expected<void, std::error_code> write_private(const std::filesystem::path& path, std::string_view bytes);

// The agent `name` as the talk book names it: with the project of its
// inbox entry's folder when the inbox knows it with a folder.
AgentRef agent_ref(const inbox::Inbox& inbox, const std::string& name);

// What became of a new message.
struct Sent {
  std::string thread;
  std::uint64_t message = 0;
  Status status = Status::waiting;  // waiting or approved
  std::optional<Reason> reason;     // none when approved

  // The outcome in words for the sending agent.
  std::string said() const;
};

// The person's decision on a held message.
struct Verdict {
  enum class Kind { send, edit, decline, always };
  Kind kind = Kind::send;
  std::string text;   // edit: the new text
  bool back = false;  // always: the receiver may talk to the sender freely too
};

// What one agent's check hands it.
struct Checked {
  std::vector<nlohmann::ordered_json> messages;  // as message_json gives them
  std::vector<std::string> updates;              // news of its own messages

  // {"messages": [...], "updates": [...]}, pretty.
  std::string to_json() const;
};

// A message as its receiver reads it: thread, from, kind, the words in
// "request", and what Vorn itself says of it (approved_by_user, answer_only).
nlohmann::ordered_json message_json(const Message& message);

// The text without the sentences that name Vorn and claim the person's
// approval; `removed` when one went.
struct Cleaned {
  std::string text;
  bool removed = false;
};
Cleaned without_approval_claims(std::string_view text);
bool claims_approval(std::string_view piece);

class Talk {
 public:
  Book book;
  std::vector<Note> notes;
  std::vector<Pair> allowed;
  // Where it was opened from and is saved to; a book without a folder is
  // kept in memory only.
  std::filesystem::path folder;
  // Copied from the settings before each ask and reply (`follow`).
  std::uint32_t rate = 10;  // messages and notes per sender in 600 seconds
  std::uint32_t turn_limit = 6;
  Level level = Level::questions_freely;

  // The book of the three files in `folder` with the log replayed over
  // them, then written back whole; a file that can't be read is set aside
  // (with the time in its name, and one line logged) and its part starts
  // empty, and so is a log with a line that can't be read, after the lines
  // that can are kept.
  static Talk open(const std::filesystem::path& folder);
  // Writes the three files whole and empties the log; on a failure the log
  // stays, and the next change tries again.
  std::expected<void, std::error_code> save();

  // The talk settings: level, turns and rate.
  void follow(const settings::Settings& settings);

  // Asking and replying; a refusal is a sentence for the agent.
  static std::expected<std::string, std::string> checked(std::string_view text);
  std::expected<Sent, std::string> ask(const AgentRef& asker, const AgentRef& asked, bool request,
                                       std::string_view text, std::uint64_t now);
  std::expected<Sent, std::string> reply(const AgentRef& from, std::string_view thread, std::string_view text,
                                         std::uint64_t now);

  // The person's part.
  void approve(Message& message, std::uint64_t at, const std::string& by);
  std::expected<Sent, std::string> ask_for_user(const AgentRef& from, const AgentRef& to, std::string_view text,
                                                std::uint64_t now);
  std::expected<void, std::string> decide_from(std::uint64_t message, const Verdict& verdict, const std::string& by,
                                               std::uint64_t now);
  std::expected<void, std::string> stop(std::string_view thread);
  std::expected<void, std::string> resume(std::string_view thread, std::uint64_t now);
  std::expected<void, std::string> dismiss(std::string_view thread);
  std::expected<void, std::string> clear();
  std::expected<void, std::string> revoke(const Pair& pair);
  std::expected<void, std::string> told_changes(std::string_view thread);

  // Checking, notes and delivery marks.
  Checked check(std::string_view name, std::optional<std::string_view> thread);
  std::expected<void, std::string> post_note(const std::string& name, std::string_view topic, std::string_view text,
                                             std::uint64_t now);
  std::expected<void, std::string> add_user_note(std::string_view topic, std::string_view text, std::uint64_t now);
  // Newest first; a topic matches with A to Z in either case.
  std::vector<Note> read_notes(std::optional<std::string_view> topic) const;
  std::vector<Message> due() const;
  void delivered(std::uint64_t message, std::uint64_t now);
  void watched(const Watch& watch, std::optional<std::string> changes);

  // What the app is shown.
  nlohmann::json summary(const Thread& thread, std::uint64_t now) const;
  std::string line(const Thread& thread) const;
  bool resolved(const Thread& thread, std::uint64_t now) const;
  // The summaries of every thread, and of the threads worth showing now,
  // as arrays.
  nlohmann::json summaries(std::uint64_t now) const;
  nlohmann::json active(std::uint64_t now) const;
  std::vector<Message> waiting() const;
  std::vector<Message> messages(std::optional<std::string_view> thread = std::nullopt) const;
  std::vector<Thread> untold_changes() const;

 private:
  // What waits for the person is bounded, so that a flood of messages
  // can't grow every listing of the inbox.
  static constexpr std::size_t kWaitingPerAgent = 20;
  static constexpr std::size_t kWaitingInAll = 100;
  static constexpr std::string_view kTooFast = "You are sending too fast. Try again in a few minutes.";

  // How a new message goes by the rules: approved (taking a turn) or
  // waiting, and whether its thread pauses.
  struct Decision {
    Status status = Status::waiting;
    std::optional<Reason> reason;
    bool pauses = false;
  };

  Thread* thread(std::string_view id);
  Decision decide(const Thread& thread, const AgentRef& from, const AgentRef& to, std::uint64_t now) const;
  // Why an agent's message is refused: a new thread past the rate, or one
  // more waiting message past the bounds; none when it may enter.
  std::optional<std::string> refusal(const Decision& decision, std::string_view from, Kind kind) const;
  // Appends one message to `thread` as decided; doesn't save.
  Sent submit(Thread& thread, const Decision& decision, const AgentRef& from, const AgentRef& to, Kind kind,
              std::string text, std::uint64_t now);
  // Messages and notes of `name` whose time plus the window is after `now`.
  std::size_t sent_lately(std::string_view name, std::uint64_t now) const;
  // The book read from its files and log, as `open` reads it.
  static Talk read(const std::filesystem::path& folder);
  // A new thread with its first message, in memory only; `bounded` for an
  // agent's, which the rate and the waiting bounds may refuse.
  std::expected<Sent, std::string> open_thread(const AgentRef& asker, const AgentRef& asked, bool request,
                                               std::string_view text, std::uint64_t now, bool bounded);
  // Appends the changes' lines to the log, synced, and writes the files
  // back when the log outgrows them; the files are written instead when
  // the log may end in a part of a line. The error when neither stored
  // the changes.
  std::expected<void, std::error_code> store(const std::vector<Change>& changes);
  // A change asked for: stored, or refused in words with the book in
  // memory read again from what is stored.
  std::expected<void, std::string> keep(const std::vector<Change>& changes);
  // A change that already happened (a message typed to its agent): kept
  // in memory when it can't be stored, logged, and the next change writes
  // the files whole with it.
  void keep_done(const std::vector<Change>& changes);
  Change counted() const;

  std::uint64_t log_bytes_ = 0;
  std::uint64_t files_bytes_ = 0;  // the three files as last written back
  bool log_failed_ = false;        // the log may end in a part of a line, or lacks a change kept in memory
};

}  // namespace talk
