// What the sign-in reads on the agents' screens and takes from the person.
#include <algorithm>
#include <charconv>

#include "cloud/sign_in/sign_in.h"
#include "setup_agents/setup_agents.h"
#include "text/text.h"

namespace cloud::sign_in {

namespace {

// Shared by login_line, which has the shell print it, and ended, which looks for it, so both must
// keep using this one constant.
constexpr std::string_view kEndMarker = "vorn-sign-in-end:";
constexpr size_t kMostInput = 512;

// True for the ranges 0x00 to 0x1F and 0x7F to 0x9F, so DEL and the second control block count
// too.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The text split at every character `cut` says yes to, empty pieces left out.
template <class Cut>
std::vector<std::string_view> words(std::string_view text, Cut cut) {
  // The views point into `text`, which must outlive them. The loop runs one step past the last
  // character so that the final piece is pushed as well: "/a::/b" cut at ':' gives "/a" and "/b".
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !cut(text[i])) continue;
    if (i > start) out.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

// `chars` is a set, not a suffix: characters go one at a time while the last one is in it, in
// whatever order they stand.
std::string_view drop_trailing(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

}  // namespace

// The limit counts bytes after trimming, while the checks go by decoded character, so white space
// and control characters outside ASCII are refused too.
std::optional<std::string> clean_input(std::string_view input) {
  std::string_view t = text::trim(input);
  if (t.empty() || t.size() > kMostInput) return std::nullopt;
  for (std::string_view rest = t; !rest.empty();) {
    auto c = text::first(rest);
    if (text::is_space(c->value) || is_control(c->value)) return std::nullopt;
    rest.remove_prefix(c->size);
  }
  return std::string(t);
}

// Gives none when PATH is unset. Empty entries in PATH are skipped by words() and don't stand for
// the current folder.
std::optional<std::filesystem::path> which(std::string_view name, const env::Env& env) {
  auto path = env.get("PATH");
  if (!path) return std::nullopt;
  for (std::string_view folder : words(*path, [](char c) { return c == ':'; })) {
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    std::error_code ec;
    // With the error code passed in, a folder that is missing or can't be read counts as no match
    // instead of throwing.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

// One pass that drops each escape sequence whole, so "\x1b[31mred" comes out as "red". Nothing is
// put in a sequence's place, and one that never ends swallows the rest of the text.
std::string plain(std::string_view screen) {
  std::string out;
  out.reserve(screen.size());
  for (size_t i = 0; i < screen.size(); ++i) {
    char c = screen[i];
    if (c == '\r') continue;
    if (c != '\x1b') {
      out += c;
      continue;
    }
    if (++i >= screen.size()) break;
    // An operating system command, such as a window title, runs up to a BEL or to an escape and
    // the character after it.
    if (screen[i] == ']') {
      while (++i < screen.size() && screen[i] != '\x07') {
        if (screen[i] == '\x1b') {
          ++i;  // the character after that escape goes too
          break;
        }
      }
    } else if (screen[i] == '[') {
      while (++i < screen.size()) {
        auto code = static_cast<unsigned char>(screen[i]);
        // Parameters such as "31" lie below 0x40; the first byte from 0x40 to 0x7E, such as 'm',
        // ends the sequence and is dropped with it.
        if (code >= 0x40 && code <= 0x7E) break;
      }
    }
  }
  return out;
}

std::optional<std::string> find_link(std::string_view text) {
  auto at = text.find("https://");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at);
  size_t end = 0;
  while (end < rest.size() && !is_ascii_space(rest[end]) && rest[end] != '"' && rest[end] != '\'') {
    auto c = text::first(rest.substr(end));
    if (text::is_space(c->value)) break;
    end += c->size;
  }
  // Punctuation of the sentence around the link goes: a link followed by ")." loses both
  // characters.
  return std::string(drop_trailing(rest.substr(0, end), ",.)"));
}

std::optional<std::string> find_claude_link(std::string_view text) {
  for (std::string_view word : words(text, is_ascii_space)) {
    // Other links on the screen are passed over; only a word that also holds the authorize path
    // counts.
    if (word.size() > 7 && word.starts_with("https://") && word.find("oauth/authorize") != std::string_view::npos) {
      return std::string(drop_trailing(word, ".,)"));
    }
  }
  return std::nullopt;
}

// A code is two or more groups joined by dashes, each of at least four digits or capital letters.
// "code:ABCD-12345." is cut at the colon, loses its full stop and gives "ABCD-12345"; "sign-in"
// fails on its small letters and "2024-01-02" on its short groups.
std::optional<std::string> find_device_code(std::string_view text) {
  auto cut = [](char c) { return is_ascii_space(c) || c == '"' || c == ':'; };
  for (std::string_view word : words(text, cut)) {
    while (!word.empty() && !ascii_alnum(word.front())) word.remove_prefix(1);
    while (!word.empty() && !ascii_alnum(word.back())) word.remove_suffix(1);
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= word.size(); ++i) {
      if (i < word.size() && word[i] != '-') continue;
      parts.push_back(word.substr(start, i - start));
      start = i + 1;
    }
    // A word without a dash, or one stripped to nothing, yields a single part and can't be a code.
    if (parts.size() < 2) continue;
    bool fits = std::ranges::all_of(parts, [](std::string_view part) {
      return part.size() >= 4 &&
             std::ranges::all_of(part, [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
    });
    if (fits) return std::string(word);
  }
  return std::nullopt;
}

std::optional<int32_t> ended(std::string_view text) {
  auto lines = text::lines(text);
  // Read from the bottom up, so the latest marker wins. The typed command shows the marker too,
  // followed by $? and not a number; such a line fails to parse and the search goes on.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    auto at = line->find(kEndMarker);
    if (at == std::string_view::npos) continue;
    std::string_view rest = text::trim(line->substr(at + kEndMarker.size()));
    // from_chars takes a minus but no plus, so one leading plus is dropped here. "+-1" keeps its
    // plus and so stays unreadable.
    if (rest.starts_with('+') && rest.size() > 1 && rest[1] != '-') rest.remove_prefix(1);
    int32_t status = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
    // The number must fill the rest of the line: "0" is accepted, "0abc" and an empty rest are
    // not.
    if (ec == std::errc() && end == rest.data() + rest.size()) return status;
  }
  return std::nullopt;
}

std::string login_line(Kind kind, const std::filesystem::path& program) {
  std::vector<std::string_view> args = kind == Kind::claude
                                           ? std::vector<std::string_view>{"auth", "login", "--claudeai"}
                                           : std::vector<std::string_view>{"login", "--device-auth"};
  // The program opens no browser on the cloud machine.
  std::string line = kind == Kind::claude ? "BROWSER=/usr/bin/true " : "";
  line += setup_agents::quoted(program.string());
  for (auto arg : args) line += " " + setup_agents::quoted(arg);
  // The semicolon lets the marker print whether the login succeeded or failed, and the double
  // quotes let the shell put the login's exit status in place of $?.
  return line + "; echo \"" + std::string(kEndMarker) + "$?\"";
}

}  // namespace cloud::sign_in
