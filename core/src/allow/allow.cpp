/*
 * Decides which questions may be answered automatically. A question and its folder are reduced to
 * a key; allowable() tests whether a standing yes is permitted and finds the choice to press, and
 * covering() repeats that test before comparing keys with the stored allowances. A separate,
 * stricter path recognises low-risk commands that just read. Nothing here stores allowances or
 * presses keys: the functions work on what they are given.
 */
#include "allow/allow.h"

#include <algorithm>
#include <array>

#include "common/failure_code.h"
#include "risk/rules/assess.h"
#include "base/utf8/utf8.h"

namespace allow {
namespace {

using question::Question;

using utf8::trim;

// The trimmed text when something is left of it.
std::optional<std::string> trimmed_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = trim(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

bool certain(const Question& q) { return q.confidence == question::Confidence::certain; }

// A single permission question that asks to act and has a rating.
bool is_request(const Question& q) { return !q.ask && q.side_effects && q.risk; }

}  // namespace

// A command outranks a file, and blank text counts as absent, so a question with the command "  "
// and a file is keyed by the file. Without either, the untrimmed prompt and detail form the key.
Same Same::of(const Question& question, const Folder& folder) {
  Same same{question.subject, Tool{question.prompt, question.detail}, folder};
  if (auto command = trimmed_text(question.command))
    same.asks = Command{std::move(*command)};
  else if (auto file = trimmed_text(question.file))
    same.asks = File{std::move(*file)};
  return same;
}

std::string Same::words() const {
  if (const auto* command = std::get_if<Command>(&asks)) return command->text;
  if (const auto* file = std::get_if<File>(&asks)) return file->path;
  const auto& tool = std::get<Tool>(asks);
  // Ends in an empty string when prompt, detail and subject are all unset.
  return tool.prompt.value_or(tool.detail.value_or(subject.value_or("")));
}

std::string_view word(What what) {
  switch (what) {
    case What::command:
      return "command";
    case What::file:
      return "file";
    case What::tool:
      return "tool";
  }
  return "tool";
}

What what_of(const Same& same) {
  if (std::holds_alternative<Command>(same.asks)) return What::command;
  if (std::holds_alternative<File>(same.asks)) return What::file;
  return What::tool;
}

void to_json(nlohmann::json& out, const Allowance& a) {
  out = {{"id", a.id}, {"what", word(a.what)}, {"words", a.words}, {"used", a.used}, {"since", a.since}};
  if (a.last_used) out["last_used"] = *a.last_used;
}

void to_json(nlohmann::json& out, const Allowed& a) {
  out = {{"allowance", a.allowance}, {"words", a.words}, {"at", a.at}};
}

std::string_view word(Refusal refusal) {
  switch (refusal) {
    case Refusal::not_a_request:
      return failure_code::not_a_request;
    case Refusal::unsure:
      return failure_code::unsure;
    case Refusal::risky:
      return failure_code::risky;
    case Refusal::no_plain_yes:
      return failure_code::no_plain_yes;
    case Refusal::elsewhere:
      return failure_code::elsewhere;
    case Refusal::prompt_only:
      return failure_code::prompt_only;
  }
  return failure_code::not_a_request;
}

// allowable() doesn't run this test, so a caller that creates allowances has to apply it to the
// key itself.
bool prompt_only(const Same& same) {
  const auto* tool = std::get_if<Tool>(&same.asks);
  return tool && !same.subject && !tool->detail;
}

// The question's order decides, not the order of the labels here. Labels match whole and
// case-sensitively after trimming: "Yes, proceed" fits, "Yes, and don't ask again" does not.
std::optional<std::uint8_t> once_yes(const Question& question) {
  static constexpr std::array<std::string_view, 4> kYes = {"Yes", "Allow", "Allow once", "Yes, proceed"};
  for (const auto& choice : question.choices) {
    if (choice.kind != question::ChoiceKind::answer || choice.declines || choice.lasting) continue;
    if (std::ranges::find(kYes, trim(choice.label)) != kYes.end()) return choice.key;
  }
  return std::nullopt;
}

// The order of the tests decides which reason is reported: an uncertain, risky question gives
// unsure.
std::expected<std::uint8_t, Refusal> allowable(const Question& question, panex::Origin origin) {
  if (origin == panex::Origin::Elsewhere) return std::unexpected(Refusal::elsewhere);
  if (!is_request(question)) return std::unexpected(Refusal::not_a_request);
  if (!certain(question)) return std::unexpected(Refusal::unsure);
  // The rating can be read here because is_request has required one.
  if (question.risk->level == risk::RiskLevel::risky) return std::unexpected(Refusal::risky);
  if (auto key = once_yes(question)) return *key;
  return std::unexpected(Refusal::no_plain_yes);
}

// The returned pointer leads into the caller's list and holds while that list is unchanged.
std::optional<Cover> covering(const std::vector<Allowance>& allowances, const Question& question, const Folder& folder,
                              panex::Origin origin) {
  // A question without an id is not covered, whatever it asks.
  if (allowances.empty() || question.id.empty()) return std::nullopt;
  // Whatever the person could not have allowed is never covered.
  auto key = allowable(question, origin);
  if (!key) return std::nullopt;
  // The folder is part of the key, so "make test" allowed in one folder doesn't cover the same
  // command in another.
  const Same same = Same::of(question, folder);
  for (const auto& allowance : allowances)
    if (allowance.same == same) return Cover{&allowance, *key};
  return std::nullopt;
}

ReadTest rule_reads() {
  return [](std::string_view command, const Folder& folder) {
    return risk::rules::only_reads(command, risk::rules::Place::here(folder, {}));
  };
}

// Stricter than allowable(): the rating must be low, not merely below risky, and a command must be
// present. The agent's origin is not looked at, so that check is left to the caller.
bool only_reads(const Question& question, const Folder& folder, const ReadTest& reads) {
  const auto command = trimmed_text(question.command);
  if (!command || !is_request(question) || !certain(question)) return false;
  if (question.risk->level != risk::RiskLevel::low || !once_yes(question)) return false;
  // The test gets the command as asked; the trimmed copy serves to rule out a blank one.
  return reads(*question.command, folder);
}

}  // namespace allow
