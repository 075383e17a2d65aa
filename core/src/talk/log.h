// The talk book's log: talk.log beside its three files, one line for each
// record an operation changed, appended and synced before the operation
// returns, so that a change costs the same however big the book is. The
// files are written back whole, and the log emptied, when the book opens
// and whenever the log outgrows them. Replaying a line twice leaves the
// book as once (records are put in place by their ids, a note by its
// place), so a crash in the middle of writing the files back loses nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talk/records.h"

namespace talk {

inline constexpr std::string_view kLogName = "talk.log";

struct Counters {
  std::uint64_t next_thread = 0;
  std::uint64_t next_message = 0;
  bool operator==(const Counters&) const = default;
};
inline auto json_record(const Counters*) {
  return json::record("Counters", json::required("next_thread", &Counters::next_thread),
                      json::required("next_message", &Counters::next_message));
}

// One line of the log; usually one member is set.
struct Change {
  std::optional<Thread> thread;    // the thread as it now is
  std::optional<Message> message;  // the message as it now is
  std::optional<Note> note;        // a note added at `index` of the notes
  std::optional<std::uint64_t> index;
  std::optional<Pair> allow;
  std::optional<Pair> revoke;
  std::optional<Watch> watch;
  std::optional<Watch> unwatch;
  std::optional<Counters> next;
  bool clear = false;  // the threads and the notes emptied
};
inline auto json_record(const Change*) {
  return json::record("Change", json::field("thread", &Change::thread), json::field("message", &Change::message),
                      json::field("note", &Change::note), json::field("index", &Change::index),
                      json::field("allow", &Change::allow), json::field("revoke", &Change::revoke),
                      json::field("watch", &Change::watch), json::field("unwatch", &Change::unwatch),
                      json::field("next", &Change::next), json::field("clear", &Change::clear));
}

// The change's line: compact JSON, keys in record order, with its line feed.
std::string log_line(const Change& change);

// What a replay made of the log.
struct Replayed {
  std::size_t applied = 0;
  bool torn = false;                   // the last line had no line feed: a write cut short
  std::optional<std::string> damaged;  // why the first whole line that couldn't be read was refused
};

// Applies the log's whole lines in order to the book's parts; a line that
// can't be read is skipped and said in `damaged`, a torn last one ignored.
Replayed replay(std::string_view log, Book& book, std::vector<Note>& notes, std::vector<Pair>& allowed);

}  // namespace talk
