/*
 * Builds the steps that a fixture agent plays, from a fixed plan for its kind or from JSON text,
 * and names the state a step reports. parse_script checks the steps in order and returns either
 * the whole Script or a text about the first thing it can't accept. Questions are filled up from
 * default_ask, so a script names only what differs. Errors thrown by the JSON library are caught
 * there and returned as text too.
 */
#include "script.h"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>

namespace fixture {

using nlohmann::json;

// The kinds differ only in their choices, and an unknown kind gets claude's. The values are given
// by position, so a field added to Ask in the middle would shift them.
Ask default_ask(const std::string& kind) {
  Ask ask{"Bash command", "Remove the build folder", "rm -rf build", "", "Do you want to proceed?", {}, 0};
  if (kind == "codex")
    ask.choices = {"Yes, proceed (y)", "Yes, and don't ask again for this command (a)",
                   "No, and tell Codex what to do differently (esc)"};
  else if (kind == "vibe")
    ask.choices = {"Allow once", "Always allow for this session", "Deny"};
  else if (kind == "opencode")
    ask.choices = {"Allow once", "Allow always", "Reject"};
  else if (kind == "grok")
    ask.choices = {"Yes, allow once", "Yes, always allow this command", "No, reject"};
  else
    ask.choices = {"Yes", "Yes, and don't ask again for rm commands in this folder",
                   "No, and tell Claude what to do differently (esc)"};
  return ask;
}

Script default_script(const std::string& kind) {
  Script script;
  Step idle;
  idle.until = Until::Prompt;
  Step working;
  working.screen = "working";
  working.until = Until::Time;
  working.ms = 300;
  Step question;
  question.screen = "question";
  question.ask = default_ask(kind);
  question.until = Until::Answer;
  // Copied from idle, so the last step also waits for a prompt.
  Step finished = idle;
  finished.said = "Done.";
  script.steps = {idle, working, question, working, finished};
  return script;
}

namespace {

std::expected<void, std::string> read_until(const json& value, Step& step) {
  if (!value.is_string()) return std::unexpected("\"until\" must be a text");
  std::string word = value;
  if (word == "forever")
    step.until = Until::Forever;
  else if (word == "prompt")
    step.until = Until::Prompt;
  else if (word == "answer")
    step.until = Until::Answer;
  else if (word == "key")
    step.until = Until::Key;
  else if (word == "exit")
    step.until = Until::Exit;
  else if (word.ends_with("ms")) {
    // The number must reach exactly to the "ms": "250ms" gives 250, "2.5ms" stops at the dot and
    // is refused, "ms" has no digits to read, and "-5ms" is read but fails the sign test.
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size() - 2, step.ms);
    if (ec != std::errc() || end != word.data() + word.size() - 2 || step.ms < 0)
      return std::unexpected(fmt::format("\"{}\" isn't a time such as \"250ms\"", word));
    step.until = Until::Time;
  } else {
    return std::unexpected(fmt::format("\"{}\" isn't forever, prompt, answer, key, exit or a time", word));
  }
  return {};
}

// Starts from the kind's default and replaces just the fields the script names. Whether selected
// fits the choices is left to parse_script.
Ask read_ask(const json& value, const std::string& kind) {
  Ask ask = default_ask(kind);
  ask.header = value.value("header", ask.header);
  ask.detail = value.value("detail", ask.detail);
  ask.command = value.value("command", ask.command);
  ask.file = value.value("file", ask.file);
  ask.prompt = value.value("prompt", ask.prompt);
  ask.choices = value.value("choices", ask.choices);
  // Scripts count the choices from 1: 2 is stored as 1, and a missing value means the first
  // choice.
  ask.selected = value.value("selected", 1) - 1;
  // Without this, a script that names only a file would keep the default command and the screen
  // would ask about both.
  if (!ask.file.empty() && !value.contains("command")) ask.command.clear();
  return ask;
}

}  // namespace

std::expected<Script, std::string> parse_script(const std::string& text, const std::string& kind) {
  try {
    json doc = json::parse(text);
    Script script;
    // On a document that isn't an object this throws, and the handler below turns that into an
    // error text.
    script.loop = doc.value("loop", false);
    if (!doc.contains("steps") || !doc["steps"].is_array() || doc["steps"].empty())
      return std::unexpected("a script needs a non-empty \"steps\" list");
    for (const auto& entry : doc["steps"]) {
      Step step;
      step.screen = entry.value("screen", step.screen);
      if (step.screen != "idle" && step.screen != "working" && step.screen != "question" && step.screen != "text")
        return std::unexpected(fmt::format("\"{}\" isn't a screen: use idle, working, question or text", step.screen));
      if (entry.contains("state")) step.state = entry["state"].get<std::string>();
      step.said = entry.value("said", step.said);
      step.lines = entry.value("lines", step.lines);
      // Read for each step, whatever its screen. A missing "ask" is read as an empty object and
      // yields the default question, which lets idle and working steps pass the check on choices
      // below.
      step.ask = read_ask(entry.value("ask", json::object()), kind);
      // Zero or a negative interval becomes 1.
      step.every_ms = std::max(1, entry.value("every_ms", step.every_ms));
      step.title = entry.value("title", step.title);
      if (entry.contains("until"))
        if (auto read = read_until(entry["until"], step); !read) return std::unexpected(read.error());
      // Checked against the final choices: "selected": 4 is stored as 3, and the three default
      // choices only reach index 2.
      if (step.ask.choices.empty() || step.ask.selected < 0 ||
          step.ask.selected >= static_cast<int>(step.ask.choices.size()))
        return std::unexpected("a question needs choices and \"selected\" among them (from 1)");
      script.steps.push_back(step);
    }
    return script;
  } catch (const json::exception& e) {
    return std::unexpected(fmt::format("the script isn't readable: {}", e.what()));
  }
}

// A state set in the script wins over the screen. "text" implies no state, so without one it
// reports "unknown".
std::string reported_state(const Step& step) {
  if (step.state) return *step.state;
  if (step.screen == "idle") return "idle";
  if (step.screen == "working") return "working";
  if (step.screen == "question") return "blocked";
  return "unknown";
}

}  // namespace fixture
