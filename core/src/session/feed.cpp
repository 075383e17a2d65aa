// Feeding a transcript from the JSONL files of Claude Code, Codex and
// Grok. Each record is known by its own shape, so one feed serves all
// three; nothing in a record is required and a line that isn't JSON is
// passed over.
#include <algorithm>

#include "base/json/read.h"
#include "session/grok.h"
#include "text/text.h"
#include "session/walk.h"
#include "session/transcript.h"
#include "stuck/stuck.h"
#include "base/utf8/utf8.h"
#include "session/vibe.h"

namespace session {
namespace {
using nlohmann::json;

// Bounds the detail of Grok's and Claude Code's tool calls, after it has been cut to its first
// line.
constexpr std::size_t kDetailChars = 120;

// The value of `key` in an argument text that isn't parsed as JSON: after
// `key:"` or `"key":"`, up to the next unescaped double quote.
std::optional<std::string> argument(std::string_view args, std::string_view key) {
  std::size_t at = std::string_view::npos;
  const std::string plain = std::string(key) + ":\"";
  const std::string quoted = "\"" + std::string(key) + "\":\"";
  // The bare key is tried first, as scripts write it, then the JSON form: with key "cmd", both
  // cmd:"ls" and "cmd":"ls" give ls.
  if (auto p = args.find(plain); p != std::string_view::npos)
    at = p + plain.size();
  else if (auto q = args.find(quoted); q != std::string_view::npos)
    at = q + quoted.size();
  if (at == std::string_view::npos) return std::nullopt;
  std::string value;
  for (std::size_t i = at; i < args.size(); ++i) {
    const char c = args[i];
    if (c == '"') break;
    // The character after a backslash is taken here, so an escaped quote joins the value instead
    // of ending it. A text that stops before its closing quote gives what was read so far.
    if (c == '\\' && i + 1 < args.size()) {
      const char next = args[++i];
      value += next == 'n' ? '\n' : next;
      continue;
    }
    value += c;
  }
  return value;
}

// The detail shown for a Claude Code tool: its input's value under the
// key for the name.
std::string_view detail_key(std::string_view name) {
  if (name == "Bash") return "command";
  if (name == "Grep" || name == "Glob") return "pattern";
  if (name == "Task" || name == "Agent") return "description";
  if (name == "WebFetch") return "url";
  if (name == "WebSearch") return "query";
  // Every other name falls back to the file's path, which suits the tools that read or change one
  // file.
  return "file_path";
}

// The wrap-up tool's question and its suggested answers.
std::optional<Reply> wrap_up(const json& input) {
  const std::string* ask = walk::string_at(input, {"ask"});
  // Without a question there is no reply at all, even when actions are given.
  if (!ask || text::trim(*ask).empty()) return std::nullopt;
  Reply reply{.question = clip(text::trim(*ask), 300), .from = ReplyFrom::app};
  if (const json* actions = walk::at(input, {"actions"}); actions && actions->is_array())
    for (const auto& action : *actions) {
      // Only choices that were kept count towards the four, as an entry with neither label nor
      // action is skipped.
      if (reply.choices.size() == 4) break;
      std::string choice;
      // A blank label falls through to the action's word, so an empty label beside "open_pr" is
      // shown as "open pr".
      if (const std::string* label = walk::string_at(action, {"label"}); label && !text::trim(*label).empty())
        choice = std::string(text::trim(*label));
      else if (const std::string* word = walk::string_at(action, {"action"}))
        choice = *word;
      else
        continue;
      std::ranges::replace(choice, '_', ' ');
      reply.choices.push_back(clip(choice, 40));
    }
  return reply;
}

}  // namespace

// Gives the name and detail to show for a Codex call, or none to hide it. An "exec" call is
// unwrapped first, so the tool inside its script goes through the same checks as a direct call:
// tools.exec_command({cmd:"ls"}) becomes the name exec_command with the rest as arguments, and
// ends as Bash with detail ls.
std::optional<std::pair<std::string, std::string>> codex_tool(std::string_view name, std::string_view args) {
  if (name == "exec") {
    const auto tools = args.find("tools.");
    if (tools == std::string_view::npos) return std::nullopt;
    std::string_view rest = args.substr(tools + 6);
    const auto paren = rest.find('(');
    // Without a parenthesis the count is npos, and substr then takes the whole rest as the name.
    name = rest.substr(0, paren);
    args = paren == std::string_view::npos ? std::string_view() : rest.substr(paren);
  }
  if (name == "write_stdin" || name == "wait") return std::nullopt;
  if (name == "local_shell" || name == "exec_command" || name == "shell")
    return std::pair(std::string("Bash"), argument(args, "cmd").value_or(""));
  if (name == "apply_patch") return std::pair(std::string("Edit"), std::string());
  if (name == "request_user_input" || name == "request_user_input_async") {
    auto asked = argument(args, "question");
    if (!asked) asked = argument(args, "title");
    return std::pair(std::string("AskUserQuestion"), asked.value_or(""));
  }
  return std::pair(std::string(name), std::string());
}

// Adds a piece to the unfinished line, or gives the line up once it would pass kMaxLine. From then
// on pieces are dropped until feed meets the line's end and resets the flag.
void Transcript::hold(std::string_view part) {
  if (overlong) return;
  if (pending.size() + part.size() > kMaxLine) {
    overlong = true;
    // Swapping with an empty string lets go of the buffer's memory, which clear() need not do.
    std::string().swap(pending);
    return;
  }
  pending.append(part);
}

// Takes the file's bytes in pieces cut anywhere. Whole lines go to line at once and the tail waits
// in pending, so {"a" followed by :1} and a newline is parsed as one record.
void Transcript::feed(std::string_view bytes) {
  for (auto end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
    std::string_view one = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (!pending.empty() || overlong) {
      hold(one);
      // From here the view points into pending, so pending may be cleared only after line has
      // returned.
      one = pending;
    }
    // The size is checked again because a line that lies whole within one piece never went through
    // hold.
    if (!overlong && one.size() <= kMaxLine) {
      if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
      line(one);
    }
    pending.clear();
    overlong = false;
  }
  hold(bytes);
}

// Parses one line and hands it to the first reader that knows its shape. Grok's and Codex's
// readers return false before changing anything when the record isn't theirs, which leaves the
// rest to claude. Bytes that aren't valid UTF-8 are replaced before parsing, so one bad byte
// needn't cost the record.
void Transcript::line(std::string_view bytes) {
  if (bytes.empty()) return;
  auto record =
      ::json::parse(utf8::valid(bytes) ? std::string(bytes) : utf8::lossy(bytes), ::json::Duplicates::last_wins);
  if (!record || !record->is_object()) return;
  // A side chain's record adds no message here, but its time is still passed on.
  if (walk::is_true(*record, {"isSidechain"})) {
    move_latest(stuck::epoch_ms(walk::text_at(*record, {"timestamp"})));
    return;
  }
  if (grok(*record) || codex(*record)) return;
  claude(*record);
}

// Reads one Grok record. A message arrives in chunks, and chunk tells whose message is being put
// together, so later chunks are appended to it instead of starting a new one. A matching method
// makes the record Grok's even when it has no update: the kind is then empty and only the last
// branch and the time apply.
bool Transcript::grok(const json& record) {
  const std::string* method = walk::string_at(record, {"method"});
  if (!method || !method->ends_with("session/update")) return false;
  static const json kNothing;
  const json* found = walk::at(record, {"params", "update"});
  const json& update = found ? *found : kNothing;
  const std::uint64_t ms = grok::session::at_ms(record);
  const std::string at = vibe::session::iso_ms(ms);
  const std::string words = walk::text_at(update, {"content", "text"});
  const std::string kind = walk::text_at(update, {"sessionUpdate"});
  const bool newest_agent = !messages.empty() && messages.back().role == Message::Role::agent;

  if (kind == "tool_call") {
    grok_close();
    static const json kNull;
    const json* input = walk::at(update, {"rawInput"});
    if (auto tool = grok::session::chat_tool(walk::text_at(update, {"title"}), input ? *input : kNull)) {
      const auto& [name, detail] = *tool;
      const std::string id = walk::text_at(update, {"toolCallId"});
      note_named(id, name, detail);
      // These are the names chat_tool gives, so Grok's search_replace arrives as Edit. The edited
      // list gets the whole path, while the message gets the shortened one.
      if (name == "Edit" || name == "Write") add_edited(detail);
      push(Message::tool(id, name, clip(first_line(detail), kDetailChars), at, files_of(name, detail)));
    }
  } else if (kind == "tool_call_update") {
    grok_close();
    const std::string status = walk::text_at(update, {"status"});
    // Any other status leaves the call unfinished.
    if (status == "completed" || status == "failed")
      finish_tool(walk::optional_at(update, {"toolCallId"}), status == "failed", at, std::nullopt);
  } else if (kind == "user_message_chunk") {
    if (chunk == Chunk::user) {
      if (!messages.empty() && messages.back().role == Message::Role::you) messages.back().text += words;
    } else {
      grok_close();
      // The run opens only if request takes the words. After a refusal the next chunk is tried as
      // a new request.
      if (request(words, at)) chunk = Chunk::user;
    }
  } else if (kind == "agent_message_chunk") {
    if (chunk == Chunk::agent) {
      if (newest_agent) messages.back().text += words;
    } else {
      grok_close();
      // Only the front is trimmed, because a space at the end may part this chunk's last word from
      // the first word of the next.
      const std::string_view said = text::trim_start(words);
      if (!said.empty()) {
        push(Message::agent(std::string(said), at));
        chunk = Chunk::agent;
      }
    }
  } else if (kind != "agent_thought_chunk") {
    grok_close();
  }
  move_latest(ms);
  return true;
}

// Reads Codex's two record types and leaves every other type to claude, which passes over the ones
// it doesn't know.
bool Transcript::codex(const json& record) {
  const std::string type = walk::text_at(record, {"type"});
  if (type != "session_meta" && type != "response_item") return false;
  const std::string at = walk::text_at(record, {"timestamp"});
  static const json kNothing;
  const json* found = walk::at(record, {"payload"});
  const json& payload = found ? *found : kNothing;

  if (type == "session_meta") {
    cwd = walk::optional_at(payload, {"cwd"});
  } else {
    const std::string kind = walk::text_at(payload, {"type"});
    if (kind == "message") {
      const json* content = walk::at(payload, {"content"});
      const std::string said = content ? content_text(*content) : std::string();
      const std::string role = walk::text_at(payload, {"role"});
      if (role == "assistant") {
        const std::string_view trimmed = text::trim(said);
        if (!trimmed.empty()) push(Message::agent(std::string(trimmed), at));
      } else if (role == "user") {
        request(said, at);
      }
    } else if (kind == "function_call" || kind == "custom_tool_call") {
      std::string input = walk::text_at(payload, {"input"});
      // Asks for the string itself, not for empty text, so an input that is present but empty
      // isn't replaced by the arguments.
      if (!walk::string_at(payload, {"input"})) input = walk::text_at(payload, {"arguments"});
      const std::string id = walk::text_at(payload, {"call_id"});
      const std::string name = walk::text_at(payload, {"name"});
      // The changed paths are stored under the call's id because the output comes in a later
      // record that names the call only by that id. A patch may also be wrapped in an exec script.
      if (!id.empty() &&
          (name == "apply_patch" || (name == "exec" && input.find("tools.apply_patch") != std::string::npos)))
        if (auto paths = patched_files(input); !paths.empty()) call_files[id] = std::move(paths);
      if (auto tool = codex_tool(name, input)) {
        auto& [shown, detail] = *tool;
        // Worked out before the push below, which moves the name away.
        auto files = shown == "Edit" ? patch_files(input) : std::vector<std::string>();
        push(Message::tool(id, std::move(shown), std::move(detail), at, std::move(files)));
      }
    } else if (kind == "function_call_output" || kind == "custom_tool_call_output") {
      const std::optional<std::string> output = walk::optional_at(payload, {"output"});
      // An output that starts with "aborted" is the only sign of failure read here. A missing
      // output doesn't count as one.
      const bool failed = output && output->starts_with("aborted");
      finish_tool(walk::optional_at(payload, {"call_id"}), failed, at, output);
    }
  }
  move_latest(stuck::epoch_ms(at));
  return true;
}

// Reads a Claude Code record by its type. Titles, modes and file history return early and leave
// the latest time alone, while a user record marked isMeta adds no message but still reaches
// move_latest.
void Transcript::claude(const json& record) {
  const std::string type = walk::text_at(record, {"type"});
  if (type == "user") {
    if (!walk::is_true(record, {"isMeta"})) claude_user(record);
  } else if (type == "assistant") {
    claude_assistant(record);
  } else if (type == "ai-title") {
    if (auto named = walk::optional_at(record, {"aiTitle"})) title = std::move(named);
    return;
  } else if (type == "permission-mode") {
    note_mode(record);
    return;
  } else if (type == "file-history-delta") {
    const std::string path = walk::text_at(record, {"trackingPath"});
    if (!path.empty() && std::ranges::find(tracked, path) == tracked.end()) tracked.push_back(path);
    return;
  } else {
    return;
  }
  move_latest(stuck::epoch_ms(walk::text_at(record, {"timestamp"})));
}

void Transcript::claude_user(const json& record) {
  const std::string at = walk::text_at(record, {"timestamp"});
  // The first folder seen stays, so paths are shortened against the same folder throughout.
  if (!cwd) cwd = walk::optional_at(record, {"cwd"});
  note_mode(record);
  const json* content = walk::at(record, {"message", "content"});
  if (!content) return;
  if (content->is_string()) {
    request(content->get_ref<const std::string&>(), at);
    return;
  }
  if (!content->is_array()) return;
  for (const auto& block : *content) {
    const std::string kind = walk::text_at(block, {"type"});
    if (kind == "tool_result") {
      const json* result = walk::at(block, {"content"});
      // Tool results come back inside user records, so this is where the calls pushed by
      // claude_assistant are finished.
      finish_tool(walk::optional_at(block, {"tool_use_id"}), walk::is_true(block, {"is_error"}), at,
                  result ? result_text(*result) : std::string());
    } else if (kind == "text") {
      if (const std::string* said = walk::string_at(block, {"text"})) request(*said, at);
    }
  }
}

void Transcript::claude_assistant(const json& record) {
  const std::string at = walk::text_at(record, {"timestamp"});
  const json* content = walk::at(record, {"message", "content"});
  if (!content || !content->is_array()) return;
  static const json kNull;
  for (const auto& block : *content) {
    const std::string kind = walk::text_at(block, {"type"});
    if (kind == "text") {
      const std::string said(text::trim(walk::text_at(block, {"text"})));
      if (!said.empty()) push(Message::agent(said, at));
      continue;
    }
    if (kind != "tool_use") continue;
    const std::string name = walk::optional_at(block, {"name"}).value_or("tool");
    const json* found = walk::at(block, {"input"});
    const json& input = found ? *found : kNull;
    const std::string id = walk::text_at(block, {"id"});
    // The newest wrap-up replaces the reply before it, also when it has no question and so clears
    // it.
    if (name == "mcp__ccd_turn__wrap_up") reply = wrap_up(input);
    std::string path = walk::text_at(input, {"file_path"});
    if (path.empty()) path = walk::text_at(input, {"notebook_path"});
    if (name == "Edit" || name == "Write" || name == "MultiEdit" || name == "NotebookEdit") {
      if (!id.empty() && !path.empty()) call_files[id] = {path};
      if (const std::string* file = walk::string_at(input, {"file_path"})) add_edited(*file);
    }
    std::string whole = walk::text_at(input, {detail_key(name)});
    // Paths inside the session's folder are shown relative to it: with /w/app, /w/app/src/x.c
    // becomes src/x.c. The check for "/" keeps /w/apple/x.c whole, and the size check before it
    // keeps the index in range.
    if (cwd && whole.size() > cwd->size() && whole.starts_with(*cwd) && whole[cwd->size()] == '/')
      whole.erase(0, cwd->size() + 1);
    push(Message::tool(id, name, clip(first_line(whole), kDetailChars), at, files_of(name, path)));
  }
}

}  // namespace session
