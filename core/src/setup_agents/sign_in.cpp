// The kinds' table, installing and signing in, and reading what the jobs' terminals show.
#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>

#include "settings/settings.h"
#include "setup_agents/setup_agents.h"
#include "text/ansi.h"

namespace setup_agents {
namespace {

namespace fs = std::filesystem;

// The makers' published install scripts.
std::string_view installer(Kind kind) {
  switch (kind) {
    case Kind::claude:
      return "https://claude.ai/install.sh";
    case Kind::codex:
      return "https://chatgpt.com/codex/install.sh";
    case Kind::vibe:
      return "https://mistral.ai/vibe/install.sh";
    case Kind::open_code:
      return "https://opencode.ai/install";
    case Kind::grok:
      return "https://x.ai/cli/install.sh";
  }
  return "";
}

// Both sets hold -f, which makes curl fail on an HTTP error instead of handing the error page on
// as a script, and -L, which follows redirects.
std::string_view fetch_options(Kind kind) { return kind == Kind::vibe ? "-LsSf" : "-fsSL"; }

// What runs the fetched script.
std::string runner(Kind kind, bool from_github) {
  // The result goes right before the script's file name in `install_line`. The assignments in
  // front of "sh" hold for that one command only.
  if (kind != Kind::codex) return "bash";
  return from_github ? "CODEX_USE_PRIMARY_RELEASE_SERVER=false CODEX_NON_INTERACTIVE=1 sh"
                     : "CODEX_NON_INTERACTIVE=1 sh";
}

std::string_view trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n\v\f");
  // Blank text must leave here, since the length below is worked out from two positions that would
  // not exist.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// Never gives an empty list: "a\n" becomes "a" and "", and empty text becomes one empty line. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (true) {
    auto feed = text.find('\n');
    out.push_back(text.substr(0, feed));
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return out;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto start = text.find_first_not_of(" \t\r\n\v\f", at);
    if (start == std::string_view::npos) break;
    auto end = text.find_first_of(" \t\r\n\v\f", start);
    out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return out;
}

template <class N>
std::optional<N> number(std::string_view text, bool plus_allowed) {
  // `std::from_chars` takes no leading "+", so it is dropped by hand.
  if (plus_allowed && text.starts_with('+')) text.remove_prefix(1);
  N value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text must be a number to its very end and fit the type: "12" passes, while "12x", an empty
  // text and an overflow give none.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The inner block closes the stream, and so flushes it, before the mode is set. The mode needs its
// own call because a new file gets no execute bits and an existing one keeps its old mode.
bool write_script(const fs::path& path, const std::string& text) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!(out << text)) return false;
  }
  return ::chmod(path.c_str(), 0755) == 0;
}

}  // namespace

std::string_view name(Kind kind) { return agent_kind::name(agent(kind)); }

std::string install_command(Kind kind) {
  std::string line = "curl " + std::string(fetch_options(kind)) + " " + std::string(installer(kind));
  return line + (kind == Kind::codex ? " | CODEX_NON_INTERACTIVE=1 sh" : " | bash");
}

std::string install_line(Kind kind, bool from_github) {
  // Each "&&" stops the chain at the first failure, so a failed download or any answer but "y"
  // never reaches the runner. `s` keeps the chain's status across the `rm`, and "(exit $s)" hands
  // it on as `$?`, which the done marker prints. The script is run from a file, not a pipe, which
  // leaves standard input free for `read` and the installer's own questions.
  return "f=$(mktemp) && curl " + std::string(fetch_options(kind)) + " --proto '=https' -o \"$f\" " +
         setup_agents::quoted(installer(kind)) +
         " && cat \"$f\" && printf '\\n%s' 'Run this installer? Type y, then Enter: ' && read -r ok && "
         "[ \"$ok\" = y ] && " +
         runner(kind, from_github) + " \"$f\"; s=$?; rm -f \"$f\"; (exit $s)";
}

// The closing colon keeps attempts apart: the marker of attempt 1 isn't found inside that of
// attempt 12.
std::string done_marker(std::uint32_t attempt) { return "vorn-setup-done-" + std::to_string(attempt) + ":"; }

std::string with_done_marker(std::string_view command, std::uint32_t attempt) {
  // Joined with ";" and not "&&", so the marker is printed after a failure as well.
  return std::string(command) + "; echo \"" + done_marker(attempt) + "$?\"";
}

std::optional<std::int32_t> exit_status(std::string_view screen, std::uint32_t attempt) {
  auto marker = done_marker(attempt);
  auto lines = lines_of(screen);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    auto at = line->find(marker);
    if (at == std::string_view::npos) continue;
    // The typed command line may be on the screen too, holding the marker followed by `$?"`. That
    // isn't a number, so the search goes on upwards; a line ending in "vorn-setup-done-3:1" gives
    // 1 for attempt 3.
    if (auto status = number<std::int32_t>(trimmed(line->substr(at + marker.size())), true)) return status;
  }
  return std::nullopt;
}

std::string quoted(std::string_view text) {
  std::string out = "'";
  // A single quote can't stand inside '...', so the word is closed, an escaped quote added and the
  // word opened again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

fs::path sign_in_folder(const env::Env& env) {
  auto folder = settings::panex_config_path(env).parent_path() / "sign-in";
  // A failure isn't reported here; `sign_in_command` checks that the folder is there before using
  // it.
  std::error_code ignored;  // made 0777 before the umask, as create_directories does
  fs::create_directories(folder, ignored);
  return folder;
}

fs::path link_file(Kind kind, const env::Env& env) {
  return settings::panex_config_path(env).parent_path() / "sign-in" / (std::string(program_name(kind)) + ".link");
}

// For Claude Code this also writes a small script and names it in BROWSER, so that the sign-in
// link lands in `link_file`. When the folder or the script can't be made, the plain command is
// returned and no link file is set up. The other kinds get only their own sign-in arguments.
std::string sign_in_command(Kind kind, const fs::path& program, const env::Env& env) {
  auto q = setup_agents::quoted(program.string());
  switch (kind) {
    case Kind::claude: {
      auto plain = q + " auth login";
      auto folder = sign_in_folder(env);
      std::error_code failed;
      if (!fs::is_directory(folder, failed)) return plain;
      auto script = folder / "open-link";
      std::string text =
          "#!/bin/sh\n# Written by Vorn: keeps the sign-in link for Vorn's button.\nprintf '%s\\n' \"$1\" > "
          "\"$VORN_LINK_FILE\"\n";
      // Decided when the script is written, from `env`, not when it runs; each call writes the
      // script anew.
      if (!env.get("VORN_SIGN_IN_NO_BROWSER")) text += "exec /usr/bin/open \"$1\"\n";
      if (!write_script(script, text)) return plain;
      return "BROWSER=" + setup_agents::quoted(script.string()) +
             " VORN_LINK_FILE=" + setup_agents::quoted(link_file(kind, env).string()) + " " + plain;
    }
    case Kind::codex:
      return q + " login";
    case Kind::vibe:
      return q + " --setup";
    case Kind::open_code:
      return q + " auth login";
    case Kind::grok:
      return q + " login";
  }
  return q;
}

std::optional<bool> claude_status(std::string_view output) {
  auto brace = output.find('{');
  if (brace == std::string_view::npos) return std::nullopt;
  // With exceptions off, bad JSON comes back as a discarded value. Text before the first brace is
  // skipped, but text after the object makes the parse fail and the answer none.
  auto value = nlohmann::json::parse(output.substr(brace), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto found = value.find("loggedIn");
  if (found == value.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

std::optional<std::uint32_t> opencode_count(std::uint8_t major, std::string_view output) {
  // Colour codes would otherwise sit in front of the words and spoil the matches below.
  auto text = text::strip_ansi(output);
  // Major 2 is counted by lines that aren't blank, so a heading would count as well.
  if (major == 2) {
    if (text.find("No authenticated") != std::string::npos) return 0u;
    std::uint32_t count = 0;
    for (auto line : lines_of(text))
      if (!trimmed(line).empty()) ++count;
    return count;
  }
  std::optional<std::uint32_t> count;
  for (auto line : lines_of(text)) {
    std::string_view rest = line;
    while (true) {
      if (rest.starts_with(' '))
        rest.remove_prefix(1);
      else if (rest.starts_with("\u2514"))
        rest.remove_prefix(std::string_view("\u2514").size());
      else
        break;
    }
    auto words = words_of(rest);
    if (words.size() < 2 || !(words[1].starts_with("credential") || words[1] == "environment")) continue;
    auto n = number<std::uint32_t>(words[0], true);
    // One unreadable number makes the whole count unknown rather than too low.
    if (!n) return std::nullopt;
    count = count.value_or(0) + *n;
  }
  return count;
}

std::optional<std::uint32_t> opencode_providers(const fs::path& program) {
  // The major version picks both the command to run and the way its output is counted, so the two
  // must change together.
  auto major = opencode_major(program);
  auto ran = major == 2 ? run_briefly(program, {"--standalone", "auth", "list"})
                        : run_briefly(program, {"--pure", "providers", "list"});
  if (!ran || !ran->first) return std::nullopt;
  return opencode_count(major, ran->second);
}

std::optional<bool> program_says_signed_in(Kind kind, const fs::path& program) {
  switch (kind) {
    case Kind::claude: {
      auto ran = run_briefly(program, {"auth", "status"});
      // The exit status is left aside: the JSON gives the answer even when the command reports
      // failure.
      return ran ? claude_status(ran->second) : std::nullopt;
    }
    case Kind::codex: {
      auto ran = run_briefly(program, {"login", "status"});
      if (!ran) return std::nullopt;
      // Codex is judged by its exit status alone, whatever it prints.
      return ran->first;
    }
    case Kind::open_code:
      if (opencode_providers(program)) return true;
      return std::nullopt;
    case Kind::grok: {
      auto ran = run_briefly(program, {"models"});
      if (!ran) return std::nullopt;
      return ran->second.find("You are not authenticated") == std::string::npos;
    }
    case Kind::vibe:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> link_on_screen(std::string_view screen) {
  for (auto word : words_of(screen)) {
    // The word must begin with the scheme, so a link with a bracket or quote in front of it is
    // passed over.
    if (!word.starts_with("https://") || word.find("oauth/authorize") == std::string_view::npos) continue;
    while (!word.empty() && (word.back() == ',' || word.back() == '.' || word.back() == ')')) word.remove_suffix(1);
    return std::string(word);
  }
  return std::nullopt;
}

// Each line is one letter and a value; "f" opens a new file and the "a", "t" and "s" lines after
// it describe that file. With f3, aw, tREG, s500, then f4, ar, tREG, s900, the result is 500, as
// the second file is only read.
std::optional<std::uint64_t> largest_written(std::string_view lsof_fields) {
  struct File {
    std::string mode, type;
    std::optional<std::uint64_t> size;
  };
  std::optional<std::uint64_t> largest;
  std::optional<File> file;
  auto count = [&] {
    if (!file || file->type != "REG" || !file->size) return;
    // "w" is open for writing and "u" for both reading and writing.
    if (file->mode.find('w') == std::string::npos && file->mode.find('u') == std::string::npos) return;
    largest = std::max(largest.value_or(0), *file->size);
  };
  for (auto line : lines_of(lsof_fields)) {
    if (line.empty()) continue;
    auto value = line.substr(1);
    switch (line[0]) {
      case 'f':
        count();
        file = File{};
        break;
      case 'a':
        // Lines before the first "f" belong to no file and are dropped.
        if (file) file->mode = value;
        break;
      case 't':
        if (file) file->type = value;
        break;
      case 's':
        if (file) file->size = number<std::uint64_t>(value, true);
        break;
      default:
        break;
    }
  }
  // A file is counted when the next "f" line arrives, so the last one has to be counted here.
  count();
  return largest;
}

}  // namespace setup_agents
