// An agent's check of its messages, the notes, and the marks the delivery
// loop leaves.
#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "base/json/write.h"
#include "talk/talk.h"
#include "text/text.h"

namespace talk {
namespace {

// Sent as the value of "answer_only" in `message_json`, so the agent that checks its messages
// reads the instruction itself and not just a flag.
constexpr std::string_view kQuestionOnly =
    "This is a question only. Answer from what you know or can read. Don't change files, run commands that change "
    "anything, or start new work because of this message.";

// The error text in `topic_of` spells this number out, so the two must change together.
constexpr std::size_t kMaxTopic = 80;

// Hours and minutes of the approval in local time; in UTC, said so, when
// local time can't be had.
std::string clock_time(std::uint64_t at) {
  const auto seconds = static_cast<std::time_t>(at);
  std::tm parts{};
  if (localtime_r(&seconds, &parts) != nullptr) return fmt::format("{:02}:{:02}", parts.tm_hour, parts.tm_min);
  if (gmtime_r(&seconds, &parts) != nullptr) return fmt::format("{:02}:{:02} UTC", parts.tm_hour, parts.tm_min);
  // Plain arithmetic for when neither conversion works: 3725 gives hour 1 and minute 62 % 60 = 2,
  // so "01:02 UTC".
  return fmt::format("{:02}:{:02} UTC", at / 3600 % 24, at / 60 % 60);
}

std::string_view kind_word(const Message& m) {
  // Tested first, so a reply is called a reply whatever its `answer_only` says.
  if (m.kind == Kind::reply) return "reply";
  return m.answer_only ? "question" : "request";
}

std::expected<std::string, std::string> topic_of(std::string_view topic) {
  const std::string_view trimmed = text::trim(topic);
  if (trimmed.empty() || text::chars(trimmed) > kMaxTopic)
    return std::unexpected("A note needs a topic of up to 80 characters.");
  // Copies the trimmed view, which may point into the caller's text.
  return std::string(trimmed);
}

}  // namespace

nlohmann::ordered_json message_json(const Message& m) {
  // Stays null without an approval, so the key is present either way.
  nlohmann::ordered_json approved = nullptr;
  if (m.approved) approved = {{"at", clock_time(m.approved->at)}, {"on", m.approved->by}};
  return {{"answer_only", m.answer_only ? nlohmann::ordered_json(kQuestionOnly) : nlohmann::ordered_json(nullptr)},
          {"approved_by_user", std::move(approved)},
          {"from", m.from.name},
          {"kind", kind_word(m)},
          {"request", m.text},
          {"thread", m.thread}};
}

std::string Checked::to_json() const {
  nlohmann::ordered_json out = {{"messages", nlohmann::ordered_json::array()}, {"updates", updates}};
  for (const auto& m : messages) out["messages"].push_back(m);
  return json::pretty(out);
}

// Hands `name` its unread messages and the news of those it sent. With `only` set, messages of
// other threads are passed over and keep their state for a later check.
Checked Talk::check(std::string_view name, std::optional<std::string_view> only) {
  Checked out;
  std::vector<Change> changes;
  for (Message& m : book.messages) {
    if (only && m.thread != *only) continue;
    if (m.to.name == name && (m.status == Status::approved || m.status == Status::delivered)) {
      out.messages.push_back(message_json(m));
      // Marks the message as handed out, so the next check skips it. The change is listed after
      // this line so that it records the new status.
      m.status = Status::read;
      changes.push_back({.message = m});
    } else if (m.from.name == name && m.status == Status::waiting) {
      // Changes nothing in the message, so this update repeats at each check while the user hasn't
      // decided.
      out.updates.push_back(fmt::format("[{}] Your message to {} is waiting for the user.", m.thread, m.to.name));
    } else if (m.from.name == name && m.status == Status::declined && !m.told) {
      out.updates.push_back(fmt::format("[{}] The user declined your message to {}.", m.thread, m.to.name));
      // Unlike the waiting notice, a refusal is reported once; this flag stops the next check from
      // repeating it.
      m.told = true;
      changes.push_back({.message = m});
    }
  }
  // Not stored, the messages stay unread and come again at the next check.
  (void)keep(changes);
  return out;
}

std::expected<void, std::string> Talk::post_note(const std::string& name, std::string_view topic, std::string_view text,
                                                 std::uint64_t now) {
  auto limited = checked(text);
  if (!limited) return std::unexpected(limited.error());
  auto trimmed = topic_of(topic);
  if (!trimmed) return std::unexpected(trimmed.error());
  // The rate is tested before the note is added, so a refused note leaves no trace in `notes`.
  if (sent_lately(name, now) >= rate) return std::unexpected(std::string(kTooFast));
  notes.push_back(Note{std::move(*trimmed), name, std::move(*limited), now});
  // The note must already be in the list here, since both the record and its index are taken from
  // the last element.
  return keep({{.note = notes.back(), .index = notes.size() - 1}});
}

// The user's own notes: the same text and topic checks as `post_note`, but no rate limit, and
// "you" as the author.
std::expected<void, std::string> Talk::add_user_note(std::string_view topic, std::string_view text, std::uint64_t now) {
  auto limited = checked(text);
  if (!limited) return std::unexpected(limited.error());
  auto trimmed = topic_of(topic);
  if (!trimmed) return std::unexpected(trimmed.error());
  notes.push_back(Note{std::move(*trimmed), "you", std::move(*limited), now});
  return keep({{.note = notes.back(), .index = notes.size() - 1}});
}

// Newest first, by walking the list backwards. Without a topic all notes come back; with one, the
// match ignores ASCII case and outer blanks, so " Build " finds "build". A topic of blanks alone
// finds nothing.
std::vector<Note> Talk::read_notes(std::optional<std::string_view> topic) const {
  std::vector<Note> out;
  const std::string wanted = topic ? text::ascii_lower(text::trim(*topic)) : std::string();
  for (auto note = notes.rbegin(); note != notes.rend(); ++note)
    if (!topic || (!wanted.empty() && text::ascii_lower(note->topic) == wanted)) out.push_back(*note);
  return out;
}

// Returns copies and changes no status, so a message stays due until `delivered` is called for it
// or `check` hands it out.
std::vector<Message> Talk::due() const {
  std::vector<Message> out;
  std::ranges::copy_if(book.messages, std::back_inserter(out),
                       [](const Message& m) { return m.status == Status::approved; });
  return out;
}

void Talk::delivered(std::uint64_t id, std::uint64_t now) {
  auto found =
      std::ranges::find_if(book.messages, [&](const Message& m) { return m.id == id && m.status == Status::approved; });
  if (found == book.messages.end()) return;
  found->status = Status::delivered;
  found->delivered_at = now;
  std::vector<Change> changes{{.message = *found}};
  // A question gets a watch on its thread and recipient, which `watched` later ends.
  if (found->answer_only) {
    book.watching.push_back(Watch{found->thread, found->to.name, now});
    changes.push_back({.watch = book.watching.back()});
  }
  keep_done(changes);
}

// Ends a watch and stores what it found. The removal is recorded even when there are no changes to
// report or the thread is gone.
void Talk::watched(const Watch& watch, std::optional<std::string> changes) {
  std::erase(book.watching, watch);
  std::vector<Change> kept{{.unwatch = watch}};
  if (changes)
    if (Thread* t = thread(watch.thread); t != nullptr && !t->changes) {
      t->changes = std::move(changes);
      kept.push_back({.thread = *t});
    }
  keep_done(kept);
}

}  // namespace talk
