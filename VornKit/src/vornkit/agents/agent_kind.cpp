/*
 * Turns raw agent data into the words and colours shown for it. AgentKind::init normalises an
 * identifier, and name and dot read the result. ChatLayout::items walks the messages in order,
 * putting in time dividers and merging neighbouring tool calls of one kind into a single Activity,
 * whose what, took and line then word it. AgentHeader words an entry's state and place, and the
 * free function line does so for a command-line tool. Most texts pass through L for translation.
 */
#include "vornkit/agents/agent_kind.h"

#include "base/paths/paths.h"
#include "vornkit/agents/why_asking.h"
#include "vornshared/models/agent_kinds.h"
#include "vornshared/words/formats.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace VornKit {
namespace {

using VornShared::Date;
using VornShared::KnownKind;
using VornShared::L;

constexpr std::uint32_t kOtherDot = 0x8A8A8E;

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass through
// intact.
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Returns a view into the caller's text, so it must not outlive it. Text of only spaces and tabs
// gives an empty view.
std::string_view trimmedOfSpaces(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Each word's first letter upper case, the rest lower case.
std::string capitalised(std::string_view text) {
  std::string out;
  bool start = true;
  for (char c : text) {
    char low = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    out += start && low >= 'a' && low <= 'z' ? static_cast<char>(low - 'a' + 'A') : low;
    // An ASCII character that is neither letter nor digit starts a new word; a non-ASCII byte
    // counts as part of the word, so the letter after an accented one stays small. "qwen-max 3b"
    // becomes "Qwen-Max 3b".
    start = !isAsciiLetterOrDigit(c) && static_cast<unsigned char>(c) < 0x80;
  }
  return out;
}

// Whole minutes, rounded down: 119,999 ms gives 1.
std::string minutesText(std::string_view key, std::uint64_t waitedMs) { return L(key, {waitedMs / 60'000}); }

}  // namespace

// ---- kinds ----

const std::map<std::string, std::string, std::less<>>& AgentKind::names() {
  // Keys must be lower case, because init lowers the identifier before looking it up.
  static const std::map<std::string, std::string, std::less<>> table{{"claude", "Claude Code"},
                                                                     {"codex", "Codex"},
                                                                     {"vibe", "Mistral Vibe"},
                                                                     {"copilot", "Copilot"},
                                                                     {"cursor", "Cursor"},
                                                                     {"opencode", "OpenCode"},
                                                                     {"devin", "Devin"},
                                                                     {"droid", "Droid"},
                                                                     {"kimi", "Kimi"},
                                                                     {"kilo", "Kilo Code"},
                                                                     {"hermes", "Hermes"},
                                                                     {"qodercli", "Qoder"},
                                                                     {"qwen", "Qwen Code"},
                                                                     {"mastracode", "Mastra Code"},
                                                                     {"antigravity_cli", "Antigravity"},
                                                                     {"agy", "Antigravity"},
                                                                     {"grok", "Grok"},
                                                                     {"pi", "Pi"},
                                                                     {"omp", "Oh My Pi"},
                                                                     {"gemini", "Gemini CLI"},
                                                                     {"cline", "Cline"},
                                                                     {"kiro", "Kiro"},
                                                                     {"amp", "Amp"},
                                                                     {"letta", "Letta"},
                                                                     {"maki", "Maki"},
                                                                     {"muse", "Muse"}};
  return table;
}

// Sets either known or other, never both, and name and dot rely on that. The order matters:
// aliases and known kinds come before the table, and the table before the made-up name.
AgentKind AgentKind::init(std::string_view identifier) {
  auto id = lower(trimmedOfSpaces(identifier));
  if (id == "claude-code" || id == "claude_code") return {KnownKind::claude, {}};
  if (auto kind = VornShared::fromRawValue<KnownKind>(id)) return {kind, {}};
  if (id.empty()) return {std::nullopt, L("Agent")};
  if (auto found = names().find(id); found != names().end()) return {std::nullopt, found->second};
  // Last resort for an identifier found nowhere: "my_new_agent" becomes "My New Agent".
  for (auto& c : id)
    if (c == '_') c = ' ';
  return {std::nullopt, capitalised(id)};
}

std::string AgentKind::name() const {
  if (!known) return other;
  // There is no default label, so a compiler can warn when KnownKind gains a value; dot below is
  // built the same way and needs the same new case.
  switch (*known) {
    case KnownKind::claude:
      return L("Claude Code");
    case KnownKind::codex:
      return L("Codex");
    case KnownKind::vibe:
      return L("Mistral Vibe");
    case KnownKind::opencode:
      return "OpenCode";
    case KnownKind::grok:
      return L("Grok");
  }
  return other;
}

// Agents outside KnownKind share one grey, even those that have a name in the table.
std::uint32_t AgentKind::dot() const {
  if (!known) return kOtherDot;
  switch (*known) {
    case KnownKind::claude:
      return 0xD97757;
    case KnownKind::codex:
      return 0xE6E6E6;
    case KnownKind::vibe:
      return 0xFF8204;
    case KnownKind::opencode:
      return 0x5C9CF5;
    case KnownKind::grok:
      return 0xBB9AF7;
  }
  return kOtherDot;
}

// ---- activity ----

Activity::Kind Activity::kindOf(std::string_view toolName) {
  // Keys are lower case to match the lowered tool name, so "MultiEdit" is found as "multiedit".
  // The match is on the whole name; anything else counts as other.
  static const std::map<std::string, Kind, std::less<>> kinds{{"askuserquestion", Kind::asked},
                                                              {"bash", Kind::ran},
                                                              {"shell", Kind::ran},
                                                              {"exec", Kind::ran},
                                                              {"local_shell", Kind::ran},
                                                              {"edit", Kind::edited},
                                                              {"write", Kind::edited},
                                                              {"multiedit", Kind::edited},
                                                              {"notebookedit", Kind::edited},
                                                              {"apply_patch", Kind::edited},
                                                              {"read", Kind::read},
                                                              {"grep", Kind::read},
                                                              {"glob", Kind::read},
                                                              {"ls", Kind::read},
                                                              {"websearch", Kind::searched},
                                                              {"webfetch", Kind::searched},
                                                              {"web_search", Kind::searched}};
  auto found = kinds.find(lower(toolName));
  return found == kinds.end() ? Kind::other : found->second;
}

// One has its own wording in each kind, not just a number put in, so translations can phrase it
// freely. A count of 0 would take the plural.
std::string Activity::what() const {
  bool one = count == 1;
  switch (kind) {
    case Kind::asked:
      return one ? L("Asked you a question") : L("Asked you %lld questions", {count});
    case Kind::ran:
      return one ? L("Ran a command") : L("Ran %lld commands", {count});
    case Kind::edited:
      return one ? L("Edited a file") : L("Edited %lld files", {count});
    case Kind::read:
      return one ? L("Read a file") : L("Read %lld files", {count});
    case Kind::searched:
      return one ? L("Searched") : L("Searched %lld times", {count});
    case Kind::other:
      break;
  }
  return one ? L("Used a tool") : L("Used %lld tools", {count});
}

std::string durationText(std::uint64_t ms) {
  // The seconds are what is left after whole minutes: 125,000 ms gives "2m 5s". There is no hour
  // step, so an hour reads "60m 0s", and fractions of a second are cut off.
  if (ms >= 60'000) return fmt::format("{}m {}s", ms / 60'000, ms / 1'000 % 60);
  return fmt::format("{}s", ms / 1'000);
}

std::optional<std::string> Activity::took() const {
  // Unknown and under a second are treated alike, so line() leaves the time out and never shows
  // "0s".
  if (!tookMs || *tookMs < 1'000) return std::nullopt;
  if (kind == Kind::asked) return L("answered in %@", {durationText(*tookMs)});
  return durationText(*tookMs);
}

std::string Activity::line() const {
  if (auto time = took()) return what() + " · " + *time;
  return what();
}

// ---- conversation rows ----

namespace ChatLayout {
namespace {

// The two dates move differently: lastDated follows each dated message, lastDivider changes only
// when a divider is put in. The first measures the gap, the second decides whether the day must be
// named again.
struct Walk {
  std::vector<ChatItem> out;
  std::optional<Date> lastDated;
  std::optional<Date> lastDivider;
};

// All kinds of message carry their time as text in at. With no date, items adds no divider and
// leaves the walk's dates as they were.
std::optional<Date> messageDate(const ChatMessage& message) {
  return std::visit([](const auto& m) { return VornShared::dateFromText(m.at); }, message.value);
}

void divide(Walk& walk, Date date, Date now, const Calendar& calendar) {
  // The gap is measured from the previous message, not from the last divider: messages at 10:00,
  // 10:09 and 10:18 get one divider in all, and one at 10:28 gets a new one, since 600 seconds is
  // enough.
  bool due = !walk.lastDated || date - *walk.lastDated >= std::chrono::seconds(600);
  if (due) {
    // The day is named on the first divider and whenever the day changes; later dividers on the
    // same day show just the time.
    bool sameDay = walk.lastDivider && calendar.day(*walk.lastDivider) == calendar.day(date);
    walk.out.push_back({ChatItem::divider{sameDay ? timeOfDay(date, calendar) : dayText(date, now, calendar)}});
    walk.lastDivider = date;
  }
  walk.lastDated = date;
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

// Adds to the last row when that is an activity of the same kind, else starts a new row. A divider
// or message in between ends the run, so calls ten minutes apart stay separate.
void addTool(Walk& walk, const ChatMessage::tool& tool) {
  auto kind = Activity::kindOf(tool.name);
  bool failed = tool.status == ChatMessage::ToolStatus::failed;
  if (!walk.out.empty())
    if (auto* last = std::get_if<Activity>(&walk.out.back().value); last && last->kind == kind) {
      last->count += 1;
      // A missing time counts as 0. Two calls without times add up to 0, which took() then leaves
      // out.
      last->tookMs = last->tookMs.value_or(0) + tool.tookMs.value_or(0);
      // One failed call marks the whole merged row as failed.
      last->failed = last->failed || failed;
      last->details.push_back(tool.detail);
      return;
    }
  walk.out.push_back({Activity{kind, 1, tool.tookMs, failed, {tool.detail}}});
}

}  // namespace

std::vector<ChatItem> items(const std::vector<ChatMessage>& messages, Date now, const Calendar& calendar) {
  Walk walk;
  for (const auto& message : messages) {
    // Must come before the message's own row is added, so that the divider stands above it.
    if (auto date = messageDate(message)) divide(walk, *date, now, calendar);
    if (const auto* you = std::get_if<ChatMessage::you>(&message.value)) {
      walk.out.push_back({ChatItem::you{you->text}});
    } else if (const auto* agent = std::get_if<ChatMessage::agent>(&message.value)) {
      // A blank agent message adds no row, so tool calls on either side of it can still merge.
      if (!blank(agent->text)) walk.out.push_back({ChatItem::agent{agent->text}});
    } else {
      addTool(walk, std::get<ChatMessage::tool>(message.value));
    }
  }
  // walk.out is a member, which a plain return would copy; the move hands over the rows instead.
  return std::move(walk.out);
}

std::string timeOfDay(Date date, const Calendar& calendar) {
  // Minute 545 of the day gives "09:05".
  int minute = calendar.minuteOfDay(date);
  return fmt::format("{:02}:{:02}", minute / 60, minute % 60);
}

// Both days are taken from the same calendar, so "today" follows its time zone rather than the
// machine's.
std::string dayText(Date date, Date now, const Calendar& calendar) {
  auto day = calendar.day(date);
  if (day == calendar.day(now)) return L("Today %@", {timeOfDay(date, calendar)});
  if (day == calendar.dayBefore(now)) return L("Yesterday %@", {timeOfDay(date, calendar)});
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale(VornShared::Formats::locale().c_str());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  std::string dayMonth;
  if (U_SUCCESS(status)) {
    // The skeleton only names the parts wanted, day and short month; ICU picks their order and
    // punctuation for the locale.
    auto pattern = generator->getBestPattern(u"dMMM", status);
    icu::SimpleDateFormat format(pattern, locale, status);
    // The format takes ownership of the new zone, so nothing frees it here. Without it the day
    // would follow ICU's default zone and could differ from the time printed beside it.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZone())));
    icu::UnicodeString text;
    // ICU counts dates in milliseconds since the epoch.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    if (U_SUCCESS(status)) format.format(static_cast<UDate>(ms), text).toUTF8String(dayMonth);
  }
  return dayMonth + " " + timeOfDay(date, calendar);
}

}  // namespace ChatLayout

// ---- header ----

std::optional<std::string> lastComponent(std::string_view path) {
  auto last = paths::last_component(path);
  if (!last) return std::nullopt;
  return std::string(*last);
}

namespace AgentHeader {

// The first match wins: a local agent that is moving or has moved says so even if it needs you,
// and needing you comes before the reported state.
std::string status(const VornShared::Entry& entry) {
  using VornShared::AgentState;
  bool inCloud = entry.target.starts_with("cloud:");
  if (!inCloud && entry.mark &&
      (entry.mark->state == VornShared::EntryMark::State::moving ||
       entry.mark->state == VornShared::EntryMark::State::moved))
    return L("Moved to Di duver");
  if (entry.needsYou) return L("Needs you");
  if (waitsForReply(entry)) return L("Waiting for your reply");
  switch (entry.reported) {
    case AgentState::idle:
      return L("Idle");
    case AgentState::working:
      // The number appears from a full minute on: 59,999 ms reads "Working", 150,000 ms reads 2
      // min.
      return entry.waitedMs >= 60'000 ? minutesText("Working · %lld min", entry.waitedMs) : L("Working");
    case AgentState::done:
      return entry.waitedMs >= 60'000 ? minutesText("Finished %lld min ago", entry.waitedMs) : L("Finished just now");
    case AgentState::blocked:
    case AgentState::unknown:
      break;
  }
  return L("Can't tell");
}

// Unlike AgentFrame::place, this names the project and branch. The project wins, then the last
// folder of the root, then that of the working folder. With nothing known the text is empty.
std::string place(const VornShared::Entry& entry) {
  std::optional<std::string> where = entry.project;
  if (!where && entry.root) where = lastComponent(*entry.root);
  if (!where && entry.cwd) where = lastComponent(*entry.cwd);
  std::vector<std::string> parts;
  if (where) parts.push_back(*where);
  if (entry.branch) parts.push_back(*entry.branch);
  return VornShared::joined(parts, " · ");
}

}  // namespace AgentHeader

std::string line(const ProviderStatus& status) {
  // An unset state is tested before the value is read, so not knowing is never worded as signed
  // out.
  if (!status.signedIn) return L("%@ · can't tell", {status.name});
  if (!*status.signedIn) return L("%@ · signed out", {status.name});
  auto text = L("%@ · signed in", {status.name});
  // The plan is shown only when signed in, with its words capitalised: "pro" reads "Pro".
  if (status.plan) text += " · " + capitalised(*status.plan);
  return text;
}

}  // namespace VornKit
