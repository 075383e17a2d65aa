/*
 * Turns gathered facts into the plain text of the diagnostics report and scrubs log lines on the
 * way. problems() splits the log into lines, picks those with a marker word and sends them, from
 * the last one back, through scrub(). That function holds one Scrubber per thread, which applies
 * the fixed rule table first and then patterns built from the caller's names, so the caller
 * gathers those with names() beforehand. report() writes its facts as they stand: versions and
 * problems must be cleaned before they are put there.
 */
#include "vornkit/diagnostics/diagnostics.h"
#include "base/files/files.h"

#include "vornshared/words/unicode_text.h"

#include <fmt/format.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <utility>
#include <array>
#include <ctime>
#include <memory>
#include <set>

namespace VornKit::Diagnostics {
namespace {

using Pattern = std::unique_ptr<icu::RegexPattern>;

// Longer lines are cut at a word before scrubbing, so no rule runs long on
// one line (a rule that fails at every place of a run may rescan the run
// from each) and no secret is cut in two; the report keeps 160 characters.
constexpr std::size_t scrubbedAtMost = 512;

// The word is a replacement template, not plain text: $1 in it brings back the rule's first group,
// and a literal $ or backslash would need a backslash before it.
struct Rule {
  Pattern pattern;
  icu::UnicodeString word;
};

// Gives null when the source doesn't compile, so a pattern built from outside text has to be
// tested before use.
Pattern compiled(const icu::UnicodeString& source, uint32_t flags = 0) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  Pattern out(icu::RegexPattern::compile(source, flags, where, status));
  return U_SUCCESS(status) ? std::move(out) : nullptr;
}

// Beside the quoted text, addresses, keys, paths, file names and
// identifiers, IP addresses (with a port or not) and host:port pairs go too:
// the report is pasted in public.
const std::vector<Rule>& rules() {
  // The rules run in this order, each on what the one before left. The URL rule has to precede the
  // path rule, which would otherwise take the same run for its slashes, and the key rule precedes
  // the length rules so that a known prefix gives [key] and not [id]. Example: "token=abc123 read
  // from /tmp/x" becomes "token=[key] read from [path]".
  static const std::vector<Rule> table = [] {
    // A rule that may fail after a long run starts only where the run does,
    // so each run is read once: a URL's scheme, an e-mail's name, a path's word.
    const std::array<std::pair<const char*, const char*>, 16> sources{{
        {R"("[^"\r\n]*"|(?<![\p{L}\p{N}])'[^'\r\n]*'(?![\p{L}\p{N}])|`[^`\r\n]*`|“[^”\r\n]*”|‘[^’\r\n]*’|«[^»\r\n]*»)",
         "[words]"},
        {R"((?<![A-Za-z0-9+.\-])[A-Za-z][A-Za-z0-9+.\-]*+://\S+)", "[url]"},
        {R"((?<![A-Za-z0-9._%+\-])[A-Za-z0-9._%+\-]++@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})", "[email]"},
        {R"(\b(?:sk[_-]|pk_|rk_|ghp_|gho_|ghu_|ghs_|github_pat_|xox[abposr]-|AKIA|AIza|eyJ)[A-Za-z0-9_\-.]{6,})",
         "[key]"},
        // A secret named as such: the header's credentials, a variable's value.
        {R"((?i)\b((?:proxy-)?authorization)\s*:\s*(?:(?:bearer|basic|token)\s+)?\S+)", "$1: [key]"},
        {R"((?i)\b([A-Za-z0-9_]*(?:token|secret|password|passwd|api_?key|credentials?)[A-Za-z0-9_]*)=[^\s&;,]+)",
         "$1=[key]"},
        {R"(\[[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*\](?::\d{1,5})?)", "[address]"},
        {R"((?<![\w:.])(?:(?:[0-9A-Fa-f]{1,4}:){7}[0-9A-Fa-f]{1,4}|(?:[0-9A-Fa-f]{1,4}:)*[0-9A-Fa-f]{0,4}::(?:[0-9A-Fa-f]{1,4}:)*[0-9A-Fa-f]{0,4}|\b(?:\d{1,3}\.){3}\d{1,3})(?::\d{1,5})?(?![\w:])|\b(?=[A-Za-z0-9.\-]*[A-Za-z])[A-Za-z0-9](?:[A-Za-z0-9.\-]*[A-Za-z0-9])?:\d{1,5}\b)",
         "[address]"},
        {R"((?<!\S)[^\s/]*+/\S*)", "[path]"},
        {R"(\b[\w\-]+\.(?:json|jsonl|toml|log|sock|txt|md|rs|swift|js|mjs|ts|py|sh|yml|yaml|plist|env|lock)\b)",
         "[file]"},
        {R"((?i)\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)", "[id]"},
        // A key of letters alone is as long as few words are.
        {R"(\b[A-Za-z0-9_\-+=]{32,})", "[id]"},
        {R"(\b(?=[A-Za-z0-9_\-+=]*\d)[A-Za-z0-9_\-+=]{20,})", "[id]"},
        {R"((?i)\b[0-9a-f]{12,}\b)", "[id]"},
        {R"(\bcloud:\S+)", "[id]"},
        // A code read out to confirm a pairing or a sign-in.
        {R"((?i)\b(code)\s+\d{4,8}\b)", "$1 [code]"},
    }};
    std::vector<Rule> out;
    for (const auto& [source, word] : sources)
      out.push_back({compiled(icu::UnicodeString::fromUTF8(source)), icu::UnicodeString::fromUTF8(word)});
    return out;
  }();
  return table;
}

// Words too common to hide when they are one piece of a name. They are looked up lower-cased, so
// the entries must be in lower case. A name made of nothing but such words, "Claude Code" say,
// isn't hidden at all.
const std::set<std::string, std::less<>>& stopWords() {
  static const std::set<std::string, std::less<>> words{
      "a",     "an",    "the",   "to",    "of",     "in",   "on",    "at",    "is",     "it",       "and",     "or",
      "for",   "with",  "not",   "no",    "be",     "vorn", "panex", "agent", "agents", "watcher",  "host",    "talk",
      "allow", "cloud", "marks", "error", "claude", "code", "codex", "vibe",  "grok",   "opencode", "mistral", "mac"};
  return words;
}

// Looked for as parts of the lower-cased line, so they must be lower case themselves, and "fail"
// also finds "failed" and "failure". The array's size is written out and has to change with the
// list.
constexpr std::array<std::string_view, 14> problemMarkers{"error",   "fail",   "can't",  "cannot",          "couldn't",
                                                          "refused", "denied", "panic",  "timed out",       "timeout",
                                                          "unable",  "didn't", "wasn't", "stopped watching"};

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Case is mapped by Unicode and not byte by byte, so accented letters are lowered too. Bytes that
// aren't UTF-8 become U+FFFD.
std::string lowered(std::string_view text) {
  return utf8(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).toLower());
}

std::size_t characterCount(std::string_view text) { return VornShared::graphemes(text).size(); }

// Line breaks aren't in the space-separator class, which is why trimmed() has a switch of its own
// for them.
bool isSpaceOrTab(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

std::string trimmed(std::string_view text, bool lineBreaksToo) {
  auto gone = [&](UChar32 c) { return isSpaceOrTab(c) || (lineBreaksToo && u_isUWhiteSpace(c)); };
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Both ends move by code points, so a character stored as two UTF-16 units isn't split. In text
  // of blanks alone, start runs up to end and the result is empty.
  int32_t start = 0, end = u.length();
  while (start < end && gone(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start && gone(u.char32At(u.moveIndex32(end, -1)))) end = u.moveIndex32(end, -1);
  return utf8(u.tempSubStringBetween(start, end));
}

// The regular-expression characters of `word` escaped.
icu::UnicodeString escaped(const std::string& word) {
  std::string out;
  // Going byte by byte is enough: the bytes of a multi-byte UTF-8 character are all above 0x7F and
  // can't equal one of these ASCII characters. "a.b" becomes "a\.b", whose dot matches a dot and
  // nothing else.
  for (char c : word) {
    if (std::string_view(R"(\^$.|?*+()[]{}-/#&~ )").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return icu::UnicodeString::fromUTF8(out);
}

// A hyphen or an underscore holds a piece together: "my-site" stays one piece, while "my site"
// gives two.
bool isNameCharacter(UChar32 c) { return u_isalpha(c) || u_isdigit(c) || c == '-' || c == '_'; }

// The words hidden as "[name]", longest first.
std::vector<std::string> nameWords(const std::vector<std::string>& names) {
  // A set, since the same project or folder name may come from many entries. For "the my-site" it
  // takes the whole name and "my-site", but not "the".
  std::set<std::string> words;
  for (const auto& raw : names) {
    auto name = trimmed(raw, true);
    // A single character is no use as a hidden word: it would blank out ordinary letters and
    // digits standing alone in a log line.
    if (characterCount(name) < 2) continue;
    std::vector<std::string> pieces;
    std::string piece;
    // Ends the piece being built: it is kept if it has two characters or more and isn't a stop
    // word, and the buffer is cleared either way for the next one.
    auto keep = [&] {
      if (characterCount(piece) >= 2 && !stopWords().contains(lowered(piece))) pieces.push_back(piece);
      piece.clear();
    };
    for (int32_t i = 0, n = static_cast<int32_t>(name.size()); i < n;) {
      int32_t from = i;
      UChar32 c = 0;
      // Moves i past one whole code point and sets c negative on malformed bytes, which then end
      // the piece as a space would.
      U8_NEXT(name.data(), i, n, c);
      if (c >= 0 && isNameCharacter(c))
        piece.append(name, static_cast<std::size_t>(from), static_cast<std::size_t>(i - from));
      else
        keep();
    }
    // The last piece has no separator after it, so it is closed here.
    keep();
    if (pieces.empty()) continue;
    words.insert(name);
    words.insert(pieces.begin(), pieces.end());
  }
  std::vector<std::pair<std::size_t, std::string>> counted;
  for (const auto& word : words) counted.emplace_back(characterCount(word), word);
  // A whole name must be replaced before its pieces. With "Heron" ahead of "Heron Site", the line
  // would read "[name] Site" and the longer pattern would find nothing. Words of equal length stay
  // in the set's order, so the result doesn't depend on the order of the names.
  std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (auto& [count, word] : counted) out.push_back(std::move(word));
  return out;
}

// Holds one compiled pattern per hidden word, in the order nameWords() gave them. Building it is
// the costly part; scrub() changes nothing in it and can be called for line after line.
class Scrubber {
 public:
  explicit Scrubber(const std::vector<std::string>& names) {
    // Only the name ignores case: closing the look-arounds' letter classes
    // over case costs milliseconds per name and changes nothing.
    for (const auto& word : nameWords(names)) {
      // The look-arounds let a word match just where no letter, digit or underscore touches it:
      // "heron" is hidden in "Heron-2" but not in "herons".
      auto pattern = compiled(u"(?<![\\p{L}\\p{N}_])(?i:" + escaped(word) + u")(?![\\p{L}\\p{N}_])");
      if (pattern) names_.push_back(std::move(pattern));
    }
  }

  std::string scrub(std::string_view line) const {
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())));
    // The limit counts code points, while ICU indexes UTF-16 units, so the place to cut is found
    // with moveIndex32 and not taken as 512 itself.
    bool cut = text.countChar32() > static_cast<int32_t>(scrubbedAtMost);
    if (cut) {
      int32_t end = text.moveIndex32(0, static_cast<int32_t>(scrubbedAtMost));
      int32_t space = end;
      while (space > 0 && !u_isUWhiteSpace(text.char32At(space - 1))) --space;
      // The cut goes back to just after the last white space, so a word that may be a secret is
      // dropped whole. With the last space at index 505 the text keeps 506 units; a line with no
      // space in that stretch is cut at the limit itself.
      text.truncate(space > 0 ? space : end);
    }
    // The general rules go before the names, so a path or an address that holds a name leaves as
    // one bracketed word and not in fragments around [name].
    for (const auto& rule : rules()) replace(text, *rule.pattern, rule.word);
    static const icu::UnicodeString name = u"[name]";
    for (const auto& pattern : names_) replace(text, *pattern, name);
    // Trimmed before the ellipsis is added, or the space left at the cut would stand in front of
    // it.
    auto out = trimmed(utf8(text), false);
    if (cut) out += "\u2026";
    auto characters = VornShared::graphemes(out);
    // Counted after the replacements, in graphemes, so no visible character is split. A result of
    // 200 keeps its first 159 and gets an ellipsis, 160 in all; the ellipsis of an earlier cut
    // falls away with the tail, so there is one at the end and not two.
    if (characters.size() <= 160) return out;
    std::string kept;
    for (std::size_t i = 0; i < 159; ++i) kept += characters[i];
    return kept + "\u2026";
  }

 private:
  static void replace(icu::UnicodeString& text, const icu::RegexPattern& pattern, const icu::UnicodeString& word) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status)) return;
    // The matcher refers to text while it works, so the result is built apart and assigned when
    // the matching is done.
    auto replaced = matcher->replaceAll(word, status);
    if (U_SUCCESS(status)) text = replaced;
  }

  std::vector<Pattern> names_;
};

// The views point into the log passed in, which must outlive them. Empty lines are left out, and
// that also handles "\r\n": in "a\r\nb" the line feed closes an empty stretch, and the result is
// "a" and "b".
std::vector<std::string_view> logLines(std::string_view log) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Runs one step past the last byte, so the end of the log closes a last line that has no line
  // break.
  for (std::size_t i = 0; i <= log.size(); ++i) {
    if (i < log.size() && log[i] != '\n' && log[i] != '\r') continue;
    if (i > start) out.push_back(log.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

// With an empty field, gives the first line that isn't empty; otherwise what follows the colon on
// the first line starting with the field, so "model name : X 3" gives "X 3". An unreadable file or
// an absent field gives an empty string, which the callers turn into their own words.
std::string machineValue(const char* file, std::string_view field) {
  auto text = files::read(file, 1 << 20, files::Links::follow);
  if (!text) return {};
  for (std::string_view line : logLines(*text)) {
    if (field.empty()) return trimmed(line, false);
    if (!line.starts_with(field)) continue;
    auto colon = line.find(':');
    if (colon != std::string::npos) return trimmed(std::string_view(line).substr(colon + 1), false);
  }
  return {};
}

std::string versionOrUnknown(const std::string& version) {
  auto cleaned = cleanedVersion(version);
  return cleaned ? *cleaned : "unknown version";
}

std::string withoutUnderscores(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

}  // namespace

// Words are parted by spaces alone; a tab stays in the word and makes it fail. "1.4.2 (build 7)"
// gives "1.4.2", "beta" gives none for want of a digit, and "1.2+5" gives none because of the plus
// sign.
std::optional<std::string> cleanedVersion(std::string_view text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  auto piece = text.substr(
      first, text.find(' ', first) == std::string_view::npos ? std::string_view::npos : text.find(' ', first) - first);
  // Counts code points, not bytes, so a non-ASCII letter takes one of the 24 places.
  std::size_t count = 0;
  bool digit = false;
  for (int32_t i = 0, n = static_cast<int32_t>(piece.size()); i < n; ++count) {
    UChar32 c = 0;
    U8_NEXT(piece.data(), i, n, c);
    if (c < 0 || !(u_isalpha(c) || u_isdigit(c) || c == '.' || c == '-')) return std::nullopt;
    digit = digit || u_isdigit(c);
  }
  if (count < 1 || count > 24 || !digit) return std::nullopt;
  return std::string(piece);
}

std::string scrub(std::string_view text, const std::vector<std::string>& names) {
  // A log's lines come one after another with the same names: their
  // patterns are compiled once for the run.
  thread_local std::optional<std::pair<std::vector<std::string>, Scrubber>> last;
  // The whole list is compared by value, so any change in it, even of order, builds a new
  // Scrubber. Being per thread, it needs no lock.
  if (!last || last->first != names) last.emplace(names, Scrubber(names));
  return last->second.scrub(text);
}

// Gives at most limit problems, the latest in the log, in the log's order, with neighbouring
// repeats folded into one line and counted. A limit of zero or less gives none.
std::vector<std::string> problems(std::string_view inLog, const std::vector<std::string>& names, int limit) {
  std::vector<std::string_view> marked;
  for (auto line : logLines(inLog)) {
    auto lower = lowered(line);
    // The markers are sought in the raw line, because scrubbing may take away the quoted text in
    // which the marker stands.
    if (std::any_of(problemMarkers.begin(), problemMarkers.end(),
                    [&](std::string_view marker) { return lower.find(marker) != std::string::npos; }))
      marked.push_back(line);
  }
  // From the last line back, so only the lines kept are scrubbed, and a line
  // repeated as it stands isn't scrubbed again.
  const std::size_t keep = static_cast<std::size_t>(std::max(limit, 0));
  std::vector<std::pair<std::string, int>> found;
  std::string_view previous;
  for (auto line = marked.rbegin(); line != marked.rend(); ++line) {
    if (!found.empty() && *line == previous) {
      ++found.back().second;
      continue;
    }
    previous = *line;
    auto text = scrub(*line, names);
    // Lines that differed in a port or an identifier alone may be equal once scrubbed, so they are
    // compared a second time here. Just neighbours are folded: A, B, A stays three problems.
    if (!found.empty() && found.back().first == text) {
      ++found.back().second;
      continue;
    }
    // Tested after both comparisons, so older repeats of the last problem kept still count. With a
    // limit of 2 and the lines A, B, B, C, the walk takes C, then B twice, and stops at A: the
    // result is "B (×2)" and "C".
    if (found.size() == keep) break;
    found.emplace_back(std::move(text), 1);
  }
  std::vector<std::string> out;
  // Found from the newest to the oldest, so it is turned round to read in the log's order.
  for (auto problem = found.rbegin(); problem != found.rend(); ++problem)
    out.push_back(problem->second >= 2 ? fmt::format("{} (\u00d7{})", problem->first, problem->second)
                                       : problem->first);
  return out;
}

std::vector<std::string> names(const std::vector<VornShared::Entry>& entries,
                               const std::vector<std::string>& cloudProjects, const std::string& userName,
                               const std::string& full, const std::string& host) {
  // The host goes in whole and up to its first dot: "heron.local" also gives "heron". Empty and
  // repeated strings may stay in the list, since nameWords() drops them.
  std::vector<std::string> out{userName, full, host, host.substr(0, host.find('.'))};
  out.insert(out.end(), cloudProjects.begin(), cloudProjects.end());
  auto pieces = [&](const std::optional<std::string>& path) {
    if (!path) return;
    std::size_t start = 0;
    // The test allows start to equal the size, which happens after a trailing slash; substr()
    // there gives an empty piece, and that is skipped. "/home/x1/site" adds "home", "x1" and
    // "site".
    while (start <= path->size()) {
      auto slash = path->find('/', start);
      auto piece = path->substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!piece.empty() && piece != "Users") out.push_back(piece);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  };
  for (const auto& entry : entries) {
    out.push_back(entry.target);
    out.push_back(entry.label);
    for (const auto* field : {&entry.title, &entry.project, &entry.branch, &entry.app, &entry.waitingFor})
      if (*field) out.push_back(**field);
    pieces(entry.cwd);
    pieces(entry.root);
  }
  return out;
}

std::string readLogTail(const std::filesystem::path& file) {
  constexpr std::size_t kTail = 65'536;
  auto opened = files::open(file, files::Links::follow);
  if (!opened) return {};
  // A file shorter than the tail is read from 0; subtracting without the test would wrap round,
  // the sizes being unsigned.
  auto read = files::read_at(*opened, opened->size > kTail ? opened->size - kTail : 0, kTail);
  if (!read) return {};
  const std::string& bytes = *read;
  // The tail may begin in the middle of a character. Decoding and encoding again turns such broken
  // bytes into U+FFFD, so the callers get valid UTF-8, though the first line may be a partial one.
  return utf8(icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))));
}

std::string chip() {
  auto value = machineValue("/proc/cpuinfo", "model name");
  return value.empty() ? "unknown chip" : value;
}

std::string model() {
  auto value = machineValue("/sys/devices/virtual/dmi/id/product_name", "");
  return value.empty() ? "unknown model" : value;
}

std::string panex(const PanexFound& found) {
  if (const auto* yours = std::get_if<PanexFound::yours>(&found.value))
    return versionOrUnknown(yours->version) + ", the user's own";
  if (const auto* vorns = std::get_if<PanexFound::vorns>(&found.value))
    return versionOrUnknown(vorns->version) + ", Vorn's own copy";
  // Reached when neither of the other two kinds matched; std::get throws if the value holds
  // anything else, so a new kind needs a branch above.
  const auto& none = std::get<PanexFound::none>(found.value);
  if (none.yours)
    if (auto cleaned = cleanedVersion(*none.yours)) return *cleaned + " found, not a version Vorn runs";
  return "not installed";
}

std::string core(const CoreSupervisor::State& state) {
  using S = CoreSupervisor::State;
  return std::visit(
      [](const auto& now) -> std::string {
        using T = std::decay_t<decltype(now)>;
        if constexpr (std::is_same_v<T, S::running>) return now.owned ? "running" : "running, started outside the app";
        if constexpr (std::is_same_v<T, S::failed>) return "failed to start";
        if constexpr (std::is_same_v<T, S::idle>) return "not looked for yet";
        if constexpr (std::is_same_v<T, S::starting>) return "starting";
        if constexpr (std::is_same_v<T, S::restarting>) return "restarting";
        // Stands for every state not named above, so a state added to the supervisor would read
        // "stopped" until it gets a line here.
        return "stopped";
      },
      state.value);
}

// The parts are joined by commas and those that are absent are left out: machine "running",
// connected, version "1.4" and region "fra" give "running, connected, machine 1.4, fra".
std::string cloud(const std::optional<CloudFacts>& status) {
  if (!status) return "not looked at yet";
  if (status->machine == "none") return "not set up";
  std::vector<std::string> parts{withoutUnderscores(status->machine),
                                 status->connected ? "connected" : "not connected"};
  if (status->version)
    if (auto cleaned = cleanedVersion(*status->version)) parts.push_back("machine " + *cleaned);
  if (status->region) {
    const auto& region = *status->region;
    // A region is shown if it is made of ASCII letters and has fewer than five; "fra1" is left
    // out.
    bool letters = std::all_of(region.begin(), region.end(),
                               [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    if (letters && region.size() < 5) parts.push_back(region);
  }
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

std::string report(const DiagnosticsFacts& facts, VornShared::Date at) {
  auto seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
  std::tm utc{};
  // Broken down as UTC, which the Z in the printed time promises. tm_year counts from 1900 and
  // tm_mon from 0, hence the additions below.
  gmtime_r(&seconds, &utc);
  std::vector<std::string> lines{
      "Vorn diagnostics",
      fmt::format("Made {:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z. Nothing here was sent anywhere; you choose where to "
                  "paste it.",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec),
      "",
      fmt::format("Vorn: {} ({}){}", facts.appVersion, facts.appBuild, facts.debugBuild ? ", debug build" : ""),
      "macOS: " + facts.macOS,
      fmt::format("Mac: {} ({})", facts.chip, facts.model),
      "panex: " + facts.panex,
      "Vorn's core: " + facts.core,
      "Vorn Cloud: " + facts.cloud,
      fmt::format("iPhones paired: {}", facts.phones),
      "Voice key: " + facts.voiceKey,
      "",
      "Agents on this Mac:",
  };
  for (const auto& agent : facts.agents)
    lines.push_back("  " + agent.name + ": " + (agent.version ? *agent.version + ", " : "") +
                    withoutUnderscores(agent.step));
  if (facts.agents.empty()) lines.push_back("  none reported");
  std::string watching;
  // The map is sorted by name, so the same counts give the same line each time.
  for (const auto& [name, count] : facts.running)
    watching += fmt::format("{}{} {}", watching.empty() ? "" : ", ", name, count);
  lines.push_back("Agents Vorn is watching: " + (watching.empty() ? std::string("none") : watching));
  lines.push_back("");
  lines.push_back("Recent problems Vorn's core logged:");
  for (const auto& problem : facts.problems) lines.push_back("  " + problem);
  if (facts.problems.empty()) lines.push_back("  none");
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

}  // namespace VornKit::Diagnostics
