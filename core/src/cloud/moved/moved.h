// The moved-agents book: every time a Mac went away, the agents the cloud
// machine started for its marked agents, their states, the question each
// one waits on, the person's answer from a phone and how long the away has
// run. Kept as "moved.json" in the host's data folder and saved after
// every change; also the three functions that carry a phone's answer over
// to a moved agent.
//
// Thread rule: the book is a plain value. Its owner (the host core) keeps
// it behind "moved lock" and saves it before letting go of the lock; the
// answer functions work on copies and need none.
//
//   auto book = cloud::moved::Book::load(data / "moved.json");   // never fails
//   auto target = book.end(mark_id, cloud::wire::now());
//   if (auto saved = book.save(data / "moved.json"); !saved) log(saved.error());
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json/decode.h"

namespace cloud::moved {

// An answer the person gave to a moved agent's question.
struct Answer {
  int64_t key = -1;
  std::optional<std::string> text;
  std::optional<std::vector<int64_t>> ticked;
  std::string label;
  std::string prompt;
  std::optional<std::string> detail;
  int64_t at = 0;
  bool pressed = false;
  std::optional<int64_t> told_at;
  bool operator==(const Answer&) const = default;
};

// A question kept for a moved agent, as offered to the phones.
struct Kept {
  std::string question_id;
  nlohmann::json offer;
  int64_t at = 0;
  bool operator==(const Kept&) const = default;
};

struct Agent {
  std::string mark_id;
  std::string target;
  std::string name;
  std::string project;
  std::string kind;
  std::string title;
  std::string from;
  std::string state;
  uint64_t applied = 0;
  std::optional<Kept> question;
  std::optional<Answer> answer;
  int64_t at = 0;
  std::optional<int64_t> ended_at;
  // "starting", "working", "waiting" or "idle".
  bool live() const;
  bool operator==(const Agent&) const = default;
};

struct Away {
  std::string away_id;
  std::string reason;
  int64_t at = 0;
  std::string device_id;
  int64_t running_s = 0;
  std::string state;
  std::vector<Agent> agents;
  std::vector<nlohmann::json> skipped;
  // Some agent of it is live.
  bool live() const;
  // It failed before its record was read or any agent was started.
  bool untaken() const;
  bool operator==(const Away&) const = default;
};

// Six hours of run time end an away.
inline constexpr int64_t cap_s = 21'600;
// Rows leave out agents ended longer ago than a week.
inline constexpr int64_t rows_for_s = 604'800;
// The longest away id taken: the control service's are 32 hexadecimal
// digits, and a relay may send any text.
inline constexpr size_t most_away_id = 256;
// Aways that failed before taking anything over kept at most, the oldest
// going first: a relay naming ids the control service doesn't know can't
// grow the book.
inline constexpr size_t most_untaken = 16;

// What a book read from a file may hold: an away larger than
// `most_away_bytes` as text, or one past `most_bytes` of aways kept, is a
// flood no take-over writes, and is left out. Tests lower them.
struct Bounds {
  size_t most_away_bytes = size_t{4} << 20;
  size_t most_bytes = size_t{64} << 20;
};

struct Book {
  uint32_t v = 1;
  std::vector<Away> aways;

  // The book in the file, read piece by piece; a fresh one when it is
  // missing. A file that can't be read or understood is renamed
  // "moved.json.unreadable" with a "host: " line on standard error, and
  // the book starts fresh. Aways no take-over could have written (past the
  // bounds, an id longer than `most_away_id` or given twice, the untaken
  // past `most_untaken`) are left out with a "host: " line, the rest kept.
  static Book load(const std::filesystem::path& path, const Bounds& bounds = {});
  // The file's text: two-space indent, every key of every agent, no line
  // feed at the end.
  std::string text() const;
  // Writes the text owner-only in one step.
  std::expected<void, std::error_code> save(const std::filesystem::path& path) const;

  // Appends the away as "taking" unless its id is in the book already;
  // whether it was appended. Past `most_untaken` failed aways that took
  // nothing over, the oldest of them leaves the book.
  bool take(std::string_view away_id, std::string_view reason, int64_t now);
  // Ends the live agents of the mark, then every "started" away that has
  // no live agent left; the target of the last agent ended.
  std::optional<std::string> end(std::string_view mark_id, int64_t now);
  // Adds `secs` to every live away; those that reach the cap are capped,
  // with the targets that were live.
  std::vector<std::pair<std::string, std::vector<std::string>>> ran(int64_t secs, int64_t now);
  // The moved agents as rows for the Macs and phones.
  std::vector<nlohmann::json> rows(int64_t now) const;
  // Takes the answer for the agent whose kept question has this id; false
  // when none has it.
  bool answered(std::string_view question_id, const Answer& answer);
  std::vector<std::string> targets() const;
  Agent* agent_mut(std::string_view target);
  Agent* live_mark(std::string_view mark_id);
  // (question id, target, offer) of each live agent's kept question.
  std::vector<std::tuple<std::string, std::string, nlohmann::json>> kept() const;
  bool operator==(const Book&) const = default;
};

// The text's book, read leniently (unknown keys ignored, a key given twice
// refused), the aways that can't be real left out as `load` does; why not.
std::expected<Book, std::string> parse(std::string_view text, const Bounds& bounds = {});

// The offer's "choices" when a list, else its "options" when a list.
const nlohmann::json* options_of(const nlohmann::json& offer);
// The words of an answer, for showing.
std::string label_of(const nlohmann::json& offer, int64_t key, const std::optional<std::string>& text,
                     const std::optional<std::vector<int64_t>>& ticked);
// The key to press again when a moved agent asks once more what it was
// answered on within ten minutes.
std::optional<int64_t> carried_key(const Answer& answer, const nlohmann::json& offer, int64_t now);

inline auto json_record(const Answer*) {
  return json::record("Answer", json::required("key", &Answer::key), json::field("text", &Answer::text),
                      json::field("ticked", &Answer::ticked), json::required("label", &Answer::label),
                      json::required("prompt", &Answer::prompt), json::field("detail", &Answer::detail),
                      json::required("at", &Answer::at), json::field("pressed", &Answer::pressed),
                      json::field("told_at", &Answer::told_at));
}
inline auto json_record(const Kept*) {
  return json::record("Kept", json::required("question_id", &Kept::question_id), json::required("offer", &Kept::offer),
                      json::required("at", &Kept::at));
}
inline auto json_record(const Agent*) {
  return json::record("Agent", json::required("mark_id", &Agent::mark_id), json::required("target", &Agent::target),
                      json::required("name", &Agent::name), json::required("project", &Agent::project),
                      json::required("kind", &Agent::kind), json::required("title", &Agent::title),
                      json::required("from", &Agent::from), json::required("state", &Agent::state),
                      json::field("applied", &Agent::applied), json::field("question", &Agent::question),
                      json::field("answer", &Agent::answer), json::required("at", &Agent::at),
                      json::field("ended_at", &Agent::ended_at));
}
inline auto json_record(const Away*) {
  return json::record("Away", json::required("away_id", &Away::away_id), json::required("reason", &Away::reason),
                      json::required("at", &Away::at), json::required("device_id", &Away::device_id),
                      json::field("running_s", &Away::running_s), json::required("state", &Away::state),
                      json::field("agents", &Away::agents), json::field("skipped", &Away::skipped));
}
inline auto json_record(const Book*) {
  return json::record("Book", json::field("v", &Book::v), json::field("aways", &Book::aways));
}

}  // namespace cloud::moved
