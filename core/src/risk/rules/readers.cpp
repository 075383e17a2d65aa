/*
 * Finds the arguments that make a mostly reading program write a file or run another program.
 * reader() calls the check that belongs to the name, then the pager check, and closes with the
 * "only looks" finding. The checks append to one shared list, using write_to() for files and the
 * nested ratings for commands. Beside them, exec_command() cuts out the command that is run on
 * each match, and sed_writes_or_runs() judges sed scripts.
 */
#include "risk/rules/readers.h"

#include <cctype>

#include <fmt/format.h>

#include "risk/rules/assess.h"

namespace risk::rules {
namespace {

using Found = std::vector<Finding>;

void add(Found& found, Found more) { found.insert(found.end(), more.begin(), more.end()); }

void write_each(Found& found, const std::vector<std::string_view>& files, std::string_view verb, const Place& place,
                const RuleState& state) {
  for (std::string_view f : files) found.push_back(write_to(f, verb, place, state));
}

// fd -x/-X: the rest of the line is a command run on every match.
void fd(Words args, Found& found, const Place& place, RuleState& state) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view w = args[i];
    bool exec = w == "-x" || w == "-X" || w == "--exec" || w == "--exec-batch";
    bool glued = w.starts_with("--exec=") || w.starts_with("--exec-batch=");
    if (!exec && !glued) continue;
    // For "fd -x rm {} ; -e txt" the command is "rm" and three words are taken, so the loop goes
    // on at -e.
    Exec run = exec_command(args.subspan(i + 1));
    // Here the program sits in the option itself, after the first "=", and its arguments follow as
    // words.
    if (glued) run.command = fmt::format("{} {}", w.substr(w.find('=') + 1), run.command);
    add(found, nested_on_each(run.command, kOnEveryMatch, place, state));
    i += run.taken;
  }
}

// rg --pre: a program run on every file searched.
void rg(Words args, Found& found, const Place& place, RuleState& state) {
  for (std::string_view program : long_values(args, "--pre")) {
    add(found, nested_on_each(program, kOnList, place, state));
  }
}

void sort(Words args, Found& found, const Place& place, RuleState& state) {
  Options read =
      read_options(args, "kotST",
                   {"--key", "--output", "--field-separator", "--buffer-size", "--temporary-directory", "--files0-from",
                    "--compress-program", "--parallel", "--batch-size", "--random-source", "--sort"});
  write_each(found, read.values("o"), "Writes", place, state);
  write_each(found, read.values("--output"), "Writes", place, state);
  // sort starts this program itself for its temporary files, so it is rated like a command.
  for (std::string_view program : read.values("--compress-program")) {
    add(found, nested_on_each(program, kOnList, place, state));
  }
}

// uniq [input [output]]
void uniq(Words args, Found& found, const Place& place, const RuleState& state) {
  Options read = read_options(args, "fsw", {"--skip-fields", "--skip-chars", "--check-chars"});
  // The second operand is the output, and "-" means standard output. In "uniq -f 1 a" the 1
  // belongs to -f, so a is the only operand.
  if (read.operands.size() >= 2 && read.operands[1] != "-") {
    found.push_back(write_to(read.operands[1], "Writes", place, state));
  }
}

void tree(Words args, Found& found, const Place& place, const RuleState& state) {
  Options read = read_options(args, "LPIoHT", {"--charset", "--filelimit", "--timefmt", "--sort"});
  // Without -o the listing only goes to standard output.
  write_each(found, read.values("o"), "Writes", place, state);
}

// xxd [options] [infile [outfile]], in either direction. Its options are one
// word each: "-c 16", "-c16", "-cols 16".
void xxd(Words args, Found& found, const Place& place, const RuleState& state) {
  static constexpr std::string_view kLongValues[] = {"-cols", "-groupsize", "-len", "-seek", "-name", "-offset"};
  std::vector<std::string_view> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view w = args[i];
    if (w == "-" || !w.starts_with('-')) {
      files.push_back(w);
    } else if (std::string_view("cglosnR").find(w[1]) != std::string_view::npos &&
               (w.size() == 2 || one_of(w, kLongValues))) {
      ++i;  // the option's value
    }
  }
  // The first file is the input and the second the output, so "xxd in" writes nothing.
  if (files.size() >= 2 && files[1] != "-") found.push_back(write_to(files[1], "Writes", place, state));
}

// plutil edits its files in place unless -o names another output.
void plutil(Words args, Found& found, const Place& place, const RuleState& state) {
  struct Flag {
    std::string_view name;
    // How many of the words after the flag belong to it and so aren't files.
    int values;
  };
  static constexpr Flag kFlags[] = {{"-convert", 1}, {"-create", 1},  {"-insert", 1}, {"-replace", 1}, {"-remove", 1},
                                    {"-extract", 2}, {"-type", 1},    {"-expect", 1}, {"-e", 1},       {"-o", 1},
                                    {"-bool", 1},    {"-integer", 1}, {"-float", 1},  {"-string", 1},  {"-date", 1},
                                    {"-data", 1},    {"-xml", 1},     {"-json", 1}};
  static constexpr std::string_view kWrites[] = {"-convert", "-create", "-insert", "-replace", "-remove", "-extract"};
  bool writes = false;
  bool creates = false;
  std::vector<std::string_view> files;
  std::vector<std::string_view> outputs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view w = args[i];
    if (w == "-" || !w.starts_with('-')) {
      files.push_back(w);
      continue;
    }
    writes = writes || one_of(w, kWrites);
    creates = creates || w == "-create";
    for (const Flag& flag : kFlags) {
      if (flag.name != w) continue;
      // Noted before the skip below, which jumps over the name. An -o at the very end has no value
      // to take.
      if (w == "-o" && i + 1 < args.size()) outputs.push_back(args[i + 1]);
      // In "plutil -replace A -string B f.plist" this skips A and then B, leaving f.plist as the
      // only file. A jump past the end just finishes the loop.
      i += flag.values;
    }
  }
  // Calls that only print or check a file have none of the writing flags.
  if (!writes) return;
  if (!outputs.empty()) {
    for (std::string_view out : outputs) {
      // With "-o -" the result goes to standard output, so "-convert xml1 -o - f" changes no file
      // and adds no finding.
      if (out != "-") found.push_back(write_to(out, "Writes", place, state));
    }
    return;
  }
  // Without -o the named files are themselves rewritten.
  write_each(found, files, creates ? "Creates" : "Edits", place, state);
}

void codesign(Words args, Found& found, const Place& place, const RuleState& state) {
  Options read = read_options(args, "aDioPrRs",
                              {"--sign", "--options", "--identifier", "--entitlements", "--requirements", "--keychain",
                               "--prefix", "--detached", "--architecture", "--file-list"});
  // Both branches change the files named. The removal is tested first, so a file gets one finding
  // and not two. Verifying or displaying a signature matches neither branch.
  if (read.has("--remove-signature")) {
    write_each(found, read.operands, "Removes the signature of", place, state);
  } else if (read.has("s") || read.has("f") || read.has("--sign") || read.has("--force")) {
    write_each(found, read.operands, "Signs", place, state);
  }
}

// A pager is a command the reader runs with its output.
void pager(std::string_view name, Words args, Found& found, const Place& place, RuleState& state) {
  std::vector<std::string_view> pagers = long_values(args, "--pager");
  // Only man is asked for -P, because the letter means other things elsewhere: grep uses it to
  // choose a pattern syntax.
  if (name == "man") {
    std::vector<std::string_view> short_form = read_options(args, "CMPSemp", {}).values("P");
    pagers.insert(pagers.end(), short_form.begin(), short_form.end());
  }
  for (std::string_view command : pagers) add(found, nested(command, place, state));
}

// Skips from `i`, just after an opening delimiter, past the closing one.
void skip_delimited(std::string_view s, std::size_t& i, char delimiter) {
  while (i < s.size() && s[i] != delimiter) i += s[i] == '\\' ? 2 : 1;
  // After an unclosed part the index may lie beyond the end, so callers compare it with the size
  // before they read again.
  ++i;
}

// Stops on the line feed, not after it. With `continued`, a line feed after a backslash doesn't
// count, as the texts of a, i and c may run over several lines.
void skip_line(std::string_view s, std::size_t& i, bool continued) {
  while (i < s.size()) {
    if (s[i] == '\n' && !(continued && i > 0 && s[i - 1] == '\\')) return;
    ++i;
  }
}

// Reads a sed script far enough to find its w, W and e commands and the w
// and e flags of s, skipping addresses, patterns and texts.
bool script_writes_or_runs(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i++];
    // Blanks, separators, braces and the signs and numbers of addresses carry no command, so the
    // scan goes on to the next letter or pattern.
    if (std::isspace(static_cast<unsigned char>(c)) || c == ';' || c == '{' || c == '}' || c == '!' || c == ',' ||
        c == '~' || c == '+' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
      continue;
    }
    switch (c) {
      // A pattern used as an address has to be skipped whole, or the w in "/w/p" would count as a
      // write.
      case '/':
        skip_delimited(s, i, '/');
        break;
      // An address may choose its own delimiter, as in "\,pattern,".
      case '\\':
        if (i < s.size()) {
          char d = s[i++];
          skip_delimited(s, i, d);
        }
        break;
      case 's':
      case 'y': {
        if (i >= s.size()) return false;
        char d = s[i++];
        // The first call skips the pattern and the second the replacement, so their letters are
        // never read as commands. "s/w/e/g" is left with the flag g and passes, while "s/a/b/w
        // out" is caught by its w.
        skip_delimited(s, i, d);
        skip_delimited(s, i, d);
        // y has no flags, so what follows it is the next command.
        if (c == 'y') break;
        for (; i < s.size() && s[i] != ';' && s[i] != '\n' && s[i] != '}'; ++i) {
          if (s[i] == 'w' || s[i] == 'e') return true;
        }
        break;
      }
      case 'w':
      case 'W':
      case 'e':
        return true;
      case 'a':
      case 'i':
      case 'c':
        // The rest of the line is text to print, whatever letters it holds.
        skip_line(s, i, true);
        break;
      case 'r':
      case 'R':
      case ':':
        // A file name to read, or a label, reaches to the end of the line.
        skip_line(s, i, false);
        break;
      case 'b':
      case 't':
      case 'T':
        while (i < s.size() && s[i] != ';' && s[i] != '\n') ++i;
        break;
      default:
        break;  // p, d, n, q, I and M after an address...
    }
  }
  return false;
}

}  // namespace

// These names are rated low by reader() unless their arguments say otherwise. Programs that can
// also write or run others, such as sort, fd and plutil, belong here only because reader() checks
// their options, so adding another one means adding its check there. Shell words such as "done"
// and "fi" are listed because they do nothing themselves.
bool is_read_only(std::string_view name) {
  static constexpr std::string_view kReaders[] = {"ls",        "cat",         "head",
                                                  "tail",      "less",        "more",
                                                  "grep",      "egrep",       "fgrep",
                                                  "rg",        "ag",          "wc",
                                                  "pwd",       "echo",        "printf",
                                                  "which",     "type",        "whereis",
                                                  "file",      "stat",        "du",
                                                  "df",        "tree",        "diff",
                                                  "cmp",       "sort",        "uniq",
                                                  "cut",       "tr",          "basename",
                                                  "dirname",   "realpath",    "readlink",
                                                  "date",      "whoami",      "id",
                                                  "uname",     "printenv",    "true",
                                                  "false",     "test",        "[",
                                                  "[[",        "jq",          "column",
                                                  "nl",        "md5",         "shasum",
                                                  "sha256sum", "md5sum",      "hostname",
                                                  "ps",        "pgrep",       "sleep",
                                                  "seq",       "man",         "cal",
                                                  "uptime",    "lsof",        "otool",
                                                  "nm",        "strings",     "hexdump",
                                                  "xxd",       "od",          "env",
                                                  "export",    "unset",       "set",
                                                  "alias",     "local",       "read",
                                                  "wait",      "history",     "clear",
                                                  "mktemp",    "fd",          "bat",
                                                  "exit",      "return",      "break",
                                                  "continue",  "shift",       "done",
                                                  "fi",        "esac",        "}",
                                                  "for",       "in",          "select",
                                                  "ping",      "sw_vers",     "system_profiler",
                                                  "mdfind",    "mdls",        "plutil",
                                                  "getconf",   "tput",        "locale",
                                                  "codesign",  "spctl-assess"};
  return one_of(name, kReaders);
}

std::vector<Finding> reader(std::string_view name, Words args, const Place& place, RuleState& state) {
  Found found;
  if (name == "fd") fd(args, found, place, state);
  if (name == "rg") rg(args, found, place, state);
  if (name == "sort") sort(args, found, place, state);
  if (name == "uniq") uniq(args, found, place, state);
  if (name == "tree") tree(args, found, place, state);
  if (name == "xxd") xxd(args, found, place, state);
  if (name == "plutil") plutil(args, found, place, state);
  if (name == "codesign") codesign(args, found, place, state);
  // Asked for every name, since --pager is looked for whatever the program is.
  pager(name, args, found, place, state);
  // Added last in each case, so the result is never empty and a plain read is rated low.
  found.push_back({RiskLevel::low, std::string(kOnlyLooks)});
  return found;
}

// Reads the command after an exec option up to its terminator. "rm -f {} ; -name x" gives "rm -f"
// with four words taken, the terminator included. Without a terminator it takes everything.
Exec exec_command(Words after) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  for (; i < after.size(); ++i) {
    std::string_view w = after[i];
    if (w == ";" || w == "+" || w == "\\;") {
      ++i;
      break;
    }
    // The placeholder is replaced by file names at run time, so it isn't an argument of its own. A
    // word that merely contains it, such as "{}.bak", stays.
    if (w != "{}") words.push_back(w);
  }
  return {join(words), i};
}

// Tells only what the script does; editing in place with -i isn't judged here. Options holding a
// script are read first, and a plain word counts as the script only while none has been seen.
bool sed_writes_or_runs(Words args) {
  bool script_seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view w = args[i];
    if (w == "-f" || w.starts_with("--file")) return true;  // a script Vorn can't see
    // In a cluster such as "-ne" the last letter takes the next word as its value, so that word is
    // the script. It is stepped over here so that it isn't read a second time.
    if (w == "--expression" || (is_cluster(w) && w.size() > 1 && w.ends_with('e'))) {
      if (i + 1 < args.size() && script_writes_or_runs(args[++i])) return true;
      script_seen = true;
    } else if (w.starts_with("--expression=")) {
      // 13 is the length of "--expression=".
      if (script_writes_or_runs(w.substr(13))) return true;
      script_seen = true;
    } else if (is_cluster(w) && w.size() > 1 && w.ends_with('f')) {
      return true;
    } else if (!w.starts_with('-') && !script_seen) {
      if (script_writes_or_runs(w)) return true;
      script_seen = true;
    }
  }
  return false;
}

}  // namespace risk::rules
