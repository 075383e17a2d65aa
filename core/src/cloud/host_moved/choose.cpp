// Which of a plan's entries the cloud machine carries on, and the words it
// starts each one with.
#include <fmt/format.h>

#include <algorithm>

#include "base/utf8/utf8.h"
#include "cloud/host_moved/host_moved.h"

namespace cloud::host_moved {

using host::member_at;
using host::text_at;
using Json = nlohmann::json;

namespace {

bool plain_project(const std::string& project) {
  return !project.empty() && project.find('/') == std::string::npos && project != "." && project != ".." &&
         project.find('\0') == std::string::npos;
}

// The text when it is a non-empty one.
std::optional<std::string> filled(const Json& entry, std::string_view key) {
  auto text = text_at(entry, key);
  return text && !text->empty() ? text : std::nullopt;
}

// What went wrong with the entry, if anything.
std::optional<std::string_view> why_not(const Json& entry, const std::optional<std::vector<std::string>>& marks,
                                        const std::vector<moved::Away>& aways,
                                        const std::function<bool(const std::string&)>& has_folder,
                                        const std::function<bool(std::string_view)>& signed_in) {
  const std::string mark_id = text_at(entry, "mark_id").value_or("");
  if (marks && std::ranges::find(*marks, mark_id) == marks->end()) return "not_asked";
  const auto state = text_at(entry, "state");
  if (state != "working" && state != "waiting") return "not_working";
  for (const auto& away : aways)
    for (const auto& agent : away.agents)
      if (agent.mark_id == mark_id && agent.live()) return "already_moved";
  const auto project = text_at(entry, "project");
  if (!project || !plain_project(*project) || !has_folder(*project)) return "no_project";
  const Json& kind = member_at(entry, "kind");
  const std::string word = kind.is_string() ? kind.get<std::string>() : "claude";
  if ((word == "codex" || word == "claude") && signed_in(word)) return std::nullopt;
  return "not_signed_in";
}

}  // namespace

Choice choose(const Json& plan, const std::optional<std::vector<std::string>>& marks,
              const std::vector<moved::Away>& aways, const std::function<bool(const std::string&)>& has_folder,
              const std::function<bool(std::string_view)>& signed_in) {
  Choice choice;
  const Json& agents = member_at(plan, "agents");
  if (!agents.is_array()) return choice;
  for (const auto& entry : agents) {
    if (auto why = why_not(entry, marks, aways, has_folder, signed_in)) {
      choice.skipped.push_back(Json{{"mark_id", text_at(entry, "mark_id").value_or("")}, {"why", *why}});
    } else {
      choice.chosen.push_back(entry);
    }
  }
  return choice;
}

std::string first_words(const Json& entry) {
  const std::string task = filled(entry, "request").value_or(filled(entry, "title").value_or("the task"));
  const std::string stood = filled(entry, "summary").value_or("nothing more is known");
  std::string words = fmt::format(
      "You're continuing a task begun on the user's Mac, which has gone off. The task: {}. Where it stood: {}. The "
      "project here has the Mac's latest changes, on a branch of its own. Carry on; when you need the user, ask: "
      "they answer from their phone.",
      task, stood);
  if (text_at(entry, "state") == "waiting") {
    const Json& question = member_at(entry, "question");
    const std::string prompt = text_at(question, "prompt").value_or("a question");
    const auto detail = text_at(question, "detail");
    words += fmt::format(" You were waiting for the user's answer to: {}{}. Ask it again.", prompt,
                         detail ? fmt::format(" ({})", *detail) : "");
  }
  // The plan is the Mac's words; none of them may reach the pane as codes.
  return utf8::without_controls(utf8::lossy(words));
}

}  // namespace cloud::host_moved
