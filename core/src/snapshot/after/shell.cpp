/*
 * Reads shell command lines as text and works out which programs they name, which paths they write
 * and whether those paths leave the task's folder. Splitter cuts a line into simple commands, with
 * words unquoted and output targets kept apart. The name and argument helpers then pick out the
 * program and the words it writes to. Those words are still as typed, so outside resolves them
 * against the working folder and home, follows links and compares the result with the task.
 * Splitting never touches the disk; only the link-following helpers do.
 */
#include "snapshot/after/shell.h"

#include "snapshot/internal/files.h"
#include "snapshot/internal/text.h"
#include "text/text.h"
#include "base/utf8/utf8.h"

namespace snapshot::after {
namespace fs = std::filesystem;
namespace {

bool is_digits(std::string_view word) {
  // An empty word must not pass as a descriptor number.
  if (word.empty()) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool special_after_input(char32_t c) {
  return c == ';' || c == '|' || c == '&' || c == '<' || c == '>' || c == '(' || c == ')';
}

// The splitter's state while it reads one line.
class Splitter {
 public:
  explicit Splitter(std::string_view line) : chars_(internal::characters(line)) {}

  std::vector<Simple> run() {
    for (i_ = 0; i_ < chars_.size(); ++i_) step(chars_[i_]);
    // The line's end acts as a separator; without these calls the last word and command would be
    // lost.
    end_word();
    end_command();
    return std::move(out_);
  }

 private:
  char32_t next() const { return i_ + 1 < chars_.size() ? chars_[i_ + 1] : 0; }
  void to_text(char32_t c) { utf8::append(text_, c); }
  void to_word(char32_t c) {
    utf8::append(word_, c);
    started_ = true;
  }

  void end_word() {
    // started_ and not the word's length decides, so `''` gives an empty argument while a run of
    // spaces gives none.
    if (!started_) return;
    // The first word completed after a `>` is the file written, so it goes to writes_ and not
    // among the arguments.
    if (target_) {
      writes_.push_back(std::move(word_));
      target_ = false;
    } else {
      words_.push_back(std::move(word_));
    }
    word_.clear();
    started_ = false;
  }

  // The redirection target flag outlives the command on purpose: after a
  // ">" with no word, the next command's first word is the write.
  void end_command() {
    // Without words nothing is stored, so the second character of `&&` or `||` adds no empty
    // command.
    if (!words_.empty()) out_.push_back({std::string(utf8::trim(text_)), std::move(words_), std::move(writes_)});
    text_.clear();
    words_.clear();
    writes_.clear();
  }

  void separate() {
    end_word();
    end_command();
  }

  void quoted(char32_t quote) {
    to_text(quote);
    started_ = true;  // '' starts an (empty) word
    // Separators in quotes are plain characters here. An unclosed quote runs to the end of the
    // line, and run still keeps the word.
    while (++i_ < chars_.size()) {
      char32_t c = chars_[i_];
      if (c == quote) {
        to_text(c);
        return;
      }
      // A backslash escapes only in double quotes: `"a\"b"` gives the word a"b, and the escaped
      // quote doesn't close the string.
      if (quote == '"' && c == '\\') {
        to_text(c);
        if (i_ + 1 < chars_.size()) {
          ++i_;
          to_text(chars_[i_]);
          to_word(chars_[i_]);
        }
        continue;
      }
      to_text(c);
      to_word(c);
    }
  }

  void ampersand() {
    // For `&>` only the ampersand is recorded; the `>` is handled on the next step, which marks
    // the following word as the target.
    if (next() == '>') {
      end_word();
      to_text('&');
      return;
    }
    // In `2>&1` the `>` has already set the target flag. The digits are taken here and the flag is
    // cleared, so 1 becomes neither an argument nor a written file.
    if (text_.ends_with('>')) {  // >& duplicates a descriptor
      to_text('&');
      while (next() >= '0' && next() <= '9') to_text(chars_[++i_]);
      target_ = false;
      return;
    }
    separate();
  }

  void output() {
    // A number touching the `>` is a descriptor, so `make 2> log` drops the 2. In `echo 2 > log`
    // the space has already ended the word, and 2 stays an argument.
    if (started_ && is_digits(word_)) {
      word_.clear();
      started_ = false;
    } else {
      end_word();
    }
    to_text('>');
    // Takes both characters of `>>` at once, so appending counts as a single redirection.
    if (next() == '>') to_text(chars_[++i_]);
    target_ = true;
  }

  // An input's name is neither a word nor a write.
  void input() {
    end_word();
    to_text('<');
    while (i_ + 1 < chars_.size() && next() != '\n' && text::is_space(next())) to_text(chars_[++i_]);
    // In `<(sort a)` the parenthesis is left for step, which separates there, so `sort a` is read
    // as a command of its own.
    if (i_ + 1 < chars_.size() && !special_after_input(next())) {
      while (i_ + 1 < chars_.size() && !text::is_space(next()) && !special_after_input(next())) to_text(chars_[++i_]);
    }
    target_ = false;
  }

  void step(char32_t c) {
    switch (c) {
      case '\n':
      case ';':
      case '|':
      case '(':
      case ')':
      case '`':
        return separate();
      case '&':
        return ampersand();
      case '\'':
      case '"':
        return quoted(c);
      case '>':
        return output();
      case '<':
        return input();
      case '\\':
        to_text(c);
        if (i_ + 1 < chars_.size()) {
          char32_t escaped = chars_[++i_];
          to_text(escaped);
          if (escaped != '\n') to_word(escaped);
        }
        return;
      default:
        break;
    }
    if (text::is_space(c)) {
      end_word();
      to_text(c);
      return;
    }
    to_text(c);
    to_word(c);
  }

  std::vector<char32_t> chars_;
  std::size_t i_ = 0;
  std::string text_;
  std::vector<std::string> words_;
  std::vector<std::string> writes_;
  std::string word_;
  bool started_ = false;
  bool target_ = false;
  std::vector<Simple> out_;
};

bool assignment(std::string_view word) {
  auto equals = word.find('=');
  // A leading `=` has no name before it, so the word isn't an assignment. The dashes in `--opt=x`
  // rule that out below as well.
  if (equals == std::string_view::npos || equals == 0) return false;
  for (char c : word.substr(0, equals)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool wrapper(std::string_view word, bool sudo_wraps) {
  return word == "env" || word == "time" || word == "exec" || word == "nohup" || word == "command" ||
         (sudo_wraps && word == "sudo");
}

std::vector<std::string> operands(const std::vector<std::string>& arguments) {
  std::vector<std::string> out;
  for (const auto& a : arguments) {
    // The empty check also guards front(), which is undefined on an empty string.
    if (a.empty() || a.front() != '-') out.push_back(a);
  }
  return out;
}

// The argument right after the first one that is exactly `flag`.
std::vector<std::string> after_flag(const std::vector<std::string>& arguments, std::string_view flag) {
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == flag) return {arguments[i + 1]};
  }
  return {};
}

bool any_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (auto n : names) {
    if (name == n) return true;
  }
  return false;
}

// Components of a path, empty ones (from repeated or trailing "/") left out.
std::vector<fs::path> parts(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

}  // namespace

std::vector<Simple> simple_commands(std::string_view line) { return Splitter(line).run(); }

std::optional<std::size_t> program_at(const std::vector<std::string>& words, bool sudo_wraps) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Both tests apply at each position, so `env A=1 make` gives index 2. With sudo_wraps false,
    // sudo itself counts as the program.
    if (!assignment(words[i]) && !wrapper(words[i], sudo_wraps)) return i;
  }
  return std::nullopt;
}

std::string program_name(std::string_view word) {
  std::string_view last;
  std::size_t start = 0;
  // Keeps the last component that isn't empty or `.`, so `/usr/bin/git` and `git/` both give
  // `git`. The bound includes size() and start then moves beyond it, so an empty word ends after
  // one round.
  while (start <= word.size()) {
    auto slash = word.find('/', start);
    if (slash == std::string_view::npos) slash = word.size();
    auto part = word.substr(start, slash - start);
    if (!part.empty() && part != ".") last = part;
    start = slash + 1;
  }
  if (last == "..") return {};
  return utf8::lossy(last);
}

std::string first_operand(const std::vector<std::string>& arguments) {
  for (const auto& a : arguments) {
    if (a.empty() || a.front() != '-') return a;
  }
  return {};
}

std::vector<std::string> written_paths(std::string_view name, const std::vector<std::string>& arguments) {
  // All operands change here; for mv that includes the sources, which leave their old place.
  if (any_of(name, {"rm", "mv", "tee", "srm", "rmdir", "touch", "mkdir", "shred", "unlink", "truncate"})) {
    return operands(arguments);
  }
  // Only the destination is written, and it comes last: `cp a b /x` gives /x.
  if (any_of(name, {"cp", "ln", "ditto", "rsync", "install"})) {
    auto all = operands(arguments);
    if (all.empty()) return {};
    return {all.back()};
  }
  // The first operand is the mode, owner or script and not a file: `chmod 755 a b` gives a and b.
  bool from_second = any_of(name, {"chmod", "chown", "chgrp", "xattr", "chflags"});
  if (any_of(name, {"sed", "perl"})) {
    for (const auto& a : arguments) {
      // sed and perl count as writing only with an in-place option; the prefix test also accepts a
      // backup suffix, as in `-i.bak`.
      if (a.starts_with("-i")) from_second = true;
    }
  }
  if (from_second) {
    auto all = operands(arguments);
    // Needed before begin() + 1, which is invalid on an empty list.
    if (all.empty()) return {};
    return {all.begin() + 1, all.end()};
  }
  if (name == "dd") {
    std::vector<std::string> out;
    for (const auto& a : arguments) {
      if (a.starts_with("of=")) out.push_back(a.substr(3));
    }
    return out;
  }
  if (name == "tar") return after_flag(arguments, "-C");
  if (name == "unzip") return after_flag(arguments, "-d");
  return {};
}

std::string git_subcommand(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto& a = arguments[i];
    if (a.empty()) return {};
    // These options take their value as the next word, so both are skipped. The joined form
    // `--git-dir=x` is one word and falls to the dash test below.
    if (a == "-C" || a == "-c" || a == "--git-dir" || a == "--work-tree") {
      ++i;
      continue;
    }
    if (a.front() == '-') continue;
    return a;
  }
  return {};
}

// Works on the text alone, so the path needn't exist. From /t/src, `../../etc` becomes /etc.
fs::path resolve(std::string_view word, const fs::path& working, const fs::path& home) {
  fs::path named;
  if (word.starts_with("~/")) {
    named = home / fs::path(word.substr(2));
  } else if (word.starts_with("$HOME/")) {
    named = home / fs::path(word.substr(6));
  } else if (word == "~" || word == "$HOME") {
    named = home;
  } else if (word.starts_with('/')) {
    named = fs::path(word);
  } else {
    named = working / fs::path(word);
  }
  fs::path out;
  std::size_t kept = 0;  // components above the root
  for (const auto& part : named) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // With nothing kept, a further `..` is dropped, so `/../a` becomes /a.
      if (kept > 0) out = out.parent_path(), --kept;
      continue;
    }
    out /= part;
    if (part != named.root_directory() && part != named.root_name()) ++kept;
  }
  return out;
}

// Resolves links even for a path that no longer exists, such as a deleted file. Names are taken
// off the end until an ancestor resolves, then put back in order: if /t/link leads to /other, a
// missing /t/link/new/a gives /other/new/a.
fs::path real_or_nearest(const fs::path& path) {
  if (auto real = internal::canonical(path)) return *real;
  std::vector<fs::path> taken;
  fs::path probe = path;
  for (;;) {
    auto names = parts(probe);
    // At the root or a `..` no name can be taken off, so the path comes back unchanged.
    if (names.empty() || names.back() == ".." || names.back() == probe.root_directory()) return path;
    fs::path parent;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) parent /= names[i];
    if (parent.empty()) return path;
    taken.push_back(names.back());
    probe = parent;
    if (auto real = internal::canonical(probe)) {
      // Names were collected from the end, so they are added back in reverse.
      for (auto it = taken.rbegin(); it != taken.rend(); ++it) *real /= *it;
      return *real;
    }
  }
}

fs::path task_root(const fs::path& task) { return internal::canonical(task).value_or(task); }

// Compares whole components, so /t/ab isn't under /t/a. A path is under itself, and an empty base
// matches everything.
bool under(const fs::path& path, const fs::path& base) {
  auto mine = parts(path);
  auto theirs = parts(base);
  if (theirs.size() > mine.size()) return false;
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    if (mine[i] != theirs[i]) return false;
  }
  return true;
}

std::optional<std::string> outside(std::string_view word, const fs::path& working, const fs::path& task,
                                   const fs::path& home) {
  std::string text = utf8::lossy(word);
  if (text.empty()) return std::nullopt;
  // The value of a variable other than a leading $HOME isn't known from the text, so such a word
  // is not judged.
  if (text.find('$') != std::string::npos && !text.starts_with("$HOME")) return std::nullopt;
  // `-` usually means a standard stream, and paths such as /dev/null aren't ordinary files.
  if (text == "-" || text.starts_with("/dev/")) return std::nullopt;
  fs::path named = resolve(text, working, home);
  // Judged by where it really lands: a link inside the folder that points
  // elsewhere leads outside. Only a task folder that can't be resolved is
  // compared as written.
  auto root = internal::canonical(task);
  // Both sides must be in resolved form. On macOS /tmp is a link to /private/tmp, so comparing a
  // resolved path with an unresolved task there would put its own files outside.
  if (root ? under(real_or_nearest(named), *root) : under(named, task)) return std::nullopt;
  // An empty home would match every path in under, so it is ruled out first. The path as named is
  // shown, even when a link decided the result: with home /home/u, /home/u/.zshrc becomes
  // ~/.zshrc.
  if (!home.empty() && under(named, home)) {
    auto names = parts(named);
    std::string rest;
    for (std::size_t i = parts(home).size(); i < names.size(); ++i) {
      if (!rest.empty()) rest += '/';
      rest += utf8::lossy(names[i].native());
    }
    return "~/" + rest;
  }
  return utf8::lossy(named.native());
}

}  // namespace snapshot::after
