// Word tests shared by the risk rules and the rule explanations: wrapper
// words in front of a program, options and operands, hosts and paths.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace risk::rules {

using Words = std::span<const std::string_view>;

// The tail of `words` that starts at the real program ("env X=1 nohup ls" → "ls").
Words strip_wrappers(Words words);

// The words from the program on, after wrapper words and a leading "sudo"
// with its options.
struct Program {
  Words words;
  bool sudo = false;
};
Program program_of(Words words);

bool is_assignment(std::string_view word);
// Programs that run a script given to them.
bool is_shell(std::string_view word);
// The machine:path form of copy commands.
bool is_remote(std::string_view word);

// The first word that is empty or not an option.
std::optional<std::string_view> first_plain(Words words);

// The words that are not options; "--" makes every later word an operand.
std::vector<std::string_view> operands(Words words);

// The last path piece.
std::string_view base(std::string_view word);
std::string_view host_of(std::string_view word);

// The files an in-place sed or perl edits, given the words after the program.
std::vector<std::string_view> edited_files(Words args);

// "-" alone, or a word that begins with one "-" only: a run of short options.
bool is_cluster(std::string_view word);
template <class List>
bool one_of(std::string_view word, const List& list) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}
bool contains(Words words, std::string_view word);
bool has_cluster_with(Words words, char letter);
std::string join(Words words);
std::string_view trimmed(std::string_view text);

// The values given to a long option, as "--name value" or "--name=value".
std::vector<std::string_view> long_values(Words args, std::string_view name);

// Arguments read the way getopt reads them. A short option is named by its
// letter ("o"), a long one by its text ("--output").
struct Option {
  std::string_view name;
  std::optional<std::string_view> value;
};
struct Options {
  std::vector<Option> options;
  std::vector<std::string_view> operands;

  bool has(std::string_view name) const;
  // The values given to the option, in order.
  std::vector<std::string_view> values(std::string_view name) const;
};
Options read_options(Words args, std::string_view short_values, std::initializer_list<std::string_view> long_values);

}  // namespace risk::rules
