// A command line: chained pieces, each a pipeline whose first telling
// program speaks for it, joined into one sentence.
#include <fmt/format.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "explain_rules/internal/steps.h"
#include "risk/rules/lex.h"

namespace explain::rules {
namespace {

using risk::rules::Op;
using risk::rules::Tok;

// Both lists hold views, so the command text behind the tokens must outlive the segment. The steps
// made from it own their strings.
struct Segment {
  std::vector<std::string_view> words;    // without redirection targets
  std::vector<std::string_view> written;  // targets of output redirections
};

Segment segment_of(std::span<const Tok> toks) {
  Segment s{risk::rules::stage_words(toks), {}};
  // Written as `i + 1 < size` because `size - 1` would wrap around for an empty stage. A
  // redirection at the very end has no target and is passed over.
  for (std::size_t i = 0; i + 1 < toks.size(); ++i) {
    if (toks[i].is(Op::RedirectOut) && toks[i + 1].is_word()) s.written.push_back(toks[i + 1].word);
  }
  return s;
}

// The program each segment of a pipeline runs, "" when none.
std::vector<std::string_view> pipeline_step(const std::vector<Segment>& segments) {
  std::vector<std::string_view> names;
  for (const Segment& s : segments) {
    risk::rules::Words program = risk::rules::strip_wrappers(s.words);
    names.push_back(program.empty() ? std::string_view() : risk::rules::base(program.front()));
  }
  return names;
}

std::optional<Step> download_and_run(const std::vector<Segment>& segments) {
  std::vector<std::string_view> names = pipeline_step(segments);
  if (names.empty() || (names.front() != "curl" && names.front() != "wget")) return std::nullopt;
  // `begin() + 1` is valid here because the line above has returned for an empty list.
  if (std::none_of(names.begin() + 1, names.end(), risk::rules::is_shell)) return std::nullopt;
  risk::rules::Words words = segments.front().words;
  // The first word is skipped so that it can't be taken for a host. The empty check comes first
  // because `subspan(1)` of an empty span is undefined.
  std::optional<std::string_view> host = host_in(words.empty() ? words : words.subspan(1));
  Pair what = host ? Pair{fmt::format("Downloads a script from {} and runs it straight away", *host),
                          fmt::format("Télécharge un script depuis {} et le lance aussitôt", *host)}
                   : say("Downloads a script and runs it straight away", "Télécharge un script et le lance aussitôt");
  return Step{
      std::move(what),
      say("Installers often work this way. The script can do anything your account can do",
          "Beaucoup d’installateurs fonctionnent ainsi. Le script peut faire tout ce que votre compte peut faire")};
}

// Wrappers are taken off before the lookup, and sudo is remembered so that it can be put in front:
// `sudo ls` becomes "With administrator rights: lists the files in a folder".
std::optional<Step> segment_step(const Segment& s) {
  risk::rules::Program program = risk::rules::program_of(s.words);
  if (program.words.empty()) return std::nullopt;
  std::string_view word = program.words.front();
  std::optional<Step> step = program_step(risk::rules::base(word), word, program.words.subspan(1), s.written);
  if (step && program.sudo) {
    step->what = {fmt::format("With administrator rights: {}", lower_first(step->what.en)),
                  fmt::format("Avec les droits d’administrateur\u00a0: {}", lower_first(step->what.fr))};
  }
  return step;
}

// The download test needs the whole pipeline and must run first, or curl's own step would answer
// and the shell would go unmentioned. Otherwise the first stage with a step wins: in `echo hi |
// tee out` echo gives none, so tee speaks.
std::optional<Step> piece_step(std::span<const Tok> piece) {
  std::vector<Segment> segments;
  for (std::span<const Tok> stage : risk::rules::split(piece, {Op::Pipe})) segments.push_back(segment_of(stage));
  if (std::optional<Step> step = download_and_run(segments)) return step;
  for (const Segment& s : segments) {
    if (std::optional<Step> step = segment_step(s)) return step;
  }
  return std::nullopt;
}

// Needs at least one step. Two are spelled out and the rest counted: five steps give the first,
// the second and "and 3 more steps". Exactly three has its own branch for the singular.
Pair joined(const std::vector<Step>& steps) {
  Pair what = steps.front().what;
  if (steps.size() == 1) return what;
  what.en = fmt::format("{}, then {}", what.en, lower_first(steps[1].what.en));
  what.fr = fmt::format("{}, puis {}", what.fr, lower_first(steps[1].what.fr));
  if (steps.size() == 3) {
    what.en += ", and 1 more step";
    what.fr += ", et 1 autre étape";
  } else if (steps.size() > 3) {
    what.en += fmt::format(", and {} more steps", steps.size() - 2);
    what.fr += fmt::format(", et {} autres étapes", steps.size() - 2);
  }
  return what;
}

}  // namespace

Step command_step(std::string_view command) {
  risk::rules::Lexed lexed = risk::rules::lex(command);
  std::vector<Step> steps;
  std::unordered_set<std::string> seen;  // whats already listed, both languages
  for (std::span<const Tok> piece : risk::rules::split(lexed.toks, risk::rules::kChainOps)) {
    std::optional<Step> step = piece_step(piece);
    // `ls && ls` is told once. The key leaves out the why, so of two steps with equal sentences
    // the first one's why stays. The NUL keeps the two languages apart in the key.
    if (step && seen.insert(step->what.en + '\0' + step->what.fr).second) steps.push_back(std::move(*step));
  }
  if (steps.empty()) return {say("Runs a shell command", "Lance une commande dans le terminal"), std::nullopt};
  std::optional<Pair> why;
  // The last step that has a why supplies it: in `mkdir out && npx foo` npx has none, so the
  // reason given is mkdir's. It may come from a step that the sentence merely counts.
  for (auto it = steps.rbegin(); it != steps.rend() && !why; ++it) why = it->why;
  return {joined(steps), std::move(why)};
}

}  // namespace explain::rules
