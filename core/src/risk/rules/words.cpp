/*
 * Takes the words of a command apart for the rules: what is really being run, which words are
 * options, operands or values, and which host or file a word names. Except for join(), which
 * builds a new string, the results are views or spans into the caller's words, so those must
 * outlive them. first_plain() and operands() go by the leading dash alone, whereas read_options()
 * is told which options take a value. program_of() rests on strip_wrappers(), which it applies on
 * both sides of sudo.
 */
#include "risk/rules/words.h"

#include <algorithm>

namespace risk::rules {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Also true for "-" and "--"; callers that treat those differently test for them. An empty word is
// not a dash word.
bool is_dash(std::string_view word) { return word.starts_with('-'); }

// Drops the words at the front of `words` for which `drop` holds.
template <class Pred>
Words drop_while(Words words, Pred drop) {
  while (!words.empty() && drop(words.front())) words = words.subspan(1);
  return words;
}

constexpr std::string_view kPlainWrappers[] = {"!",     "{",     "if",      "do",      "then",
                                               "else",  "elif",  "time",    "exec",    "while",
                                               "until", "nohup", "command", "builtin", "caffeinate"};

// Wider than shells: the language interpreters are here too, so is_shell() means "runs code given
// to it".
constexpr std::string_view kShells[] = {"sh",   "zsh",  "ksh",  "bash",   "fish",   "dash",
                                        "node", "ruby", "perl", "python", "python3"};

}  // namespace

// Repeats until the front word is no wrapper, so stacked ones come off in turn. "env A=1 nice -n 5
// make" loses env and A=1, then nice, -n and 5, leaving make. The result may be empty.
Words strip_wrappers(Words words) {
  while (!words.empty()) {
    std::string_view first = words.front();
    if (one_of(first, kPlainWrappers) || is_assignment(first)) {
      words = drop_while(words.subspan(1), is_dash);
    } else if (first == "env") {
      words = drop_while(words.subspan(1), [](std::string_view w) { return is_dash(w) || is_assignment(w); });
    } else if (first == "nice" || first == "timeout" || first == "gtimeout") {
      // Besides options these take a number or duration, such as 5 or 30s, recognised by its first
      // digit.
      words = drop_while(words.subspan(1),
                         [](std::string_view w) { return is_dash(w) || (!w.empty() && is_digit(w.front())); });
    } else {
      break;
    }
  }
  return words;
}

// Wrappers can stand before and after sudo, hence the two calls. "time sudo -n env A=1 rm x" gives
// "rm x" with the sudo flag set.
Program program_of(Words words) {
  Words rest = strip_wrappers(words);
  if (rest.empty() || rest.front() != "sudo") return {rest, false};
  return {strip_wrappers(drop_while(rest.subspan(1), is_dash)), true};
}

// The part before the first "=" must be a valid variable name: "A_1=x" is one, while "=x", "1A=x"
// and "--a=x" are not.
bool is_assignment(std::string_view word) {
  std::size_t eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0 || is_digit(word.front())) return false;
  return std::all_of(word.begin(), word.begin() + eq, [](char c) {
    return is_digit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

bool is_shell(std::string_view word) { return one_of(word, kShells); }

// Follows the "host:path" form: a colon with no slash before it. "me@box:src" is remote; "dir/a:b"
// and "./a:b" are local files with a colon in their names.
bool is_remote(std::string_view word) {
  if (word.starts_with('.') || word.starts_with('/')) return false;
  std::size_t colon = word.find(':', 1);
  return colon != std::string_view::npos && word.substr(0, colon).find('/') == std::string_view::npos;
}

// An empty word counts as plain. A lone "-" is skipped here, unlike in operands().
std::optional<std::string_view> first_plain(Words words) {
  for (std::string_view w : words) {
    if (w.empty() || !is_dash(w)) return w;
  }
  return std::nullopt;
}

// After "--" words are kept even with a dash: "-f a -- -b" gives a and -b. A lone "-" is an
// operand too.
std::vector<std::string_view> operands(Words words) {
  std::vector<std::string_view> out;
  bool rest = false;
  for (std::string_view w : words) {
    if (rest) {
      out.push_back(w);
    } else if (w == "--") {
      rest = true;
    } else if (!is_dash(w) || w == "-") {
      out.push_back(w);
    }
  }
  return out;
}

// A word that ends in a slash gives an empty name.
std::string_view base(std::string_view word) {
  std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

std::string_view host_of(std::string_view word) {
  if (std::size_t scheme = word.find("://"); scheme != std::string_view::npos) {
    word = word.substr(scheme + 3);
  }
  if (std::size_t at = word.find('@'); at != std::string_view::npos) word = word.substr(at + 1);
  return word.substr(0, word.find_first_of(":/?"));
}

// `script` records that the editing script has been seen; plain words are files from then on. In
// "-e s/a/b/ f" the option supplies the script, so f is a file at once.
std::vector<std::string_view> edited_files(Words args) {
  std::vector<std::string_view> files;
  bool script = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view w = args[i];
    if (w == "-e" || w == "-f" || w == "--expression") {
      ++i;  // the script
      script = true;
    } else if (w == "-i" && i + 1 < args.size() && (args[i + 1].empty() || args[i + 1].starts_with('.'))) {
      // Only an empty word or one starting with a dot is taken as the suffix, so in "-i s/a/b/ f"
      // the script is not swallowed.
      ++i;  // a backup suffix
    } else if (is_dash(w)) {
      // an option
    } else if (script) {
      files.push_back(w);
    } else {
      // With no script option before it, the first plain word is the script, not a file.
      script = true;
    }
  }
  return files;
}

bool is_cluster(std::string_view word) { return is_dash(word) && (word == "-" || !word.starts_with("--")); }

bool contains(Words words, std::string_view word) { return std::find(words.begin(), words.end(), word) != words.end(); }

bool has_cluster_with(Words words, char letter) {
  return std::any_of(words.begin(), words.end(), [letter](std::string_view w) {
    return is_cluster(w) && w.find(letter) != std::string_view::npos;
  });
}

std::string join(Words words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  std::size_t from = text.find_first_not_of(kSpace);
  if (from == std::string_view::npos) return {};
  // Both positions are inclusive, hence the + 1: for "  ab " they are 2 and 3, a length of 2.
  return text.substr(from, text.find_last_not_of(kSpace) - from + 1);
}

// Accepts "--name value" and "--name=value". The "=" test keeps a longer option with the same
// beginning from matching, and the size test keeps the index in range.
std::vector<std::string_view> long_values(Words args, std::string_view name) {
  std::vector<std::string_view> values;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view w = args[i];
    if (w == name && i + 1 < args.size()) {
      values.push_back(args[++i]);
    } else if (w.size() > name.size() && w.starts_with(name) && w[name.size()] == '=') {
      values.push_back(w.substr(name.size() + 1));
    }
  }
  return values;
}

// Names are stored as read_options() cuts them: long ones with their dashes, as in "--output",
// short ones as the bare letter, as in "o".
bool Options::has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [name](const Option& o) { return o.name == name; });
}

std::vector<std::string_view> Options::values(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const Option& o : options) {
    if (o.name == name && o.value) out.push_back(*o.value);
  }
  return out;
}

// With "o" in short_values, "-xofile -- -y" gives option x without a value, option o with "file",
// and the operand -y.
Options read_options(Words args, std::string_view short_values, std::initializer_list<std::string_view> long_values) {
  Options out;
  // Moves the loop's index on, so a value is not read again as an operand. At the end of the words
  // the option is kept without a value.
  auto next = [&](std::size_t& i) -> std::optional<std::string_view> {
    if (i + 1 < args.size()) return args[++i];
    return std::nullopt;
  };
  bool rest = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view w = args[i];
    if (rest || !is_dash(w) || w == "-") {
      out.operands.push_back(w);
    } else if (w == "--") {
      rest = true;
    } else if (w.starts_with("--")) {
      std::size_t eq = w.find('=');
      std::string_view name = w.substr(0, eq);
      if (eq != std::string_view::npos) {
        // A value after "=" is taken even if the name is not in long_values.
        out.options.push_back({name, w.substr(eq + 1)});
      } else if (std::find(long_values.begin(), long_values.end(), name) != long_values.end()) {
        out.options.push_back({name, next(i)});
      } else {
        out.options.push_back({name, std::nullopt});
      }
    } else {
      for (std::size_t j = 1; j < w.size(); ++j) {
        std::string_view letter = w.substr(j, 1);
        if (short_values.find(w[j]) == std::string_view::npos) {
          out.options.push_back({letter, std::nullopt});
          continue;
        }
        // The rest of the word is the value if there is any, otherwise the next word is. Either
        // way the word is used up, so the loop over its letters has to stop.
        out.options.push_back({letter, j + 1 < w.size() ? w.substr(j + 1) : next(i)});
        break;
      }
    }
  }
  return out;
}

}  // namespace risk::rules
