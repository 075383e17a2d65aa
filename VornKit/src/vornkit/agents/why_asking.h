// The words beside an inbox entry: why the agent is asking (what it wants
// to do and what the person last asked it), the texts for agents that wait
// for a typed reply or run outside the pane server, the application such an
// agent lives in, and the watch that tells of new waiting replies once.
// Pure, apart from ReplyWatch, a value its owner keeps.
#pragma once

#include "vornkit/helpers/calendar.h"
#include "vornshared/codable/date.h"
#include "vornshared/models/entry.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace VornKit {

namespace WhyAsking {

struct Sentence {
  std::string text;
  bool saysDetail = false;  // the sentence already says what the question's detail says
  bool operator==(const Sentence&) const = default;
};

inline constexpr std::size_t quoted = 60;     // characters of what the person asked
inline constexpr std::size_t described = 80;  // characters of a detail phrase

// `english`: the app shows English, so the question's own detail may lead.
std::optional<Sentence> sentence(const VornShared::Entry& entry, VornShared::Date now, const Calendar& calendar,
                                 bool english);
// No form of several questions, and a command or a file to speak of.
bool leads(const VornShared::Question& question);
// At most `limit` characters, cut at a word and ending in "…".
std::string shortened(std::string_view text, std::size_t limit);

// The parts, for the views that word them apart.
Sentence lead(const VornShared::Question& question, const std::string& name, bool english);
std::optional<std::string> phrase(std::string_view detail);
std::optional<std::string> excerpt(std::string_view asked);
std::optional<std::string> when(VornShared::Date date, VornShared::Date now, const Calendar& calendar);
const std::set<std::string, std::less<>>& verbs();

}  // namespace WhyAsking

namespace ReplyWords {

std::string group();
std::string line(const VornShared::WaitingReply& reply);
std::string told(const std::string& name);
std::string open(const std::string& in);
std::string answerIn(const std::string& app);

}  // namespace ReplyWords

// Waits for the person's typed reply, not for a choice.
bool waitsForReply(const VornShared::Entry& entry);

namespace OpenWhere {

// Application name (as an entry's `app` gives it) → bundle identifier.
const std::map<std::string, std::string, std::less<>>& bundles();
// Only for agents that run outside the pane server.
std::optional<std::string> bundle(const VornShared::Entry& entry);

}  // namespace OpenWhere

// Tells of each waiting reply once; replies already waiting when it first
// looks are never told.
struct ReplyWatch {
  std::map<std::string, std::string> told;  // entry id → the reply's question text
  bool primed = false;

  // `may`: whether the person may be told now; untold replies wait for a later call.
  std::vector<VornShared::Entry> toTell(const std::vector<VornShared::Entry>& entries, bool may);
  bool operator==(const ReplyWatch&) const = default;
};

}  // namespace VornKit
