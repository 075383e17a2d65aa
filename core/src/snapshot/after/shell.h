// Shell command lines as an agent wrote them, read as text and never run:
// split into simple commands, each with its words and output redirections;
// the program of a command; the arguments of common file tools that name
// files the command writes; git's subcommand; and where a path word points.
//
// Work is bounded by the line's length. No state, no lock.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snapshot::after {

// One simple command of a line.
struct Simple {
  std::string text;                 // its stretch of the line, trimmed
  std::vector<std::string> words;   // after quote removal, without redirections
  std::vector<std::string> writes;  // targets of its output redirections
  bool operator==(const Simple&) const = default;
};

std::vector<Simple> simple_commands(std::string_view line);

// The program word of a command: the first word that is neither an
// assignment (NAME=...) nor one of the wrappers env, time, exec, nohup and
// command (and sudo too when `sudo_wraps`). Gives its index in `words`.
std::optional<std::size_t> program_at(const std::vector<std::string>& words, bool sudo_wraps);
// The program word's last path component; empty for words such as "..".
std::string program_name(std::string_view word);
// The first argument that is empty or doesn't begin with "-"; else empty.
std::string first_operand(const std::vector<std::string>& arguments);

std::vector<std::string> written_paths(std::string_view name, const std::vector<std::string>& arguments);
std::string git_subcommand(const std::vector<std::string>& arguments);

// The absolute path a word names: "~" and "$HOME" expanded, relative words
// under `working`, then "." and ".." worked out as text.
std::filesystem::path resolve(std::string_view word, const std::filesystem::path& working,
                              const std::filesystem::path& home);
// Links resolved as far as the path exists; the rest appended as written.
std::filesystem::path real_or_nearest(const std::filesystem::path& path);
// `task`'s canonical path, or `task` itself when it can't be resolved.
std::filesystem::path task_root(const std::filesystem::path& task);
// Whether `path` begins with `base`, component by component.
bool under(const std::filesystem::path& path, const std::filesystem::path& base);

// None when the word names no path outside the task folder, or can't be
// placed (a variable, "-", a device); else the path as shown to the person.
std::optional<std::string> outside(std::string_view word, const std::filesystem::path& working,
                                   const std::filesystem::path& task, const std::filesystem::path& home);

}  // namespace snapshot::after
