// The entry point: a question becomes a step, the step gets the place the
// agent works in, and both languages get their full stops.
#include <fmt/format.h>
#include <unicode/utf8.h>

#include <vector>

#include "explain/unicode.h"
#include "explain_rules/internal/steps.h"
#include "risk/rules/place.h"
#include "base/utf8/utf8.h"

namespace explain::rules {
namespace {

using question::Question;

bool blank(std::string_view text) { return risk::rules::trimmed(text).empty(); }

// The caller must have checked that `file` is set. Every subject other than "Edit file" is told as
// creating the file.
Step file_step(const Question& q) {
  std::string shown = risk::rules::short_path(*q.file);
  Pair what = q.subject == "Edit file"
                  ? Pair{fmt::format("Changes the file {}", shown), fmt::format("Modifie le fichier {}", shown)}
                  : Pair{fmt::format("Creates the file {}", shown), fmt::format("Crée le fichier {}", shown)};
  return {std::move(what), kEdits};
}

// A question the rules can read only by its words.
Step dialog_step(const Question& q) {
  // Subject and prompt are searched as one lower-case text, with a space between them when both
  // are there. The tests match parts of words, so "tools" counts as "tool", and their order
  // decides when several match: a text with both "trust" and "tool" gets the trust sentence.
  std::string words = q.subject.value_or("");
  if (q.prompt) words += (q.subject ? " " : "") + *q.prompt;
  const std::string lowered = lower(words);
  auto has = [&](std::string_view word) { return lowered.find(word) != std::string::npos; };
  if (has("trust")) {
    return {
        say("Lets the agent read and change the files here", "Autorise l’agent à lire et modifier les fichiers ici"),
        say("Agents ask once per folder before working in it",
            "Les agents demandent une fois par dossier avant d’y travailler")};
  }
  if (has("tool")) {
    return {say("Lets the agent use a tool from outside it", "Autorise l’agent à utiliser un outil extérieur"),
            say("Vorn can’t see what the tool does", "Vorn ne voit pas ce que fait cet outil")};
  }
  if (has("update")) return {say("Updates the agent", "Met à jour l’agent"), std::nullopt};
  return {say("Asks to do something Vorn can’t read", "Demande à faire quelque chose qu’Vorn ne peut pas lire"),
          std::nullopt};
}

// A command outranks a file, and a file outranks the dialog words. A command of nothing but blanks
// counts as none, so it falls through to the file or the dialog.
Step step_of(const Question& q) {
  if (q.command && !blank(*q.command)) return command_step(*q.command);
  if (q.file) return file_step(q);
  return dialog_step(q);
}

// The path's parts without empty and "." parts, so "/a/b/" names "/a/b".
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  // The leading slash is kept as a part of its own, so that "/a" and "a" don't compare equal.
  if (path.starts_with('/')) parts.push_back("/");
  std::size_t from = 0;
  // The last part has no slash after it, so `slash` is set to the size and `from` then steps one
  // past it, which ends the loop. "/a/./b/" gives "/", "a" and "b"; a "." stays only when it is
  // the very first part, as in "./a".
  while (from <= path.size()) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(from, slash - from);
    if (!part.empty() && !(part == "." && !parts.empty())) parts.push_back(part);
    from = slash + 1;
  }
  return parts;
}

std::optional<Pair> place_of(const std::optional<std::string>& folder, const std::optional<std::string>& home) {
  if (!folder) return std::nullopt;
  std::vector<std::string_view> parts = components(*folder);
  // Compared part by part, so a trailing slash on either path makes no difference. It comes before
  // the name is taken, or the home folder would be shown by its own name.
  if (home && parts == components(*home)) return say("in your home folder", "dans votre dossier personnel");
  if (parts.empty()) return std::nullopt;
  std::string_view last = parts.back();
  // The root, "." and ".." give no folder name to show, so the sentence goes without a place.
  if (last == "/" || last == "." || last == "..") return std::nullopt;
  // A folder name can hold bytes that aren't valid UTF-8, and the explanation is text to be shown.
  std::string name = utf8::lossy(last);
  return Pair{fmt::format("in {}", name), fmt::format("dans {}", name)};
}

// The one place where full stops are added, after the place: "Lists the files in a folder (in
// app)." Steps must therefore come without one, which also lets the chain join them in
// mid-sentence.
explain::Words finished(const std::string& what, const std::optional<std::string>& place,
                        const std::optional<std::string>& why) {
  explain::Words words{place ? fmt::format("{} ({}).", what, *place) : what + ".", std::nullopt};
  if (why) words.why = *why + ".";
  return words;
}

}  // namespace

std::optional<Explanation> explain_with(const Question& question, const std::optional<std::string>& folder,
                                        const std::optional<std::string>& home) {
  if (!question.risk) return std::nullopt;
  Step step = step_of(question);
  std::optional<Pair> place = place_of(folder, home);
  auto why = [&](bool en) -> std::optional<std::string> {
    if (!step.why) return std::nullopt;
    return en ? step.why->en : step.why->fr;
  };
  return Explanation{
      finished(step.what.en, place ? std::optional(place->en) : std::nullopt, why(true)),
      finished(step.what.fr, place ? std::optional(place->fr) : std::nullopt, why(false)),
      Source::rules,
  };
}

// U8_NEXT moves `end` past the first character, so "Écrit" is split after two bytes and becomes
// "écrit". It reads a byte before testing the length, hence the early return for empty text.
// Malformed UTF-8 at the start gives a negative `c`, and the text comes back unchanged.
std::string lower_first(std::string_view text) {
  if (text.empty()) return {};
  std::int32_t end = 0;
  UChar32 c = 0;
  U8_NEXT(text.data(), end, static_cast<std::int32_t>(text.size()), c);
  if (c < 0) return std::string(text);
  return lower(text.substr(0, static_cast<std::size_t>(end))) + std::string(text.substr(static_cast<std::size_t>(end)));
}

}  // namespace explain::rules
