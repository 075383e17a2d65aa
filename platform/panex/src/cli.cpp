/*
 * Turns the words of a command line into a request. One table describes every verb's arguments,
 * options and free text, and the loop in parse reads any verb by its row. The loop fills the fixed
 * arguments in order, stores options as they turn up, and gathers free words apart until the end,
 * when they become one text or an array. What the caller's surroundings add, and a longer limit
 * for the reply, come last and depend on the method. The usage text is written from the same
 * table, and the first mistake ends parsing with a "usage" error.
 */
#include "cli.h"

#include <fmt/format.h>

#include <charconv>

namespace panex::cli {

using nlohmann::json;

namespace {

enum class Value { Text, Number, Set };
// How the words after the positionals are taken. Words and Text start by themselves once the last
// positional is filled, so a verb with either needs at least one positional, and its options would
// have to come before the last one. AfterDashDash starts only at a "--", which leaves options
// readable before and after the positionals. Text is sent as one string, the other two as an
// array.
enum class Rest { None, Words, Text, AfterDashDash };

struct Option {
  const char* flag;
  const char* key;
  Value value;
  // What the flag stores when it is given, so that a flag can also switch something off:
  // "--no-focus" sends focus as false.
  bool set_to = true;  // for Value::Set
};

struct Verb {
  const char* group;
  const char* name;
  const char* method;
  // All of them are required; with fewer words parse answers with the verb's usage line.
  std::vector<const char*> positionals;  // the params they fill, in order
  Rest rest = Rest::None;
  // Must be set whenever rest isn't None: parse uses it as a JSON key without checking for null.
  const char* rest_key = nullptr;
  std::vector<Option> options = {};
  bool prints_text = false;
  const char* synopsis = "";
};

// Shared by the two read verbs, so a change here reaches both. verbs() copies it on its first
// call, which therefore must not happen before this file's globals are set up.
const std::vector<Option> kReadOptions = {
    {"--source", "source", Value::Text}, {"--format", "format", Value::Text}, {"--lines", "lines", Value::Number}};

const std::vector<Verb>& verbs() {
  // Built on the first call and kept until the process ends, so the Verb and Option pointers that
  // parse takes into it stay valid.
  static const std::vector<Verb> table = {
      {"pane", "list", "pane.list", {}},
      {"pane", "get", "pane.get", {"pane_id"}, Rest::None, nullptr, {}, false, "<pane>"},
      {"pane", "current", "pane.current", {}},
      {"pane",
       "layout",
       "pane.layout",
       {},
       Rest::None,
       nullptr,
       {{"--pane", "pane_id", Value::Text}},
       false,
       "--pane <pane>"},
      {"pane",
       "process-info",
       "pane.process_info",
       {},
       Rest::None,
       nullptr,
       {{"--pane", "pane_id", Value::Text}},
       false,
       "--pane <pane>"},
      {"pane",
       "read",
       "pane.read",
       {"pane_id"},
       Rest::None,
       nullptr,
       kReadOptions,
       true,
       "<pane> [--source visible|recent|recent-unwrapped|detection] [--format text|ansi] [--lines N]"},
      {"pane", "send-keys", "pane.send_keys", {"pane_id"}, Rest::Words, "keys", {}, false, "<pane> <key>..."},
      {"pane", "send-text", "pane.send_text", {"pane_id"}, Rest::Text, "text", {}, false, "<pane> <text>"},
      {"pane", "run", "pane.run", {"pane_id"}, Rest::Text, "command", {}, false, "<pane> <command line>"},
      {"pane",
       "resize",
       "pane.resize",
       {"pane_id"},
       Rest::None,
       nullptr,
       {{"--width", "width", Value::Number}, {"--height", "height", Value::Number}},
       false,
       "<pane> --width W --height H"},
      {"pane",
       "report-agent",
       "pane.report_agent",
       {"pane_id"},
       Rest::None,
       nullptr,
       {{"--source", "source", Value::Text},
        {"--agent", "agent", Value::Text},
        {"--state", "state", Value::Text},
        {"--seq", "seq", Value::Number}},
       false,
       "<pane> --source S --agent KIND --state STATE --seq N"},
      {"pane",
       "release-agent",
       "pane.release_agent",
       {"pane_id"},
       Rest::None,
       nullptr,
       {{"--source", "source", Value::Text}, {"--agent", "agent", Value::Text}, {"--seq", "seq", Value::Number}},
       false,
       "<pane> --source S --agent KIND --seq N"},
      {"agent",
       "start",
       "agent.start",
       {"name"},
       Rest::AfterDashDash,
       "args",
       {{"--kind", "kind", Value::Text},
        {"--pane", "pane_id", Value::Text},
        {"--timeout", "timeout_ms", Value::Number}},
       false,
       "<name> --kind KIND --pane <pane> [--timeout MS] [-- <argument>...]"},
      {"agent",
       "wait",
       "agent.wait",
       {"target"},
       Rest::None,
       nullptr,
       {{"--until", "until", Value::Text}, {"--timeout", "timeout_ms", Value::Number}},
       false,
       "<agent> [--until STATE] [--timeout MS]"},
      {"agent", "list", "agent.list", {}},
      {"agent",
       "read",
       "agent.read",
       {"target"},
       Rest::None,
       nullptr,
       kReadOptions,
       true,
       "<agent> [--source ...] [--format text|ansi] [--lines N]"},
      {"agent", "send-keys", "agent.send_keys", {"target"}, Rest::Words, "keys", {}, false, "<agent> <key>..."},
      {"agent", "prompt", "agent.prompt", {"target"}, Rest::Text, "text", {}, false, "<agent> <text>"},
      {"agent", "get", "agent.get", {"target"}, Rest::None, nullptr, {}, false, "<agent>"},
      {"agent", "rename", "agent.rename", {"target", "name"}, Rest::None, nullptr, {}, false, "<pane|agent> <name>"},
      {"workspace",
       "create",
       "workspace.create",
       {},
       Rest::None,
       nullptr,
       {{"--no-focus", "focus", Value::Set, false}, {"--cwd", "cwd", Value::Text}, {"--label", "label", Value::Text}},
       false,
       "[--no-focus] [--cwd FOLDER] [--label TEXT]"},
      {"workspace", "close", "workspace.close", {"workspace_id"}, Rest::None, nullptr, {}, false, "<workspace>"},
      {"server", "stop", "server.stop", {}},
      {"server", "reload-config", "server.reload_config", {}},
  };
  return table;
}

Error usage_error(std::string message) { return Error{"usage", std::move(message)}; }

// Accepts only digits that fit in 64 bits. For an unsigned type from_chars takes no sign and no
// leading space, and it reports overflow through ec; for "12x" it stops at the x, which the
// comparison with the end of the text catches.
std::optional<uint64_t> number(const std::string& text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<Command, Error> parse(const std::vector<std::string>& words, const Context& context) {
  if (words.size() < 2) return std::unexpected(usage_error("Name a verb, such as \"pane list\"."));
  const Verb* verb = nullptr;
  for (const auto& v : verbs())
    if (words[0] == v.group && words[1] == v.name) verb = &v;
  if (verb == nullptr)
    return std::unexpected(usage_error(fmt::format("\"{} {}\" isn't a panex verb.", words[0], words[1])));

  Command command{verb->method};
  command.prints_text = verb->prints_text;
  json rest = json::array();
  size_t filled = 0;
  bool in_rest = false;
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (in_rest) {
      // "--" before the free words is the usual end of options: dropped, unless it is all the text there is.
      bool separator = rest.empty() && word == "--" && i + 1 < words.size() && verb->rest != Rest::AfterDashDash;
      // "pane run p -- ls -l" gathers "ls" and "-l", while in "pane send-text p --" the "--" is
      // the last word and is kept as the text. Once a word has been gathered, a later "--" is kept
      // as well.
      if (!separator) rest.push_back(word);
      continue;
    }
    // Has to come before the option test, which would take the bare "--" for an unknown flag; that
    // is how verbs without free words refuse it.
    if (word == "--" && verb->rest == Rest::AfterDashDash) {
      in_rest = true;
      continue;
    }
    if (word.starts_with("--")) {
      // Without a "=" find gives npos and the whole word is the flag; "--lines=20" gives
      // "--lines".
      std::string flag = word.substr(0, word.find('='));
      const Option* option = nullptr;
      for (const auto& o : verb->options)
        if (flag == o.flag) option = &o;
      if (option == nullptr)
        return std::unexpected(
            usage_error(fmt::format("\"{}\" isn't an option of \"{} {}\".", flag, verb->group, verb->name)));
      if (option->value == Value::Set) {
        command.params[option->key] = option->set_to;
        continue;
      }
      std::string value;
      // A flag shorter than its word means there was a "=", so the value is what follows it, even
      // nothing: "--label=" sends an empty label. Otherwise the next word is the value whatever it
      // looks like, and ++i keeps the loop from reading it again.
      if (flag.size() < word.size())
        value = word.substr(flag.size() + 1);
      else if (i + 1 < words.size())
        value = words[++i];
      else
        return std::unexpected(usage_error(fmt::format("{} needs a value.", flag)));
      if (option->value == Value::Text) {
        command.params[option->key] = value;
      } else if (auto n = number(value)) {
        command.params[option->key] = *n;
      } else {
        return std::unexpected(usage_error(fmt::format("{} takes a whole number, not \"{}\".", flag, value)));
      }
      continue;
    }
    if (filled < verb->positionals.size()) {
      command.params[verb->positionals[filled++]] = word;
      // Filling the last positional switches free text on, so in "pane send-text p --x" the "--x"
      // is text and never reaches the option test.
      in_rest = filled == verb->positionals.size() && (verb->rest == Rest::Words || verb->rest == Rest::Text);
      continue;
    }
    return std::unexpected(
        usage_error(fmt::format("\"{}\" is one argument too many for \"{} {}\".", word, verb->group, verb->name)));
  }
  // "agent rename p" fills one of two positionals and ends here.
  if (filled < verb->positionals.size())
    return std::unexpected(usage_error(fmt::format("Usage: panex {} {} {}", verb->group, verb->name, verb->synopsis)));

  if (verb->rest == Rest::Text) {
    // The words are joined with one space, as the shell has already split them: "pane run p ls -l"
    // sends "ls -l". Spaces inside a quoted word are kept.
    std::string text;
    for (const auto& word : rest) text += (text.empty() ? "" : " ") + word.get<std::string>();
    // Looks at the words, not at the joined text, so one quoted empty word is sent as an empty
    // text and only a missing one is refused.
    if (rest.empty())
      return std::unexpected(
          usage_error(fmt::format("Usage: panex {} {} {}", verb->group, verb->name, verb->synopsis)));
    command.params[verb->rest_key] = text;
  } else if (verb->rest != Rest::None) {
    // The array is sent even when empty: "agent start" without "--" has args as [].
    command.params[verb->rest_key] = rest;
  }

  // A folder given with --cwd is sent as written; the caller's own only fills the gap.
  if (command.method == "workspace.create" && !command.params.contains("cwd")) command.params["cwd"] = context.cwd;
  if (command.method == "pane.current" && context.caller_pane) command.params["caller_pane"] = *context.caller_pane;
  // The verb's own timeout is added to the usual limit, so the client doesn't give up before that
  // timeout has run out: "--timeout 5000" makes it 30000 + 5000 = 35000 ms, and no option makes it
  // 60000. The fallback counts only here and isn't put into the request.
  if (command.method == "agent.start" || command.method == "agent.wait")
    command.reply_within_ms += command.params.value("timeout_ms", int64_t{30000});
  return command;
}

// The fixed lines name commands that have no row in the table and that parse would refuse; the
// verbs follow in table order.
std::string usage() {
  std::string text =
      "panex: a pane server for terminal agents. Each verb prints one line of JSON: {\"result\": ...} on\n"
      "standard output, or {\"error\": {\"code\": ..., \"message\": ...}} on standard error with status 1.\n"
      "\n"
      "usage: panex --help (or -h)\n"
      "       panex --version\n"
      "       panex [--session NAME] server\n"
      "       panex config check\n";
  for (const auto& v : verbs())
    text += fmt::format("       panex [--session NAME] {} {} {}\n", v.group, v.name, v.synopsis);
  return text;
}

}  // namespace panex::cli
