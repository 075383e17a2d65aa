// The words proposed for a task's commit and pull request: the subject
// from the request, the body from what the agent said and the files, a new
// branch's name and a pull request's title, in English or French.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace commit::words {

// What is known about a task for the wording.
struct Told {
  std::string request;                                     // what the person asked
  std::string said;                                        // the agent's last line when the task finished
  std::vector<std::pair<std::string, std::string>> files;  // (path, how), in the task's order
  std::string lang;                                        // French when it starts with "fr"
};

inline constexpr std::size_t kSubjectChars = 72;
inline constexpr std::size_t kListedFiles = 30;

// The words of `text`, single-spaced on one line.
std::string one_line(std::string_view text);

struct Subject {
  std::string text;
  bool cut = false;  // the subject doesn't hold the whole request
};
// The request's first sentence within 72 characters, first letter raised.
Subject subject(std::string_view request);

std::string body(const Told& told);

// "- <q>path<q> (how)" for the first 30 files, then "- and N more".
std::string file_lines(const std::vector<std::pair<std::string, std::string>>& files, std::string_view lang,
                       std::string_view quote);

std::string how_words(std::string_view how, std::string_view lang);

// "vorn/" and the request's slug.
std::string branch_name(std::string_view request);

// The single commit's subject, else words made from the branch's name.
std::string branch_title(std::string_view branch, const std::vector<std::string>& subjects);

// A task's pull-request description: its last line, its request and its
// files, in Markdown.
std::string pull_body(const Told& told);

}  // namespace commit::words
