/*
 * Turns talk messages and threads into short texts, and picks out which endings and messages are
 * new since the previous call. Times are compared as whole unsigned seconds, so each subtraction
 * is guarded by a comparison first. Quoted text is decoded to code points, cleaned, cut to one
 * sentence and encoded again; a thread's outcome is built on that and falls back to a general
 * sentence when nothing quotable is left. The two trackers at the end keep what they have seen,
 * and their first call only records what is already there.
 */
#include "vornkit/agents/talk_words.h"

#include "vornkit/agents/why_asking.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>

namespace VornKit {

using VornShared::L;
using VornShared::TalkMessage;
using VornShared::TalkThread;

namespace {

std::u32string codePoints(std::string_view text) {
  std::u32string out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // U8_NEXT gives a negative value for ill-formed bytes and still moves on, so bad input becomes
    // a replacement character and the loop ends.
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

std::string utf8(std::u32string_view points) {
  std::string out;
  for (char32_t c : points) {
    char buffer[4];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
    // A value that can't be encoded, such as a lone surrogate, is left out.
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
  }
  return out;
}

bool lineBreak(char32_t c) {
  // A carriage return and line feed count as two breaks; the empty line between them is skipped by
  // excerpt.
  return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

// Returns a view into the caller's text, which must outlive it.
std::u32string_view trimmedBy(std::u32string_view text, auto strip) {
  while (!text.empty() && strip(text.front())) text.remove_prefix(1);
  while (!text.empty() && strip(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::u32string_view> words(std::u32string_view line) {
  std::vector<std::u32string_view> out;
  for (std::size_t at = 0; at < line.size();) {
    auto end = line.find(U' ', at);
    if (end == std::u32string_view::npos) end = line.size();
    // Only plain spaces separate words, and a run of them yields no empty word.
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Fills each "%u" of the looked-up text with the next turn number in order.
std::string withTurns(std::string_view key, std::initializer_list<std::uint32_t> numbers) {
  std::string text = L(key);
  auto next = numbers.begin();
  // Numbers go in by position, so a translation must keep their order. Turn 3 with limit 10 gives
  // "Turn 3 of 10".
  for (auto at = text.find("%u"); at != std::string::npos && next != numbers.end(); at = text.find("%u", at)) {
    auto number = std::to_string(*next++);
    text.replace(at, 2, number);
    // Steps past the inserted digits so the search goes on behind them.
    at += number.size();
  }
  return text;
}

std::uint64_t secondsOf(VornShared::Date now) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // A time before the epoch becomes 0 instead of wrapping to a huge unsigned number.
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

}  // namespace

namespace TalkWords {

std::string title(const TalkMessage& message) {
  if (message.kind == "reply") return L("%@ replies to %@", {message.from.name, message.to.name});
  return L("%@ asks %@", {message.from.name, message.to.name});
}

std::string ago(std::uint64_t at, VornShared::Date now) {
  auto seconds = secondsOf(now);
  // The first test also keeps the subtraction from wrapping when the time lies ahead of now. An
  // age of 59 seconds is "just now", 150 gives 2 minutes and 7199 gives 1 hour, as the divisions
  // round down.
  if (at >= seconds || seconds - at < 60) return L("just now");
  auto d = seconds - at;
  if (d < 3600) return L("%lld min ago", {static_cast<long long>(d / 60)});
  return L("%lld h ago", {static_cast<long long>(std::min<std::uint64_t>(d / 3600, INT64_MAX))});
}

std::string subtitle(const TalkMessage& message, VornShared::Date now) {
  if (message.from.project && message.to.project)
    return VornShared::joined({*message.from.project + " \u2192 " + *message.to.project, ago(message.at, now)},
                              " \u00b7 ");
  return ago(message.at, now);
}

std::string meta(const TalkMessage& message, const std::string& clock) {
  std::vector<std::string> parts;
  // Comparing with true treats a missing flag like false. Having written the message outranks
  // having allowed it, so only one of the two appears.
  if (message.writtenByUser == true)
    parts.push_back(L("you wrote it"));
  else if (message.byUser == true)
    parts.push_back(L("you allowed it"));
  parts.push_back(clock);
  if (message.kind == "reply") parts.push_back(L("reply to %@", {message.to.name}));
  if (message.status == TalkMessage::Status::waiting) parts.push_back(L("waiting for you"));
  if (message.status == TalkMessage::Status::declined) parts.push_back(L("declined"));
  if (message.edited == true) parts.push_back(L("edited by you"));
  return "\u00b7 " + VornShared::joined(parts, " \u00b7 ");
}

std::string when(const TalkMessage& message, const std::optional<VornShared::Entry>& receiver, bool repliesFree) {
  const auto& name = message.to.name;
  std::string first;
  // The order decides: a missing receiver must be caught before it is dereferenced, and needing
  // the person outranks idle and working. An agent that fits none of the tests is described as
  // idle.
  if (!receiver)
    first = L("%@ isn't running, so this waits until it is.", {name});
  else if (receiver->needsYou)
    first = L("%@ is waiting on you, so it gets this once you've answered it.", {name});
  else if (waitsForReply(*receiver))
    first = L("%@ is idle, so it gets this right away.", {name});
  else if (receiver->reported == VornShared::AgentState::working)
    first = L("%@ is working, so it gets this when it's done.", {name});
  else
    first = L("%@ is idle, so it gets this right away.", {name});
  if (message.kind != "ask") return first;
  return first + " " + (repliesFree ? L("Its reply goes straight back.") : L("Its reply comes back to you first."));
}

std::string turns(const TalkThread& thread, std::uint32_t limit) {
  // Stopped by the person, it says so and counts the turns it had, not the limit.
  if (thread.stopped == true) return withTurns("Stopped by you after %u turns", {thread.turns});
  // A paused thread shows the limit, not its own count: with 4 turns and limit 10 it reads 10,
  // while a stopped one reads 4.
  if (thread.paused) return withTurns("Paused after %u turns: Vorn is asking you", {limit});
  return withTurns("Turn %u of %u before Vorn stops to ask you", {thread.turns, limit});
}

std::optional<std::string> outcome(const TalkThread& thread) {
  if (thread.resolved != true) return std::nullopt;
  const auto& asked = thread.asked.name;
  const auto& asker = thread.asker.name;
  // An answer without a usable sentence, such as just "Done", falls through to the note and then
  // to the general line.
  if (auto said = thread.answer ? excerpt(*thread.answer) : std::nullopt)
    return L("%@ answered %@: %@", {asked, asker, *said});
  if (auto said = thread.note ? excerpt(*thread.note) : std::nullopt)
    return L("%@ answered %@ in a shared note: %@", {asked, asker, *said});
  return L("%@ and %@ finished talking.", {asker, asked});
}

bool folds(const TalkThread& thread, VornShared::Date now) {
  if (thread.resolved != true) return false;
  // A missing time counts as 0, so such a resolved thread folds. The limit is strict: 3600 seconds
  // stays open, 3601 folds.
  auto last = thread.lastAt.value_or(0);
  auto seconds = secondsOf(now);
  return last < seconds && seconds - last > 3600;
}

std::string tail(const TalkThread& thread) {
  std::vector<std::string> parts;
  auto count = thread.count.value_or(0);
  parts.push_back(count == 1 ? L("1 message") : L("%lld messages", {count}));
  if (thread.waiting && *thread.waiting > 0) parts.push_back(L("%lld waiting for you", {*thread.waiting}));
  // Starts with a separator because summary appends it straight after the names.
  return " \u00b7 " + VornShared::joined(parts, " \u00b7 ");
}

std::string summary(const TalkThread& thread) {
  return thread.asker.name + " \u2194 " + thread.asked.name + tail(thread);
}

std::optional<std::string> excerpt(std::string_view text) {
  auto points = codePoints(text);
  for (std::u32string_view mark : {U"**", U"__", U"`"})
    for (auto at = points.find(mark); at != std::u32string::npos; at = points.find(mark, at))
      points.erase(at, mark.size());

  // The views below point into points, which must not change until the words are copied into
  // joined.
  std::u32string_view rest = points;
  std::vector<std::u32string_view> chosen;
  // Takes the first line that has a letter and at least two words. From "---", then "# Fixed it.
  // Tests pass", the rule is trimmed to nothing and the second line is chosen, later cut to "Fixed
  // it."
  while (!rest.empty() && chosen.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !lineBreak(rest[end])) ++end;
    auto line = trimmedBy(rest.substr(0, end), [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); });
    // Spaces are stripped along with the marks, so mixed prefixes like "> - " go in one pass.
    line = trimmedBy(line, [](char32_t c) {
      return c == U'#' || c == U'>' || c == U'-' || c == U'*' || c == U'\u2022' || c == U' ';
    });
    bool letter = std::any_of(line.begin(), line.end(), [](char32_t c) { return u_isalpha(static_cast<UChar32>(c)); });
    if (auto found = words(line); letter && found.size() >= 2) chosen = std::move(found);
    // The last line has no break after it, so the step is capped at what is left.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  if (chosen.empty()) return std::nullopt;

  std::u32string joined;
  for (auto word : chosen) {
    if (!joined.empty()) joined += U' ';
    joined += word;
  }
  for (std::size_t i = 0; i < joined.size(); ++i) {
    auto c = joined[i];
    // A mark ends the sentence only before a space or at the end, so "1.2" is not cut.
    if ((c == U'.' || c == U'?' || c == U'!') && (i + 1 == joined.size() || joined[i + 1] == U' ')) {
      joined.resize(i + 1);
      break;
    }
  }
  // The cut can leave one word: "Done. All tests pass" becomes "Done." and gives no excerpt.
  if (words(joined).size() < 2) return std::nullopt;
  auto out = utf8(joined);
  if (VornShared::characters(out).size() > outcomeChars) return WhyAsking::shortened(out, outcomeChars);
  // At least two words remain here, so back() has a character to read.
  auto last = joined.back();
  if (last != U'.' && last != U'?' && last != U'!' && last != U'\u2026') out += ".";
  return out;
}

}  // namespace TalkWords

namespace TalkIntro {

bool due(const VornShared::UserDefaults& defaults) {
  // Due until a boolean true is stored; a missing value or one of another type counts as not
  // shown.
  auto stored = defaults.object(key);
  return !(stored && stored->is_boolean() && stored->get<bool>());
}

void shown(VornShared::UserDefaults& defaults) { (void)defaults.set(key, true); }

std::string words(std::optional<VornShared::TalkLevel> level) {
  using VornShared::TalkLevel;
  if (level == TalkLevel::askEveryTime) return L("Your agents can ask each other. Every message waits for you first.");
  if (level == TalkLevel::everythingFreely)
    return L("Your agents can ask each other. Their messages go straight through, up to the limits in Settings.");
  return L(
      "Your agents can ask each other. Simple questions go straight through; anything that changes code waits for "
      "you.");
}

}  // namespace TalkIntro

std::vector<TalkThread> TalkEndings::ended(const std::vector<TalkThread>& threads) {
  std::vector<TalkThread> out;
  std::vector<std::string> keys;
  for (const auto& thread : threads) {
    if (thread.resolved != true) continue;
    // The time is part of the key, so a thread that ends again later, "t1@100" and then "t1@250",
    // is reported a second time.
    auto key = thread.id + "@" + std::to_string(thread.lastAt.value_or(0));
    if (started && !seen.contains(key)) out.push_back(thread);
    keys.push_back(std::move(key));
  }
  // On the first call the endings are only recorded, so old ones are not reported as new.
  seen.insert(keys.begin(), keys.end());
  started = true;
  return out;
}

bool TalkEndings::shows(const SoundSilence& silence) {
  // Both must allow it: focus off and the quiet hours open.
  return !silence.focus && silence.quiet == QuietHours::Now::open;
}

std::vector<TalkMessage> TalkWatch::arrived(const std::vector<TalkMessage>& messages) {
  std::vector<TalkMessage> out;
  // Before the first call has finished, nothing counts as arrived; its messages only fill seen.
  if (started)
    for (const auto& message : messages)
      if (!seen.contains(message.id)) out.push_back(message);
  for (const auto& message : messages) seen.insert(message.id);
  started = true;
  return out;
}

}  // namespace VornKit
