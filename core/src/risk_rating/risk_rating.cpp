/*
 * Rates a question by the first source that applies: its command, then its file, then the words of
 * its subject and prompt. Commands and files go to the rules together with a place built from the
 * folder, the undo check and the environment. The reading by words does not judge a level: its
 * result is always check, with a sentence chosen by keyword.
 */
#include "risk_rating/risk_rating.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "risk/rules/assess.h"
#include "risk/rules/words.h"

namespace risk {
namespace {

Risk from_rules(rules::Finding finding) { return {finding.level, std::move(finding.reason), RiskSource::rules}; }

// A question with neither command nor file, judged by its words.
std::string by_words(const question::Question& question, const std::optional<std::string>& folder) {
  std::string words = question.subject.value_or("");
  if (question.prompt) words += (question.subject ? " " : "") + *question.prompt;
  // The tests run in order, so "trust this tool" gives the folder sentence, not the tool one.
  if (words.find("trust") != std::string::npos) {
    std::string_view name = folder ? rules::base(*folder) : "this folder";
    return fmt::format("Lets the agent work in {}", name);
  }
  if (words.find("tool") != std::string::npos) return "Lets the agent use a tool Vorn can't see into";
  if (words.find("update") != std::string::npos) return "Updates the agent";
  return "Vorn can't tell what this does";
}

}  // namespace

std::optional<Risk> assess_with(const question::Question& question, const std::optional<std::string>& folder,
                                rules::UndoCheck undo, const env::Env& env) {
  if (!question.side_effects) return std::nullopt;
  rules::Place place = rules::Place::here(folder, std::move(undo), env);
  // A command of blanks alone falls through to the file or the words.
  if (question.command && !rules::trimmed(*question.command).empty()) {
    Risk rated = from_rules(rules::command(*question.command, place));
    // Extra permissions reach past what the command's words show.
    if (!question.permissions.empty() && rated.level == RiskLevel::low)
      rated = {RiskLevel::check, fmt::format("Asks for more access: {}", fmt::join(question.permissions, ", ")),
               RiskSource::rules};
    return rated;
  }
  // The second argument is false just for the subject "Edit file"; a missing subject compares
  // unequal and so gives true.
  if (question.file) return from_rules(rules::file(*question.file, question.subject != "Edit file", place));
  return Risk{RiskLevel::check, by_words(question, folder), RiskSource::rules};
}

}  // namespace risk
