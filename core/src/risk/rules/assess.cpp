/*
 * Rates a command text by recursion. assess_text lexes it, and assess_lexed rates its
 * substitutions first, then splits the rest into lists for assess_list, which splits at pipes and
 * lets simple judge every stage. nested re-enters assess_text for a command inside a command. One
 * RuleState is passed by reference through all of this; its depth goes up before a descent and
 * down after it, which ends the recursion at kMaxDepth. command and only_reads each start a fresh
 * state and reduce the findings to one answer.
 */
#include "risk/rules/assess.h"

#include <algorithm>

#include "risk/rules/lex.h"
#include "risk/rules/simple.h"
#include "risk/rules/words.h"

namespace risk::rules {
namespace {

constexpr std::string_view kFromInternet = "Runs a script straight from the internet";

bool downloads(std::string_view name) { return name == "curl" || name == "wget"; }

bool has_downloader(const Lexed& lexed) {
  return std::any_of(lexed.toks.begin(), lexed.toks.end(),
                     [](const Tok& t) { return t.is_word() && downloads(base(t.word)); });
}

// One command list: its stages, with a download piped into a shell caught.
void assess_list(std::span<const Tok> list, bool sub_downloads, const Place& place, RuleState& state,
                 std::vector<Finding>& found) {
  // Stays set for the rest of the list, so "curl x | tee f | sh" is caught at its third stage; the
  // next list starts without it.
  bool piped_download = false;
  bool first = true;
  for (std::span<const Tok> stage : split(list, {Op::Pipe})) {
    std::vector<std::string_view> words = stage_words(stage);
    Program program = program_of(words);
    if (!program.words.empty()) {
      std::string_view name = base(program.words.front());
      // Once for a download piped in, once for a download substituted in.
      if (is_shell(name) && !first && piped_download) found.push_back({RiskLevel::risky, std::string(kFromInternet)});
      if (is_shell(name) && sub_downloads) found.push_back({RiskLevel::risky, std::string(kFromInternet)});
      if (downloads(name)) piped_download = true;
    }
    // Appended after the download findings: among equal levels command keeps the first reason, so
    // the internet one wins over this stage's own.
    std::vector<Finding> own = simple(stage, place, state);
    found.insert(found.end(), own.begin(), own.end());
    first = false;
  }
}

std::vector<Finding> assess_lexed(const Lexed& lexed, const Place& place, RuleState& state) {
  std::vector<Finding> found;
  bool sub_downloads = false;
  for (const std::string& sub : lexed.subs) {
    Lexed inner = lex(sub);
    // One downloading substitution marks every list of the text, because in bash -c "$(curl x)"
    // the shell and the download are lexed apart.
    sub_downloads = sub_downloads || has_downloader(inner);
    ++state.depth;
    // A substitution that reaches depth 5 isn't rated; a single check finding stands in for it.
    std::vector<Finding> deeper = state.depth >= kMaxDepth
                                      ? std::vector<Finding>{{RiskLevel::check, std::string(kCantRead)}}
                                      : assess_lexed(inner, place, state);
    --state.depth;
    found.insert(found.end(), deeper.begin(), deeper.end());
  }
  for (std::span<const Tok> list : split(lexed.toks, kChainOps)) {
    assess_list(list, sub_downloads, place, state, found);
  }
  return found;
}

}  // namespace

std::vector<Finding> assess_text(std::string_view text, const Place& place, RuleState& state) {
  if (state.depth >= kMaxDepth) return {{RiskLevel::check, std::string(kCantRead)}};
  return assess_lexed(lex(text), place, state);
}

Finding command(std::string_view text, const Place& place) {
  RuleState state{place.folder, 0};
  std::vector<Finding> found = assess_text(text, place, state);
  if (found.empty()) return {RiskLevel::check, std::string(kCantRead)};
  auto highest = std::max_element(found.begin(), found.end(),
                                  [](const Finding& a, const Finding& b) { return a.level < b.level; });
  // max_element keeps the first of equal elements.
  return *highest;
}

bool only_reads(std::string_view text, const Place& place) {
  RuleState state{place.folder, 0};
  std::vector<Finding> found = assess_text(text, place, state);
  // Being low isn't enough: the git rules rate a commit low too, with another reason. An empty
  // result, for which all_of alone would be true, gives false.
  return !found.empty() && std::all_of(found.begin(), found.end(), [](const Finding& f) {
    return f.level == RiskLevel::low && f.reason == kOnlyLooks;
  });
}

std::vector<Finding> nested(std::string_view text, const Place& place, RuleState& state) {
  ++state.depth;
  std::vector<Finding> found = assess_text(text, place, state);
  --state.depth;
  return found;
}

std::vector<Finding> nested_on_each(std::string_view text, std::string_view each, const Place& place,
                                    RuleState& state) {
  std::vector<Finding> found = nested(text, place, state);
  for (Finding& f : found) {
    if (f.level == RiskLevel::low) f = {RiskLevel::check, std::string(each)};
  }
  return found;
}

}  // namespace risk::rules
