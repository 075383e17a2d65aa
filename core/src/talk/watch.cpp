// Watching what an answer-only question led to: the receiver's transcript
// read again each pass until the turn of the delivered notice ends.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <array>

#include "base/files/files.h"
#include "talk/deliver.h"
#include "text/text.h"

namespace talk {
namespace {

// A watch that can't be settled ends after this.
constexpr std::uint64_t kWatchSecs = 3600;
// A longer transcript is not read whole each pass.
constexpr std::size_t kMostTranscriptBytes = 256 << 20;

// Looks a key up without throwing: null when `value` isn't an object or lacks the key, so a record
// of an unexpected shape falls through the checks below. The pointer is into `value`, and a key
// that holds JSON null still gives a pointer, so callers test the type too.
const nlohmann::json* member(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto at = value.find(key);
  return at == value.end() ? nullptr : &*at;
}

// The view borrows the string inside `value` and must not outlive it. None compares unequal to
// every literal, so a test such as `!= "tool_use"` also skips a part with no type.
std::optional<std::string_view> string_at(const nlohmann::json& value, const char* key) {
  const nlohmann::json* found = member(value, key);
  if (!found || !found->is_string()) return std::nullopt;
  return found->get_ref<const std::string&>();
}

std::vector<nlohmann::json> records(std::string_view transcript) {
  std::vector<nlohmann::json> out;
  for (std::string_view line : text::lines(transcript)) {
    // With exceptions off, a line that isn't JSON comes back discarded, so a last line cut off
    // mid-write is dropped in this pass instead of ending the whole scan.
    auto record = nlohmann::json::parse(line, nullptr, false);
    if (!record.is_discarded()) out.push_back(std::move(record));
  }
  return out;
}

// What one answer record's tool uses changed, if anything.
std::optional<std::string> changed_by(const nlohmann::json& record) {
  // The first tool use that changes something gives the answer. An edit counts by its tool name
  // alone, whatever came of it; a Bash command counts only when `changes` says so, and otherwise
  // the loop goes on to the next use.
  const nlohmann::json* message = member(record, "message");
  const nlohmann::json* content = message ? member(*message, "content") : nullptr;
  if (!content || !content->is_array()) return std::nullopt;
  for (const nlohmann::json& use : *content) {
    if (string_at(use, "type") != "tool_use") continue;
    const auto name = string_at(use, "name");
    const nlohmann::json* input = member(use, "input");
    static const nlohmann::json kNone;
    const nlohmann::json& in = input ? *input : kNone;
    if (name == "Edit" || name == "Write" || name == "MultiEdit" || name == "NotebookEdit") {
      auto path = string_at(in, "file_path");
      // A notebook edit may carry its path under this other key; with neither key the words become
      // "edited a file".
      if (!path) path = string_at(in, "notebook_path");
      return fmt::format("edited {}", path.value_or("a file"));
    }
    if (name == "Bash") {
      const std::string_view command = string_at(in, "command").value_or("");
      if (changes(command)) return fmt::format("ran `{}`", text::first_chars(command, 80));
    }
  }
  return std::nullopt;
}

// Any other stop reason, such as a pause for a tool's result, leaves the turn running.
bool ends_turn(const nlohmann::json& record) {
  const nlohmann::json* message = member(record, "message");
  return message && string_at(*message, "stop_reason") == "end_turn";
}

std::vector<std::string_view> words_of(std::string_view segment) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < segment.size();) {
    while (at < segment.size() && std::isspace(static_cast<unsigned char>(segment[at]))) ++at;
    const std::size_t start = at;
    while (at < segment.size() && !std::isspace(static_cast<unsigned char>(segment[at]))) ++at;
    // Trailing spaces leave `at` equal to `start`, and no empty word may enter the list, since the
    // first word kept is taken for the program.
    if (at > start) words.push_back(segment.substr(start, at - start));
  }
  return words;
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::ranges::find(words, word) != words.end();
}

// An option matches alone or with its value attached: `--output=a.txt` matches `--output`, while
// `--output-dir` doesn't, as the next character must be "=".
bool matches(std::string_view word, std::string_view option) {
  return word == option || (word.starts_with(option) && word.size() > option.size() && word[option.size()] == '=');
}

// Whether one command of a command line changes something.
bool segment_changes(std::string_view segment) {
  // Skips leading assignments and wrappers to find the program, then judges it by name and
  // arguments. `A=1 sudo /bin/rm -f x` skips `A=1` and `sudo`, cuts `/bin/rm` down to `rm`, and
  // counts as a change.
  auto words = words_of(segment);
  auto first = std::ranges::find_if(words, [](std::string_view w) {
    const bool assignment = w.find('=') != std::string_view::npos && !w.starts_with('-');
    return !assignment && w != "sudo" && w != "time" && w != "env";
  });
  // An empty segment, as between the two characters of `&&`, or one with assignments alone runs no
  // program.
  if (first == words.end()) return false;
  const std::string_view whole = *first;
  const std::string_view program = whole.substr(whole.rfind('/') == std::string_view::npos ? 0 : whole.rfind('/') + 1);
  const std::vector<std::string_view> args(first + 1, words.end());
  const std::string_view arg = args.empty() ? std::string_view() : args.front();
  const auto some = [&](std::initializer_list<std::string_view> options) {
    return std::ranges::any_of(args, [&](std::string_view w) {
      return std::ranges::any_of(options, [&](std::string_view o) { return matches(w, o); });
    });
  };

  if (is_one_of(program,
                {"rm",    "mv",    "cp",    "ln",    "dd",    "tee",    "kill",    "rmdir",   "mkdir",    "touch",
                 "chmod", "chown", "pkill", "patch", "shred", "unlink", "killall", "install", "truncate", "wget"}))
    return true;
  if (program == "curl") return some({"-o", "-O", "--output"});
  if (program == "sed" || program == "perl")
    return std::ranges::any_of(args, [](std::string_view w) { return w.size() >= 2 && w.starts_with("-i"); });
  if (is_one_of(program, {"npm", "bun", "pnpm", "yarn"}))
    return is_one_of(arg, {"i", "rm", "up", "ci", "add", "link", "init", "remove", "update", "install", "publish",
                           "version", "uninstall"});
  if (is_one_of(program, {"pip", "pip3", "uv", "poetry"}))
    return is_one_of(arg, {"add", "sync", "lock", "remove", "install", "uninstall"});
  if (program == "cargo")
    return is_one_of(arg, {"add", "fix", "new", "init", "remove", "update", "install", "publish"}) ||
           (arg == "fmt" && !some({"--check"}));
  if (program == "brew") return is_one_of(arg, {"tap", "untap", "update", "install", "upgrade", "uninstall"});
  // For git the list names what only reads, and a subcommand not handled here counts as a change,
  // so `git commit` needs no entry. This is the reverse of the other programs, where an unlisted
  // name falls through to false.
  if (program == "git") {
    if (args.empty() || is_one_of(arg, {"log", "diff", "show", "grep", "help", "blame", "status", "ls-files",
                                        "describe", "shortlog", "rev-parse", "--version"}))
      return false;
    // Bare `git branch` only lists; with anything after it, it counts as a change.
    if (arg == "branch") return args.size() > 1;
    if (arg == "remote") return args.size() > 1 && args[1] != "-v";
    if (arg == "config") return !some({"--get"});
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> prompt_text(const nlohmann::json& record) {
  // Decides where turns begin for `scan_turn`: only a record that gives text here can open or
  // close a turn.
  if (string_at(record, "type") != "user") return std::nullopt;
  if (const nlohmann::json* meta = member(record, "isMeta"); meta && meta->is_boolean() && meta->get<bool>())
    return std::nullopt;
  const nlohmann::json* message = member(record, "message");
  const nlohmann::json* content = message ? member(*message, "content") : nullptr;
  if (!content) return std::nullopt;
  if (content->is_string()) return content->get<std::string>();
  if (!content->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const nlohmann::json& part : *content) {
    // Tool results are also stored as user records. Taken for prompts, they would end a turn at
    // its first tool call, before later changes were seen.
    if (string_at(part, "type") == "tool_result") return std::nullopt;
    if (const nlohmann::json* said = member(part, "text"); said && said->is_string())
      texts.push_back(said->get<std::string>());
  }
  if (texts.empty()) return std::nullopt;
  return text::join(texts, "\n");
}

bool changes(std::string_view command) {
  // Works on a copy, because harmless redirections are blanked first and any ">" left then means a
  // file is written. `ls 2>/dev/null; git status` loses its redirection, splits into `ls` and `git
  // status`, and gives false; `cat a > b` gives true at once.
  std::string line(command);
  for (std::string_view thrown : {"2>&1", "&>/dev/null", "2>/dev/null", ">/dev/null", "> /dev/null", "2> /dev/null"})
    for (auto at = line.find(thrown); at != std::string::npos; at = line.find(thrown, at + 1))
      line.replace(at, thrown.size(), " ");
  if (line.find('>') != std::string::npos) return true;
  std::string_view rest = line;
  for (;;) {
    // Cutting at single characters handles `&&` and `||` too: they only add an empty segment,
    // which changes nothing.
    const auto cut = rest.find_first_of(";&|\n");
    if (segment_changes(rest.substr(0, cut))) return true;
    if (cut == std::string_view::npos) return false;
    rest.remove_prefix(cut + 1);
  }
}

// Follows each turn whose prompt holds the thread's marker. A change in any of them is returned at
// once; otherwise the last such turn decides between open and ended. With no such prompt yet, the
// outcome stays as it was built.
Turn scan_turn(std::string_view transcript, std::string_view thread) {
  const std::string marker = thread_marker(thread);
  const auto all = records(transcript);
  const auto delivering = [&](const nlohmann::json& r) {
    auto said = prompt_text(r);
    return said && said->find(marker) != std::string::npos;
  };
  Turn outcome;
  for (std::size_t at = 0;;) {
    auto prompt = std::find_if(all.begin() + static_cast<std::ptrdiff_t>(at), all.end(), delivering);
    if (prompt == all.end()) return outcome;
    outcome = Turn{};  // open until this turn shows more
    at = all.size();
    for (auto r = prompt + 1; r != all.end(); ++r) {
      if (prompt_text(*r)) {
        outcome = Turn{Turn::Kind::ended, {}};
        // The search resumes at this prompt, not after it, because it may carry the marker itself.
        // With marked prompts at records 0 and 2, the first turn ends at 2, and the second is then
        // found there.
        at = static_cast<std::size_t>(r - all.begin());
        break;
      }
      if (string_at(*r, "type") != "assistant") continue;
      // Tested before the end of the turn, so a record that both changes something and ends the
      // turn is reported as a change.
      if (auto changed = changed_by(*r)) return Turn{Turn::Kind::changed, std::move(*changed)};
      if (ends_turn(*r)) {
        outcome = Turn{Turn::Kind::ended, {}};
        at = static_cast<std::size_t>(r - all.begin()) + 1;
        break;
      }
    }
    if (outcome.kind == Turn::Kind::open) return outcome;
  }
}

void watch_once(locks::Named<Talk>& talk, locks::Named<inbox::Inbox>& inbox, const panex::Flocket& own,
                session::Sessions& sessions, std::uint64_t now) {
  // The list is copied out so that the talk lock isn't held while transcripts, which can be large,
  // are read. Each later step takes one lock and releases it before the next.
  const auto watches = talk.with([](Talk& t) { return t.book.watching; });
  for (const Watch& watch : watches) {
    auto entry = inbox.with([&](inbox::Inbox& in) -> std::optional<inbox::Entry> {
      const inbox::Entry* found = in.find(watch.agent);
      if (!found || found->origin != panex::Origin::Vorn) return std::nullopt;
      return *found;
    });
    // Without an inbox entry, a path or a readable transcript, the turn keeps its initial value,
    // and the watch goes on until it expires.
    Turn turn;
    if (entry) {
      if (auto path = sessions.path(own, entry->pane_id, entry->kind, entry->cwd)) {
        if (auto text = files::read(*path, kMostTranscriptBytes)) turn = scan_turn(*text, watch.thread);
      }
    }
    // The first comparison keeps the unsigned subtraction from wrapping when the clock stands
    // before `since`. A watch 3600 seconds old still runs; at 3601 it expires, though a change
    // found in the same pass is still reported.
    const bool expired = now > watch.since && now - watch.since > kWatchSecs;
    if (turn.kind == Turn::Kind::changed)
      talk.with([&](Talk& t) { t.watched(watch, turn.changes); });
    else if (turn.kind == Turn::Kind::ended || expired)
      talk.with([&](Talk& t) { t.watched(watch, std::nullopt); });
  }
}

}  // namespace talk
