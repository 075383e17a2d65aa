/*
 * Turns one pipeline stage into findings, each a risk level with a sentence for the user.
 * Redirections are rated first; then wrappers and sudo are peeled off, and the bare program name
 * picks either the read-only rules or a chain of name tests that leads to a handler for its
 * family. Handlers append to a shared list, so one stage can yield several findings. RuleState
 * holds the current folder: cd changes it, and paths rated later are resolved against it. Handlers
 * that rate a nested command pass the same state on.
 */
#include "risk/rules/simple.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "risk/rules/assess.h"
#include "risk/rules/git.h"
#include "risk/rules/packages.h"
#include "risk/rules/readers.h"
#include "risk/rules/words.h"

namespace risk::rules {
namespace {

using Found = std::vector<Finding>;

// Takes a view because callers pass a fixed text; the string made here gives the finding its own
// copy.
Finding low(std::string_view reason) { return {RiskLevel::low, std::string(reason)}; }
Finding check(std::string reason) { return {RiskLevel::check, std::move(reason)}; }
Finding risky(std::string reason) { return {RiskLevel::risky, std::move(reason)}; }

// `more` must be another vector than `found`: inserting a vector's own range into itself is
// undefined.
void add(Found& found, const Found& more) { found.insert(found.end(), more.begin(), more.end()); }

bool any_of(Words args, auto pred) { return std::any_of(args.begin(), args.end(), pred); }

// Everything a program does through a redirection comes first.
void redirection_writes(std::span<const Tok> stage, Found& found, const Place& place, const RuleState& state) {
  // Compared as whole words, so a target is exempt when spelled exactly like this. Writing to
  // these streams leaves no file behind.
  static constexpr std::string_view kStreams[] = {"/dev/null", "/dev/tty", "/dev/stdout", "/dev/stderr"};
  // The bound is written as i + 1 < size because size() - 1 would wrap around on an empty stage.
  // An operator that is last, or that no word follows, is skipped.
  for (std::size_t i = 0; i + 1 < stage.size(); ++i) {
    if (!stage[i].is(Op::RedirectOut) || !stage[i + 1].is_word()) continue;
    const std::string& target = stage[i + 1].word;
    if (!one_of(target, kStreams)) found.push_back(write_to(target, "Writes", place, state));
  }
}

// Moves state.current, so relative paths in later stages are resolved from the new folder. "cd
// src" resolves src against the present folder; a bare "cd" goes to place.home. The command itself
// is rated low, as it changes no files.
Finding change_folder(Words args, const Place& place, RuleState& state) {
  std::optional<std::string_view> to = first_plain(args);
  state.current = to ? resolve(*to, place, state) : place.home;
  return low(kOnlyLooks);
}

// A moved file disappears from its old place, so sources are rated as removals and the last
// operand as a write. "mv a b dir" gives a removal for a, one for b and a write into dir. With one
// operand the loop doesn't run and that operand is rated as the target.
void move(Words args, Found& found, const Place& place, const RuleState& state) {
  std::vector<std::string_view> files = operands(args);
  if (files.empty()) return found.push_back(check("Moves files"));
  for (std::size_t i = 0; i + 1 < files.size(); ++i) found.push_back(removal(files[i], "Moves", place, state));
  found.push_back(write_to(files.back(), "Moves files into", place, state));
}

// Sources stay where they are, so they get no finding here; the last operand is the target and is
// rated as a write.
void copy(std::string_view name, Words args, Found& found, const Place& place, const RuleState& state) {
  std::vector<std::string_view> files = operands(args);
  bool rsync = name == "rsync";
  // This adds to the local rating rather than replacing it. "rsync box:src out" gets this finding
  // and also a write into out, while "rsync out box:src" gets just this one, because its target is
  // not on this machine.
  if (rsync && std::any_of(files.begin(), files.end(), is_remote)) {
    found.push_back(check("Copies files to or from another machine"));
  }
  if (files.empty()) {
    found.push_back(check("Copies files"));
  } else if (!is_remote(files.back())) {
    found.push_back(write_to(files.back(), "Copies files into", place, state));
  }
  // The prefix also catches rsync's variants such as --delete-after and --delete-excluded.
  if (rsync && any_of(args, [](std::string_view w) { return w.size() >= 8 && w.starts_with("--delete"); })) {
    found.push_back(risky("Deletes files that aren't in the source (rsync --delete)"));
  }
}

// Can rate the same call twice: once as a whole when it takes folders with it, then by operand
// through removal(), which judges the path. "rm -rf a b" gives the risky finding naming a, then
// removals for a and b.
void remove(std::string_view name, Words args, Found& found, const Place& place, const RuleState& state) {
  std::vector<std::string_view> files = operands(args);
  // The long form needs its own test because has_cluster_with() ignores words that begin with two
  // dashes. Clusters such as -rf or -fR are found by their letter.
  bool recursive = contains(args, "--recursive") || has_cluster_with(args, 'r') || has_cluster_with(args, 'R');
  if (recursive || name == "srm" || name == "shred") {
    std::string what = "Deletes folders and everything in them";
    if (!files.empty()) what += fmt::format(" ({})", files.front());
    found.push_back(risky(std::move(what)));
  }
  // Without operands there is no path to judge, but the program still deletes, for example when
  // xargs supplies the names.
  if (files.empty()) return found.push_back(check("Deletes files"));
  for (std::string_view f : files) found.push_back(removal(f, "Deletes", place, state));
}

void permissions(std::string_view name, Words args, Found& found, const Place& place, const RuleState& state) {
  if (any_of(args, [](std::string_view w) { return w.starts_with('-') && w.find('R') != std::string_view::npos; })) {
    found.push_back(risky("Changes permissions on a whole folder tree"));
  }
  std::vector<std::string_view> files = operands(args);
  // Without operands xattr has no file to change, so it must not fall through to an empty loop
  // that would add no finding.
  if (name == "xattr" && files.empty()) return found.push_back(low(kOnlyLooks));
  // chmod's first operand is the mode.
  std::size_t from = name == "chmod" && !files.empty() ? 1 : 0;
  // For "chmod 644 a b" the loop starts at 1 and rates a and b; starting at 0 would rate 644 as a
  // file.
  for (std::size_t i = from; i < files.size(); ++i) {
    found.push_back(write_to(files[i], "Changes permissions of", place, state));
  }
}

// Judges by the first argument alone: "defaults read x" is low, "defaults write x" is check.
Finding settings(std::string_view name, Words args) {
  static constexpr std::string_view kReading[] = {"-l",    "-g",     "read",     "list",
                                                  "print", "status", "--status", "find-generic-password"};
  // Decided ahead of the reading list, since even showing a saved password is rated risky. Both
  // paths return, so security never reaches the list below.
  if (name == "security") {
    if (!args.empty() && args.front().find("password") != std::string_view::npos) {
      return risky("Reads or changes saved passwords");
    }
    return check("Changes this Mac's settings");
  }
  if (!args.empty() && one_of(args.front(), kReading)) return low(kOnlyLooks);
  return check("Changes this Mac's settings");
}

void writes(std::string_view name, Words args, Found& found, const Place& place, const RuleState& state) {
  std::vector<std::string_view> files = operands(args);
  // With no file named, tee just passes its input on to its output.
  if (name == "tee" && files.empty()) return found.push_back(low(kOnlyLooks));
  std::string_view verb = name == "touch" ? "Creates" : name == "mkdir" ? "Makes the folder" : "Writes";
  for (std::string_view f : files) found.push_back(write_to(f, verb, place, state));
}

// The -i prefix covers a suffix written onto the option, as in "-i.bak". Perl may also hide the
// letter in a cluster: "-pi" starts with -p and contains an i.
bool edits_in_place(std::string_view name, Words args) {
  return any_of(args, [name](std::string_view w) {
    return (w.size() >= 2 && w.starts_with("-i")) || w == "--in-place" || w.starts_with("--in-place=") ||
           (name == "perl" && w.starts_with("-p") && w.find('i') != std::string_view::npos);
  });
}

// Relies on edited_files() to tell the script from the files, so that in "sed -i s/a/b/ f.txt"
// just f.txt is rated. When no file is found the call still counts as an edit and gets a general
// finding.
void edit_in_place(Words args, Found& found, const Place& place, const RuleState& state) {
  std::vector<std::string_view> files = edited_files(args);
  if (files.empty()) return found.push_back(check("Edits files in place"));
  for (std::string_view f : files) found.push_back(write_to(f, "Edits", place, state));
}

// Reached when edits_in_place() said no, so what remains to be judged is the script itself.
Finding sed(Words args) {
  if (sed_writes_or_runs(args)) return check("Runs a sed program that can write or run things");
  return low(kOnlyLooks);
}

// Looks for tell-tale text in the program and does not parse it, so it leans towards check: a
// comparison such as "$1 > 5" is rated like a write to a file.
Finding awk(Words args) {
  std::string_view program = first_plain(args).value_or("");
  static constexpr std::string_view kLoads[] = {"-i", "-f", "-E", "-l", "--include", "--exec", "--load"};
  // These options bring in code from elsewhere, so the program text on the command line can't show
  // all that will run.
  bool loads = any_of(args, [](std::string_view w) {
    return one_of(w, kLoads) || w.starts_with("--file") || w.starts_with("--include=") || w.starts_with("--load=") ||
           w.starts_with("--exec=");
  });
  if (loads || program.find("system(") != std::string_view::npos || program.find('>') != std::string_view::npos ||
      program.find('|') != std::string_view::npos) {
    return check("Runs an awk program that can write or run things");
  }
  return low(kOnlyLooks);
}

// The matched files are not known here, so -delete is risky as a whole, and a command run on the
// matches is rated through nested_on_each().
void find(Words args, Found& found, const Place& place, RuleState& state) {
  if (contains(args, "-delete")) found.push_back(risky("Deletes every file find matches"));
  static constexpr std::string_view kExec[] = {"-exec", "-execdir", "-ok", "-okdir"};
  static constexpr std::string_view kPrintTo[] = {"-fprint", "-fprint0", "-fprintf", "-fls"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (one_of(args[i], kExec)) {
      // When the option is the last word, i + 1 equals the size and subspan() gives an empty span,
      // which is allowed.
      Exec run = exec_command(args.subspan(i + 1));
      add(found, nested_on_each(run.command, kOnEveryMatch, place, state));
      // Jumps over the command so its words aren't taken for find's own options. For ". -exec rm
      // {} ;" the option is at 1 and three words are used, so i becomes 4, the ";", and the loop
      // moves on past it.
      i += run.taken;
    } else if (one_of(args[i], kPrintTo) && i + 1 < args.size()) {
      found.push_back(write_to(args[i + 1], "Writes", place, state));
    }
  }
  // Added even after riskier findings, so the list is not empty for a plain search.
  found.push_back(low(kOnlyLooks));
}

// Skips the options of xargs itself, rates the command behind them, then raises the result where
// the rating can't be relied on because the operands come from input.
void xargs(Words args, Found& found, const Place& place, RuleState& state) {
  static constexpr std::string_view kValued[] = {"-I", "-n", "-P", "-L", "-d", "-E", "-s"};
  std::size_t i = 0;
  while (i < args.size() && args[i].starts_with('-')) i += one_of(args[i], kValued) ? 2 : 1;
  // An option that takes a value counts as two words, so a lone "-n" leaves i at 2 with one
  // argument. Without the clamp subspan() would start past the end, which is undefined.
  Words command = args.subspan(std::min(i, args.size()));
  // A bare xargs runs echo on its input.
  Found inner = nested(command.empty() ? "echo" : join(command), place, state);
  Program program = program_of(command);
  bool reads = !program.words.empty() && is_read_only(base(program.words.front()));
  // A low rating was reached without the names xargs will append. writes() calls a tee without
  // operands low, yet "xargs tee" does write to the files it is given. Programs from the read-only
  // list keep their low rating.
  if (!command.empty() && !reads) {
    for (Finding& f : inner) {
      if (f.level == RiskLevel::low) f = check(std::string(kOnList));
    }
  }
  add(found, inner);
}

bool sends_data(Words args) {
  static constexpr std::string_view kSends[] = {
      "-d",         "-F",          "-T",          "--data",        "--form",
      "--data-raw", "--post-data", "--post-file", "--data-binary", "--upload-file"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view w = args[i];
    // The prefix covers longer spellings, such as --data-urlencode or "--data=x".
    if (one_of(w, kSends) || (w.starts_with("--data") && w.size() >= 6)) return true;
    if ((w == "-X" || w == "--request") && i + 1 < args.size()) {
      std::string method(args[i + 1]);
      // Upper-cased so "-X get" counts as GET; any other method is treated as sending. The lambda
      // takes unsigned char because std::toupper is undefined for negative values.
      std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
      if (method != "GET") return true;
    }
  }
  return false;
}

// Searches twice: a word with a scheme wins wherever it stands, and a bare host name is guessed
// only when there is none. The view returned points into the caller's words.
std::optional<std::string_view> address_of(Words args) {
  for (std::string_view w : args) {
    if (w.find("://") != std::string_view::npos) return w;
  }
  static constexpr std::string_view kValued[] = {"-o", "-d",     "-X",     "-H",       "-u",      "-A",
                                                 "-e", "-b",     "-c",     "-T",       "-F",      "-w",
                                                 "-m", "--data", "--user", "--output", "--header"};
  // A bare address is the first word with a dot that is neither an option, an @file nor the value
  // of an option. In "-o page.html example.com" page.html is passed over because -o precedes it,
  // and example.com is returned.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view w = args[i];
    if (w.starts_with('-') || w.starts_with('@') || w.find('.') == std::string_view::npos) continue;
    if (i > 0 && one_of(args[i - 1], kValued)) continue;
    return w;
  }
  return std::nullopt;
}

// The file a download is saved to: "-o file", "--output=file", "-sSLo file".
std::optional<std::string_view> output_of(Words args, std::size_t& i) {
  static constexpr std::string_view kOutput[] = {"-o", "-O", "--output", "--output-document"};
  std::string_view w = args[i];
  for (std::string_view prefix : {"--output=", "--output-document="}) {
    if (w.starts_with(prefix)) return w.substr(prefix.size());
  }
  // In a cluster like -sSLo the last letter is the one that can take the next word as its value,
  // hence the test on the ending. Words with two dashes are excluded by is_cluster().
  bool cluster_end = is_cluster(w) && w.size() > 2 && (w.ends_with('o') || w.ends_with('O'));
  // Advances the caller's index, so the loop in web() doesn't look at the file name again as an
  // option. As the last word the option has no value and yields nothing.
  if ((one_of(w, kOutput) || cluster_end) && i + 1 < args.size()) return args[++i];
  return std::nullopt;
}

// Gives one finding for the transfer and a further one for each output file. Without a
// recognisable address the transfer is still reported, with a general phrase in place of the host.
void web(Words args, Found& found, const Place& place, const RuleState& state) {
  std::optional<std::string_view> address = address_of(args);
  std::string host = address ? std::string(host_of(*address)) : "the internet";
  found.push_back(check(fmt::format("{} {}", sends_data(args) ? "Sends data to" : "Downloads from", host)));
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::optional<std::string_view> out = output_of(args, i);
    // "-" stands for standard output, so no file is written.
    if (out && *out != "-") found.push_back(write_to(*out, "Writes", place, state));
  }
}

Finding remote(std::string_view name, Words args) {
  std::optional<std::string_view> target = first_plain(args);
  // "ssh me@box" reads "Runs commands on box". Without a target ssh and mosh drop to the general
  // finding at the end.
  if ((name == "ssh" || name == "mosh") && target) {
    return check(fmt::format("Runs commands on {}", host_of(*target)));
  }
  if (name == "scp" || name == "sftp") return check("Copies files to or from another machine");
  return check(fmt::format("Talks to an online service ({})", name));
}

// Inline code is looked at first, then a script file, then a bare start of the interpreter.
void interpreter(std::string_view name, Words args, Found& found, const Place& place, RuleState& state) {
  auto flag =
      std::find_if(args.begin(), args.end(), [](std::string_view w) { return w == "-c" || w == "-e" || w == "-lc"; });
  if (flag != args.end()) {
    // Narrower than the list behind is_shell(), which also holds python, ruby and others. Code for
    // those can't be rated as a command line, so just the program is named.
    static constexpr std::string_view kShells[] = {"sh", "zsh", "ksh", "bash", "fish", "dash"};
    if (!one_of(name, kShells)) return found.push_back(check(fmt::format("Runs a {} program", name)));
    // The flag may be the last word; the test keeps the end iterator from being dereferenced and
    // passes empty code instead.
    std::string_view code = flag + 1 != args.end() ? *(flag + 1) : std::string_view{};
    return add(found, nested(code, place, state));
  }
  if (std::optional<std::string_view> script = first_plain(args)) {
    return found.push_back(check(fmt::format("Runs {}, a script Vorn can't read", base(*script))));
  }
  found.push_back(check(fmt::format("Runs {}", name)));
}

bool builds(std::string_view name) {
  static constexpr std::string_view kBuilders[] = {
      "cc",     "tsc",    "mvn",    "php",    "gcc",    "make",   "jest",   "deno",    "java",     "rake",
      "cmake",  "ninja",  "swift",  "xcrun",  "javac",  "rails",  "clang",  "rustc",   "panex",    "codex",
      "swiftc", "pytest", "vitest", "gradle", "docker", "podman", "claude", "gradlew", "xcodegen", "xcodebuild"};
  return one_of(name, kBuilders);
}

// The program families, in the order the name is matched.
void program(std::string_view typed, std::string_view name, Words args, Found& found, const Place& place,
             RuleState& state) {
  static constexpr std::string_view kCopies[] = {"cp", "ln", "install", "rsync", "ditto"};
  static constexpr std::string_view kRemoves[] = {"rm", "srm", "unlink", "rmdir", "trash", "shred"};
  static constexpr std::string_view kPermissions[] = {"chmod", "xattr", "chflags"};
  static constexpr std::string_view kDisks[] = {"dd", "gpt", "asr", "mkfs", "newfs", "fdisk", "diskutil"};
  static constexpr std::string_view kBoot[] = {"reboot", "halt", "nvram", "bless", "csrutil", "shutdown"};
  static constexpr std::string_view kSettings[] = {"dscl",      "spctl",     "pmset",       "scutil",
                                                   "crontab",   "tccutil",   "security",    "defaults",
                                                   "launchctl", "systemctl", "systemsetup", "networksetup"};
  static constexpr std::string_view kStops[] = {"kill", "pkill", "killall"};
  static constexpr std::string_view kWriters[] = {"tee", "truncate", "touch", "mkdir"};
  static constexpr std::string_view kWeb[] = {"curl", "wget", "http", "https", "xh"};
  static constexpr std::string_view kRemote[] = {
      "ssh", "mosh", "scp", "sftp",   "ftp",    "nc",     "ncat",    "netcat",  "telnet",   "rclone",   "az",
      "gh",  "aws",  "fly", "gcloud", "vercel", "heroku", "netlify", "kubectl", "wrangler", "terraform"};

  // The first test that matches returns, so order decides for a name that fits several. The
  // returns hand back the void result of push_back() or a handler, which a void function allows.
  if (name == "cd" || name == "pushd") return found.push_back(change_folder(args, place, state));
  if (name == "popd") return found.push_back(low(kOnlyLooks));
  if (name == "mv") return move(args, found, place, state);
  if (one_of(name, kCopies)) return copy(name, args, found, place, state);
  if (one_of(name, kRemoves)) return remove(name, args, found, place, state);
  if (one_of(name, kPermissions)) return permissions(name, args, found, place, state);
  if (name == "chown" || name == "chgrp") return found.push_back(risky("Changes who owns files"));
  if (one_of(name, kDisks)) return found.push_back(risky("Writes to disks directly"));
  if (one_of(name, kBoot)) return found.push_back(risky("Changes how this Mac starts or runs"));
  if (one_of(name, kSettings)) return found.push_back(settings(name, args));
  if (one_of(name, kStops)) return found.push_back(check("Stops other programs"));
  if (one_of(name, kWriters)) return writes(name, args, found, place, state);
  if (name == "sed" || name == "gsed" || name == "perl") {
    if (edits_in_place(name, args)) return edit_in_place(args, found, place, state);
    // Perl goes on to the is_shell() test, whose list contains it, while sed and gsed always
    // return in this block.
    if (name != "perl") return found.push_back(sed(args));
  }
  if (name == "awk" || name == "gawk") return found.push_back(awk(args));
  if (name == "find") return find(args, found, place, state);
  if (name == "xargs") return xargs(args, found, place, state);
  if (name == "eval") {
    // The words are joined and rated as a new command line. The check that follows is added
    // whatever that rating says.
    add(found, nested(join(args), place, state));
    return found.push_back(check("Runs text as a command (eval)"));
  }
  if (one_of(name, kWeb)) return web(args, found, place, state);
  if (one_of(name, kRemote)) return found.push_back(remote(name, args));
  if (name == "git") return add(found, git(args, place, state));
  // Ahead of is_shell(), whose list also holds node: a name that is_node() accepts must get its
  // own rules, not the interpreter's.
  if (is_node(name)) return found.push_back(node(name, args));
  if (is_package_manager(name)) return found.push_back(packages(name, args));
  if (is_shell(name) || name == "osascript") return interpreter(name, args, found, place, state);
  if (name == "." || name == "source") return found.push_back(check("Runs a script in this shell"));
  if (name == "open") return found.push_back(check("Opens a file or app"));
  if (builds(name)) return found.push_back(check(fmt::format("Runs {}, which runs the project's own code", name)));
  // `typed` still has the path that base() removed from `name`. "./run.sh" gets this wording and
  // plain "foo" the one below. Known names never get here, so "/usr/bin/git" is rated as git.
  if (typed.find('/') != std::string_view::npos) {
    return found.push_back(check(fmt::format("Runs {}, a script Vorn can't read", name)));
  }
  found.push_back(check(fmt::format("Runs {}, which Vorn doesn't know", name)));
}

}  // namespace

// The entry point for a stage; its findings come in the order redirections, sudo, then the
// program.
std::vector<Finding> simple(std::span<const Tok> stage, const Place& place, RuleState& state) {
  Found found;
  redirection_writes(stage, found, place, state);
  // Must stay alive to the end of the function: run.words and args are spans into this vector.
  std::vector<std::string_view> words = stage_words(stage);
  Program run = program_of(words);
  if (run.sudo) found.push_back(risky("Runs as an administrator (sudo)"));
  // A stage may hold nothing but a redirection or an assignment, as in "> out.txt". What the
  // redirection does has already been recorded.
  if (run.words.empty()) return found;

  std::string_view name = base(run.words.front());
  Words args = run.words.subspan(1);
  // The read-only list is asked first, so a name on it never reaches the families in program().
  if (is_read_only(name)) {
    add(found, reader(name, args, place, state));
  } else {
    program(run.words.front(), name, args, found, place, state);
  }
  return found;
}

}  // namespace risk::rules
