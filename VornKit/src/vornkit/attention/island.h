// The notch island's decisions and words, free of drawing: which state it
// shows (first match wins), the status word of an agent, the line under the
// lip and its spoken form, an agent's line in the inbox, the line above a
// question, the submit title, the key hints, and the greeting after an
// absence. Pure functions; texts in the person's language.
#pragma once

#include "vornkit/attention/away_summary.h"
#include "vornkit/attention/finished_watch.h"
#include "vornshared/codable/date.h"
#include "vornshared/models/entry.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace VornKit {

class InboxModel;

struct IslandState {
  struct NeedsYou {
    std::string agent;  // the first such entry's id
    std::string name;   // its strip name
    std::int64_t count = 0;
    bool operator==(const NeedsYou&) const = default;
  };
  struct WaitingReply {
    std::string agent;
    std::string name;
    std::int64_t count = 0;
    bool operator==(const WaitingReply&) const = default;
  };
  struct Peek {
    std::string agent;
    bool operator==(const Peek&) const = default;
  };
  struct Finished {
    std::string name;
    std::int64_t changed = 0;
    bool operator==(const Finished&) const = default;
  };
  struct Talked {
    std::string line;
    bool operator==(const Talked&) const = default;
  };
  enum class Plain { idle, sending, inbox, lip, listening, away };

  std::variant<NeedsYou, WaitingReply, Peek, Finished, Talked, Plain> shown = Plain::idle;

  bool isNeedsYou() const { return std::holds_alternative<NeedsYou>(shown); }
  // Open on an agent, the inbox, voice or the summary after an absence.
  bool isOpen() const;
  bool operator==(const IslandState&) const = default;
};

struct IslandRequest {
  enum class Kind { peek, none, inbox, lip, listening, away };
  Kind kind = Kind::none;
  std::optional<std::string> agent;  // for peek

  static IslandRequest peek(std::optional<std::string> agent) { return {Kind::peek, std::move(agent)}; }
  bool operator==(const IslandRequest&) const = default;
};

namespace Island {

enum class Status { needsYou, waitingReply, working, finished, idle, unknown };

Status status(const VornShared::Entry& entry);
std::string word(Status status);

// The greeting after an absence and when it was made; the headline shows it for 600 seconds.
struct Back {
  std::string words;
  VornShared::Date at;

  // None when nothing finished while the person was away.
  static std::optional<Back> of(const AwaySummary& summary, VornShared::Date at);
  bool operator==(const Back&) const = default;
};

inline constexpr std::chrono::seconds backFor{600};

inline const std::array<std::string, 16> emojis{"🦊", "🐙", "🦉", "🐢", "🦋", "🐳", "🌵", "🍄",
                                                "🪐", "🌻", "🐝", "🦜", "🐧", "🦔", "🍋", "🚀"};

using Hint = std::pair<std::string, std::string>;  // the key, what it does

// ("J K", "move"), ("1–9", "answer"), ("⏎", "open"), ("/", "new request"), made once.
const std::vector<Hint>& inboxHints();

struct Shown {
  const std::vector<VornShared::Entry>& entries;  // in display order
  bool held = false;                              // answers are held or being sent
  IslandRequest request;
  std::optional<std::string> finished;  // the agent that just finished
  std::int64_t changed = 0;
  std::optional<std::string> heldFor;  // whose answer was held last
  std::optional<std::string> talked;
};

IslandState state(const Shown& shown);
// The same from the inbox's rows and held answers.
IslandState state(const InboxModel& inbox, const IslandRequest& request, const std::optional<FinishedNotice>& finished,
                  bool pending, const std::optional<std::string>& talked);

// Its project, else its title, else its target.
std::string stripName(const VornShared::Entry& entry);
// The FNV-1a hash of the strip name modulo `count`; 0 for no tiles.
std::int64_t tile(const VornShared::Entry& entry, std::uint64_t count);
std::string emoji(const VornShared::Entry& entry);
// The first letter or digit, lowercased; "·" when there is none.
std::string tileLetter(std::string_view text);

std::optional<std::string> headline(const std::vector<VornShared::Entry>& entries, const std::optional<Back>& back,
                                    VornShared::Date now);
std::string lipLine(const std::vector<VornShared::Entry>& entries, const std::optional<Back>& back,
                    VornShared::Date now);
std::string lipSpoken(const std::vector<VornShared::Entry>& entries, const std::optional<Back>& back,
                      VornShared::Date now);
std::string spoken(std::int64_t waiting);

std::optional<std::string> eyebrow(const VornShared::Question& question);
std::string submitTitle(std::int64_t ticked, bool last);
std::vector<Hint> hints(const std::optional<VornShared::Question>& question, std::int64_t asking);

std::string inboxLine(const VornShared::Entry& entry, VornShared::Date now);
std::string agentCount(std::int64_t count);

}  // namespace Island
}  // namespace VornKit
