#include "task/task.h"

#include "text/text.h"

namespace task {

void to_json(nlohmann::json& out, const Change& change) { out = {{"path", change.path}, {"how", change.how}}; }

std::optional<std::string> first_sentence(std::string_view reply) {
  std::string_view found;
  for (std::string_view line : text::lines(reply)) {
    line = text::trim(line);
    while (line.starts_with('#')) line.remove_prefix(1);
    while (line.starts_with('-') || line.starts_with('*')) line.remove_prefix(1);
    line = text::trim(line);
    if (!line.empty()) {
      found = line;
      break;
    }
  }
  std::string plain;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i] == '`') continue;
    if (found.substr(i, 2) == "**") {
      ++i;
      continue;
    }
    plain += found[i];
  }
  std::string_view sentence = plain;
  for (std::size_t i = 0; i < sentence.size(); ++i) {
    if (sentence[i] != '.' && sentence[i] != '!' && sentence[i] != '?') continue;
    auto next = text::first(sentence.substr(i + 1));
    if (!next || text::is_space(next->value)) {
      sentence = sentence.substr(0, i + 1);
      break;
    }
  }
  sentence = text::trim(sentence);
  if (sentence.empty()) return std::nullopt;
  if (text::chars(sentence) <= 140) return std::string(sentence);
  return std::string(text::trim_end(text::first_chars(sentence, 139))) + "\u2026";
}

std::vector<std::string> model_args(std::string_view kind, const std::optional<std::string>& model) {
  if (!model) return {};
  if (kind == "codex") return {"-m", *model};
  if (kind == "claude") return {"--model", *model};
  return {};
}

std::vector<std::string> ids() { return {}; }
std::optional<Task> find(std::string_view) { return std::nullopt; }

}  // namespace task
