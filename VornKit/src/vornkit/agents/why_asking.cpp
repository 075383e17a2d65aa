/*
 * Builds the sentence that says why an agent asks, and picks the waiting replies to tell of. For
 * the sentence, lead() words the command or file, excerpt() quotes what the person asked, when()
 * dates it, and sentence() joins whichever of these exist. phrase() and excerpt() decode UTF-8 to
 * code points, work on views into that buffer, encode again and end in shortened().
 * ReplyWatch::toTell() filters entries with waitsForReply() and carries its memory from call to
 * call in `told` and `primed`, so one watch has to see the successive lists.
 */
#include "vornkit/agents/why_asking.h"

#include "vornkit/helpers/plain_text.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace VornKit {

using VornShared::Date;
using VornShared::Entry;
using VornShared::L;
using VornShared::Question;

namespace {

// One element per code point, so the callers' indexes and substr() never split a character's
// bytes. ICU turns malformed UTF-8 into U+FFFD instead of failing.
std::u32string codePoints(std::string_view utf8) {
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  std::u32string out;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) out += static_cast<char32_t>(text.char32At(i));
  return out;
}

std::string utf8(std::u32string_view points) {
  icu::UnicodeString text;
  for (char32_t c : points) text.append(static_cast<UChar32>(c));
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool white(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool lineBreak(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

// The result is a view into the caller's buffer, which has to outlive it; phrase() and excerpt()
// keep theirs in `points`.
std::u32string_view trimmed(std::u32string_view text) {
  while (!text.empty() && white(text.front())) text.remove_prefix(1);
  while (!text.empty() && white(text.back())) text.remove_suffix(1);
  return text;
}

std::u32string_view withoutTrailingPeriods(std::u32string_view text) {
  while (!text.empty() && text.back() == U'.') text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  auto folded = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  folded.toLower();
  std::string out;
  folded.toUTF8String(out);
  return out;
}

}  // namespace

namespace WhyAsking {

// Entries must be lower case, since phrase() looks up the lowered word. The set is built at the
// first call and kept, so the reference stays valid.
const std::set<std::string, std::less<>>& verbs() {
  static const std::set<std::string, std::less<>> set{
      "add",      "apply",   "archive",   "build",   "change",  "check",   "checkout",  "clean",   "clear",   "clone",
      "commit",   "compile", "configure", "copy",    "count",   "create",  "delete",    "deploy",  "disable", "display",
      "download", "edit",    "enable",    "execute", "export",  "extract", "fetch",     "find",    "fix",     "format",
      "generate", "get",     "import",    "inspect", "install", "kill",    "launch",    "lint",    "list",    "load",
      "make",     "merge",   "migrate",   "move",    "open",    "print",   "publish",   "pull",    "push",    "query",
      "read",     "rebase",  "rebuild",   "release", "reload",  "remove",  "rename",    "replace", "reset",   "restart",
      "restore",  "revert",  "run",       "save",    "search",  "seed",    "send",      "set",     "show",    "start",
      "stop",     "switch",  "sync",      "tag",     "test",    "touch",   "uninstall", "unzip",   "update",  "upgrade",
      "upload",   "verify",  "view",      "watch",   "write",   "zip"};
  return set;
}

// With a limit of 10, "run the tests now" keeps 9 characters, "run the t", leaving room for the
// ellipsis; cutting back to the last space gives "run the…".
std::string shortened(std::string_view text, std::size_t limit) {
  auto chars = VornShared::characters(text);
  if (chars.size() <= limit) return std::string(text);
  std::vector<std::string> kept(chars.begin(), chars.begin() + static_cast<long>(limit > 0 ? limit - 1 : 0));
  std::string cut;
  for (const auto& c : kept) cut += c;
  // The last word goes even when the cut fell exactly at its end, as nothing here tells a whole
  // word from a part. Text without a space is cut inside the word. Searching bytes is sound
  // because an ASCII space never occurs inside a longer UTF-8 sequence.
  if (auto space = cut.rfind(' '); space != std::string::npos) cut.erase(space);
  auto strip = [](char c) { return c == ' ' || c == ',' || c == ';' || c == ':'; };
  std::size_t first = 0, last = cut.size();
  while (first < last && strip(cut[first])) ++first;
  while (last > first && strip(cut[last - 1])) --last;
  return cut.substr(first, last - first) + "\u2026";
}

// Turns a detail into words that can follow "wants to": "Install the packages." becomes "install
// the packages". None when the first word isn't in verbs(), since the sentence would not read as
// one.
std::optional<std::string> phrase(std::string_view detail) {
  auto points = codePoints(detail);
  auto text = withoutTrailingPeriods(trimmed(points));
  auto start = text.find_first_not_of(U' ');
  if (start == std::u32string_view::npos) return std::nullopt;
  // Only a plain space ends the verb; a word followed by a tab or line break keeps it and so isn't
  // found in the set.
  auto end = text.find(U' ', start);
  auto verb = text.substr(start, end == std::u32string_view::npos ? text.size() - start : end - start);
  std::string lowered = lower(utf8(verb));
  if (!verbs().contains(lowered)) return std::nullopt;
  // The first letter may be a sentence's capital, so the check starts at the second: "Make"
  // passes, while "MAKE" is refused although its lowered form is in the set.
  for (std::size_t i = 1; i < verb.size(); ++i)
    if (u_isupper(static_cast<UChar32>(verb[i]))) return std::nullopt;
  // `rest` starts with the space itself, so it joins the lowered verb without another separator.
  std::u32string_view rest = end == std::u32string_view::npos ? std::u32string_view{} : text.substr(end);
  return shortened(lowered + utf8(rest), described);
}

// Quotes the first line that isn't empty, with each run of white space made one space: two line
// breaks, then "fix  the login. .", then more lines, gives "fix the login".
std::optional<std::string> excerpt(std::string_view asked) {
  auto points = codePoints(asked);
  std::u32string_view text = points;
  std::u32string_view first;
  while (!text.empty()) {
    std::size_t end = 0;
    while (end < text.size() && !lineBreak(text[end])) ++end;
    if (end > 0) {
      first = text.substr(0, end);
      break;
    }
    text.remove_prefix(1);
  }
  std::u32string joined;
  for (std::size_t i = 0; i < first.size();) {
    while (i < first.size() && white(first[i])) ++i;
    std::size_t from = i;
    while (i < first.size() && !white(first[i])) ++i;
    if (i > from) joined += (joined.empty() ? U"" : U" ") + std::u32string(first.substr(from, i - from));
  }
  // Periods with spaces between them end the text too: a text of only
  // periods and spaces quotes nothing.
  std::u32string_view kept = joined;
  while (!kept.empty() && (kept.back() == U'.' || kept.back() == U' ')) kept.remove_suffix(1);
  if (kept.empty()) return std::nullopt;
  return shortened(utf8(kept), quoted);
}

// A date later than `now` gives a negative elapsed time and reads as "just now". Minutes are
// rounded down, so 119 seconds is "1 minute ago".
std::optional<std::string> when(Date date, Date now, const Calendar& calendar) {
  double elapsed = std::chrono::duration<double>(now - date).count();
  if (elapsed < 60) return L("just now");
  if (elapsed < 3600) {
    auto minutes = static_cast<long long>(elapsed / 60);
    return minutes == 1 ? L("1 minute ago") : L("%lld minutes ago", {minutes});
  }
  // Reached only after a full hour, so 23:50 seen at 00:10 has already read "20 minutes ago", not
  // "yesterday". Hours 0 to 11 count as morning, 12 to 17 as afternoon.
  if (calendar.day(date) == calendar.day(now)) {
    int hour = calendar.hour(date);
    return hour < 12 ? L("this morning") : hour < 18 ? L("this afternoon") : L("this evening");
  }
  if (calendar.day(date) == calendar.dayBefore(now)) return L("yesterday");
  return std::nullopt;
}

bool leads(const Question& question) { return !question.ask && (question.command || question.file); }

// Expects leads() to hold: without a command it takes the file for granted. A command wins when
// both are set. The clause has no final period, because sentence() either adds one or goes on
// after it.
Sentence lead(const Question& question, const std::string& name, bool english) {
  if (question.command) {
    if (english && question.detail)
      if (auto said = phrase(*question.detail)) return {name + " wants to " + *said, true};
    return {L("%@ wants to run a command", {name}), false};
  }
  std::string file = PlainText::lastPathComponent(question.file.value_or(""));
  // Matches anywhere in the subject, whatever its case; a missing subject words the request as an
  // edit.
  bool creates = lower(question.subject.value_or("")).find("create") != std::string::npos;
  return {creates ? L("%@ wants to create %@", {name, file}) : L("%@ wants to edit %@", {name, file}), false};
}

// With the detail "Run the tests." and "fix the login" asked five minutes ago, an agent named
// Agent gives: Agent wants to run the tests, while working on what you asked 5 minutes ago: “fix
// the login”. The time appears only beside a quote.
std::optional<Sentence> sentence(const Entry& entry, Date now, const Calendar& calendar, bool english) {
  if (!entry.question || entry.question->confidence == VornShared::Confidence::unsure) return std::nullopt;
  std::string who = name(entry);
  std::optional<std::string> quote = entry.asked ? excerpt(entry.asked->text) : std::nullopt;
  std::optional<std::string> time;
  if (quote && entry.asked->at) time = when(*entry.asked->at, now, calendar);
  if (leads(*entry.question)) {
    auto clause = lead(*entry.question, who, english);
    if (!quote) return Sentence{clause.text + ".", clause.saysDetail};
    if (time)
      return Sentence{L("%@, while working on what you asked %@: \u201c%@\u201d.", {clause.text, *time, *quote}),
                      clause.saysDetail};
    return Sentence{L("%@, while working on what you asked: \u201c%@\u201d.", {clause.text, *quote}),
                    clause.saysDetail};
  }
  // With no command or file to lead with, the quote is all there is to say.
  if (!quote) return std::nullopt;
  if (time) return Sentence{L("%@ is working on what you asked %@: \u201c%@\u201d.", {who, *time, *quote}), false};
  return Sentence{L("%@ is working on what you asked: \u201c%@\u201d.", {who, *quote}), false};
}

}  // namespace WhyAsking

namespace ReplyWords {

std::string group() { return L("Waiting for your reply"); }

std::string line(const VornShared::WaitingReply& reply) {
  std::string out = reply.question;
  for (const auto& choice : reply.choices) out += " · " + choice;
  return out;
}

std::string told(const std::string& name) { return L("%@ is waiting for your reply", {name}); }

std::string open(const std::string& in) { return L("Open in %@", {in}); }

std::string answerIn(const std::string& app) {
  return L("Answer it in %@: Vorn shows the question but doesn't type into it.", {app});
}

}  // namespace ReplyWords

// An entry that needs the person or reports working doesn't count even while it carries a waiting
// reply; toTell() then forgets it.
bool waitsForReply(const Entry& entry) {
  return entry.waitingReply && !entry.needsYou && entry.reported != VornShared::AgentState::working;
}

namespace OpenWhere {

const std::map<std::string, std::string, std::less<>>& bundles() {
  static const std::map<std::string, std::string, std::less<>> map{{"Terminal", "com.apple.Terminal"},
                                                                   {"iTerm", "com.googlecode.iterm2"},
                                                                   {"Ghostty", "com.mitchellh.ghostty"},
                                                                   {"Claude", "com.anthropic.claudefordesktop"},
                                                                   {"Warp", "dev.warp.Warp-Stable"},
                                                                   {"VS Code", "com.microsoft.VSCode"},
                                                                   {"Cursor", "com.todesktop.230313mzl4w4u92"},
                                                                   {"Zed", "dev.zed.Zed"}};
  return map;
}

// The name must match a key exactly, case included; an application not in the table gives none.
std::optional<std::string> bundle(const Entry& entry) {
  if (entry.origin != VornShared::Origin::elsewhere || !entry.app) return std::nullopt;
  auto found = bundles().find(*entry.app);
  if (found == bundles().end()) return std::nullopt;
  return found->second;
}

}  // namespace OpenWhere

std::vector<Entry> ReplyWatch::toTell(const std::vector<Entry>& entries, bool may) {
  std::vector<const Entry*> waiting;
  for (const auto& entry : entries)
    if (waitsForReply(entry)) waiting.push_back(&entry);
  // Forgetting entries that stopped waiting lets the same question be told again if they wait
  // anew. This runs even when `may` is false, so an end of waiting isn't missed.
  std::erase_if(told, [&](const auto& kept) {
    return std::none_of(waiting.begin(), waiting.end(), [&](const Entry* e) { return e->id() == kept.first; });
  });
  // Comes before the `may` check, so the first call takes its baseline even when telling isn't
  // allowed.
  if (!primed) {
    primed = true;
    for (const Entry* entry : waiting) told[entry->id()] = entry->waitingReply->question;
    return {};
  }
  // Returns before anything is marked as told: a question first seen now comes out of the next
  // call that may tell, if it still waits.
  if (!may) return {};
  std::vector<Entry> out;
  for (const Entry* entry : waiting) {
    const auto& question = entry->waitingReply->question;
    // The text is compared as well as the id, so an entry whose question changes from "Which
    // port?" to "Which host?" is told again.
    if (auto seen = told.find(entry->id()); seen != told.end() && seen->second == question) continue;
    told[entry->id()] = question;
    out.push_back(*entry);
  }
  return out;
}

}  // namespace VornKit
