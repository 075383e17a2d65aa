// The parsed view of one agent's conversation: the chat lines the app
// shows, the state of the current turn (files edited, failed calls and
// their errors, a question left for the person) and the timing facts the
// summary and the stuck signs read. Fed line by line from a Claude Code,
// Codex or Grok JSONL file, or built from a Mistral Vibe store or an
// OpenCode export. A transcript stays small however long the conversation:
// at most 400 chat lines and 50 turn lengths. No lock of its own; the
// sessions cache holds it under "sessions lock".
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace session {

enum class ToolStatus { running, done, failed };
enum class Doing { edit, write, read, run, search, look_up, delegate, plan };
enum class ReplyFrom { app, words };

std::string_view word(ToolStatus status);
std::string_view word(Doing doing);
std::string_view word(ReplyFrom from);
void to_json(nlohmann::json& out, ToolStatus status);
void to_json(nlohmann::json& out, Doing doing);
void to_json(nlohmann::json& out, ReplyFrom from);

// The kind of step a tool name stands for ("Edit" edit, "Bash" run...).
std::optional<Doing> doing_of(std::string_view tool);

// One chat line: a request the agent received, what it said, or one of
// its tool calls.
struct Message {
  enum class Role { you, agent, tool };
  Role role = Role::agent;
  std::string text;  // you, agent
  std::string at;    // the time as the source wrote it; may be empty
  // Tool lines only.
  std::optional<std::uint64_t> took_ms;
  std::string id;  // the agent's own call id
  std::string name;
  std::string detail;
  std::vector<std::string> files;
  ToolStatus status = ToolStatus::running;

  static Message you(std::string text, std::string at);
  static Message agent(std::string text, std::string at);
  static Message tool(std::string id, std::string name, std::string detail, std::string at,
                      std::vector<std::string> files);
};
// {"role", "text", "at"}, or for a tool {"role", "name", "detail", "status",
// "at", "took_ms" when known}; the id and the files stay inside.
void to_json(nlohmann::json& out, const Message& message);

// A question the agent left for the person, with suggested answers.
struct Reply {
  std::string question;
  std::vector<std::string> choices;
  ReplyFrom from = ReplyFrom::app;
  bool operator==(const Reply&) const = default;
};
// {"choices", "from", "question"}.
void to_json(nlohmann::json& out, const Reply& reply);

// A run of like tool steps.
struct Step {
  Doing doing = Doing::edit;
  std::optional<std::string> what;
  std::uint64_t count = 0;
  bool operator==(const Step&) const = default;
};
// {"count", "doing", "what" only when there is one}.
void to_json(nlohmann::json& out, const Step& step);

// How often the newest failed call's error came back, and how many tool
// steps back that call lies.
struct SameError {
  std::uint64_t repeats = 0;
  std::uint64_t back = 0;
  bool operator==(const SameError&) const = default;
};

class Transcript {
 public:
  static constexpr std::size_t kMaxMessages = 400;
  static constexpr std::size_t kMaxTurns = 50;
  // A longer line is skipped whole, never held.
  static constexpr std::size_t kMaxLine = 64 << 20;
  enum class Chunk { none, user, agent };

  std::optional<std::uint64_t> latest_ms;  // only ever grows
  std::string pending;                     // bytes after the last complete line
  bool overlong = false;                   // that line passed kMaxLine: skipped to its end
  std::deque<Message> messages;            // oldest first
  std::vector<std::string> edited;         // since the last request, no repeats
  std::vector<std::string> tracked;        // Claude Code's file history, since the last request
  std::deque<std::uint64_t> turn_ms;       // oldest first
  std::optional<std::string> title;
  std::optional<std::string> first_request;
  std::optional<std::string> cwd;
  std::optional<std::string> asked_at;
  std::optional<std::string> last_request;
  std::optional<std::string> mode;  // Claude Code's permission mode
  std::optional<Reply> reply;       // left by the wrap-up tool
  std::map<std::string, std::vector<std::string>> call_files;
  std::map<std::string, std::optional<std::string>> errors;  // none: the person stopped the call
  std::uint64_t read_to = 0;
  Chunk chunk = Chunk::none;

  void push(Message message);
  // A new request of the person; opens a new turn. Blank ones, tags ("<")
  // and interruption notes change nothing (false).
  bool request(std::string_view text, const std::string& at);
  void finish_tool(const std::optional<std::string>& id, bool failed, const std::string& at,
                   const std::optional<std::string>& output);
  void note_named(const std::string& id, std::string_view name, std::string_view detail);
  void note_mode(const nlohmann::json& record);
  std::optional<std::string> error_of(const std::string& id, std::string_view head, std::string_view fallback) const;
  void grok_close();
  // Handles every line the bytes complete; the rest waits. Each byte is
  // looked at once, however long its line.
  void feed(std::string_view bytes);
  std::optional<SameError> same_error() const;

  // Moves `latest_ms` to a known, non-zero time.
  void move_latest(std::optional<std::uint64_t> ms);
  void add_edited(const std::string& path);

 private:
  void hold(std::string_view part);
  void line(std::string_view text);
  bool grok(const nlohmann::json& record);
  bool codex(const nlohmann::json& record);
  void claude(const nlohmann::json& record);
  void claude_user(const nlohmann::json& record);
  void claude_assistant(const nlohmann::json& record);
};

// The text when it has at most `n` characters; else its first n-1,
// trailing white space removed, and "…".
std::string clip(std::string_view text, std::size_t n);
// The text's words (split at Unicode white space) joined by single blanks.
std::string single_spaced(std::string_view text);
// The first line of a text, without a "\r" before its break.
std::string_view first_line(std::string_view text);
// The trimmed detail as the one file of an edit, write or read step.
std::vector<std::string> files_of(std::string_view tool, std::string_view detail);
// The files an apply-patch text adds, updates or deletes, each once.
std::vector<std::string> patch_files(std::string_view patch);
// Every path an apply-patch text names (added, updated, deleted or moved
// to), in order of appearance; escaped line breaks count as breaks.
std::vector<std::string> patched_files(std::string_view patch);
// A Codex tool call as a chat tool name and detail; none when not shown.
std::optional<std::pair<std::string, std::string>> codex_tool(std::string_view name, std::string_view arguments);

// The "text" strings of an array's objects, joined with line feeds.
std::string content_text(const nlohmann::json& content);
// The text of a Claude Code tool result's "content": a string as it is,
// an array by the content rule, anything else empty.
std::string result_text(const nlohmann::json& content);

// Milliseconds from one time text to a later one of the same date; none
// when either doesn't read or the end comes first.
std::optional<std::uint64_t> elapsed_ms(std::string_view start, std::string_view end);

}  // namespace session
