/*
 * Builds commit and pull-request wording from a task's request, last words and file list.
 * subject() is the hub: body() calls it again to learn whether the subject dropped part of the
 * request, and branch_title() runs a branch's words through it. Paragraphs are gathered in a
 * vector and joined by a blank line, so an absent part leaves no gap. The functions keep no state
 * between calls.
 */
#include "git/words.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include "task/task.h"
#include "text/text.h"
#include "transfer/transfer.h"

namespace commit::words {
namespace {

bool french(std::string_view lang) { return lang.size() >= 2 && lang.starts_with("fr"); }

// The result is a view into `text`, so the caller's string has to outlive it.
std::string_view without_trailing(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// The recap's own lines, which say nothing of the work.
bool says_something(std::string_view said) {
  static constexpr std::string_view kStatus[] = {"Done.", "Working\u2026", "It stopped.", "Starting\u2026",
                                                 "Waiting for you."};
  if (said.empty()) return false;
  // The match is exact, so callers trim first; a status followed by more words counts as something
  // said.
  for (auto status : kStatus)
    if (said == status) return false;
  return true;
}

std::string raised_first(std::string_view text) {
  auto first = text::first(text);
  if (!first) return "";
  // The whole first code point is raised, so "é" becomes "É" where raising one byte would break
  // the UTF-8. The root locale keeps the result the same on machines set to other languages.
  icu::UnicodeString upper(static_cast<UChar32>(first->value));
  upper.toUpper(icu::Locale::getRoot());
  std::string out;
  upper.toUTF8String(out);
  out += text.substr(first->size);
  return out;
}

std::string within_words(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  // `<=` lets a text that ends in a space give one last empty word; the space this adds is trimmed
  // at the end.
  while (start <= text.size()) {
    auto space = text.find(' ', start);
    auto word = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    std::string longer = out.empty() ? std::string(word) : out + " " + std::string(word);
    // The separating space is counted too, since the test is made on the joined candidate. `out`
    // still holds the last version that fitted.
    if (text::chars(longer) > kSubjectChars) break;
    out = std::move(longer);
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  // Reached when the first word alone is over the limit: it is then cut inside the word, as no
  // space can serve.
  if (out.empty()) out = text::first_chars(text, kSubjectChars);
  return std::string(without_trailing(out, " ,:;"));
}

std::string joined(const std::vector<std::string>& paragraphs) { return text::join(paragraphs, "\n\n"); }

}  // namespace

std::string one_line(std::string_view text) { return text::one_line(text); }

Subject subject(std::string_view request) {
  std::string one = one_line(request);
  auto first = task::first_sentence(one);
  std::string s = first && !first->empty() ? one_line(*first) : one;
  std::string_view shorter = without_trailing(s, " !.:;");
  std::string clean;
  // Copies the request without backticks and "**" pairs, so that markup alone doesn't make it look
  // longer than the subject. A single "*" stays.
  for (std::size_t i = 0; i < one.size(); ++i) {
    if (one[i] == '`') continue;
    if (one.compare(i, 2, "**") == 0) {
      ++i;
      continue;
    }
    clean += one[i];
  }
  clean = text::trim(clean);
  Subject out;
  if (text::chars(shorter) <= kSubjectChars) {
    out.text = shorter;
    // Compares `s`, not `shorter`: "Fix login." loses its dot in the subject, but with `s` at 10
    // characters against 10 it isn't marked as cut. A second sentence makes `clean` longer and
    // sets the flag.
    out.cut = text::chars(s) < text::chars(clean);
  } else {
    out.text = within_words(shorter);
    out.cut = true;
  }
  out.text = raised_first(out.text);
  return out;
}

std::string how_words(std::string_view how, std::string_view lang) {
  bool fr = french(lang);
  if (how == "added") return fr ? "ajouté" : "added";
  if (how == "deleted") return fr ? "supprimé" : "deleted";
  // Any word other than "added" and "deleted" reads as edited.
  return fr ? "modifié" : "edited";
}

std::string file_lines(const std::vector<std::pair<std::string, std::string>>& files, std::string_view lang,
                       std::string_view quote) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < files.size() && i < kListedFiles; ++i)
    lines.push_back(fmt::format("- {}{}{} ({})", quote, files[i].first, quote, how_words(files[i].second, lang)));
  // With 32 files the list has 30 lines and then "- and 2 more"; with exactly 30 there is no
  // closing line.
  if (files.size() > kListedFiles)
    lines.push_back(french(lang) ? fmt::format("- et {} autres", files.size() - kListedFiles)
                                 : fmt::format("- and {} more", files.size() - kListedFiles));
  return text::join(lines, "\n");
}

std::string body(const Told& told) {
  std::vector<std::string> paragraphs;
  if (auto said = text::trim(told.said); says_something(said)) paragraphs.emplace_back(said);
  // The request is repeated only when the subject left some of it out; otherwise the commit would
  // say the same thing twice.
  if (subject(told.request).cut)
    paragraphs.push_back(
        fmt::format("{} {}", french(told.lang) ? "Demande\u00a0:" : "Request:", one_line(told.request)));
  if (!told.files.empty()) paragraphs.push_back(file_lines(told.files, told.lang, ""));
  return joined(paragraphs);
}

std::string branch_name(std::string_view request) { return "vorn/" + transfer::slug(request, 40, "task"); }

std::string branch_title(std::string_view branch, const std::vector<std::string>& subjects) {
  // Zero subjects, or several, fall through to the branch's name, as no single one speaks for the
  // branch.
  if (subjects.size() == 1) return subjects.front();
  auto slash = branch.rfind('/');
  // Only the part after the last "/" is used: "vorn/fix-login_page" gives "fix login page", which
  // subject() then raises to "Fix login page".
  std::string words(slash == std::string_view::npos ? branch : branch.substr(slash + 1));
  for (char& c : words)
    if (c == '-' || c == '_') c = ' ';
  return subject(words).text;
}

std::string pull_body(const Told& told) {
  bool fr = french(told.lang);
  std::vector<std::string> sections;
  if (auto said = text::trim(told.said); says_something(said)) sections.emplace_back(said);
  // Unlike body(), the request is given whenever it isn't blank, even if the title already holds
  // all of it.
  if (!text::trim(told.request).empty())
    sections.push_back(fmt::format("{} {}", fr ? "**Demande**\u00a0:" : "**Request**:", one_line(told.request)));
  if (!told.files.empty())
    sections.push_back(
        fmt::format("{}\n{}", fr ? "**Fichiers**" : "**Files**", file_lines(told.files, told.lang, "`")));
  return joined(sections);
}

}  // namespace commit::words
