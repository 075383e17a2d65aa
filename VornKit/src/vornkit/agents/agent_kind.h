// An agent as the views name and draw it: its kind with a display name and
// a dot colour, the lines of its conversation view, its header words, and
// a provider's sign-in line. Pure functions of their arguments, callable
// from any thread; the one fixed table is built on first use.
#pragma once

#include "vornkit/agents/agent_replies.h"
#include "vornkit/helpers/calendar.h"
#include "vornkit/settings/vorn_settings.h"
#include "vornshared/codable/date.h"
#include "vornshared/models/agent_kinds.h"
#include "vornshared/models/entry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VornKit {

struct AgentKind {
  std::optional<VornShared::KnownKind> known;  // none: another kind
  std::string other;                           // the display name, only for another kind

  static AgentKind init(std::string_view identifier);
  std::string name() const;
  std::uint32_t dot() const;  // 0xRRGGBB
  // Lower-case identifier → display name, for kinds beyond the five.
  static const std::map<std::string, std::string, std::less<>>& names();
  bool operator==(const AgentKind&) const = default;
};

// A run of tool uses of one sort: "Ran 3 commands · 12s".
struct Activity {
  enum class Kind { asked, ran, edited, read, searched, other };

  Kind kind = Kind::other;
  std::int64_t count = 1;
  std::optional<std::uint64_t> tookMs;
  bool failed = false;
  std::vector<std::string> details;

  static Kind kindOf(std::string_view toolName);
  std::string what() const;
  std::optional<std::string> took() const;
  std::string line() const;
  bool operator==(const Activity&) const = default;
};

// "2m 5s" or "12s".
std::string durationText(std::uint64_t ms);

struct ChatItem {
  struct divider {
    std::string text;
    bool operator==(const divider&) const = default;
  };
  struct you {
    std::string text;
    bool operator==(const you&) const = default;
  };
  struct agent {
    std::string text;
    bool operator==(const agent&) const = default;
  };
  std::variant<divider, you, agent, Activity> value;
  bool operator==(const ChatItem&) const = default;
};

namespace ChatLayout {

// The rows of the conversation view, oldest first.
std::vector<ChatItem> items(const std::vector<ChatMessage>& messages, VornShared::Date now, const Calendar& calendar);
// "09:05" in the calendar's zone.
std::string timeOfDay(VornShared::Date date, const Calendar& calendar);
// "Today 09:05", "Yesterday 18:30", else day and month with the time.
std::string dayText(VornShared::Date date, VornShared::Date now, const Calendar& calendar);

}  // namespace ChatLayout

namespace AgentHeader {

std::string status(const VornShared::Entry& entry);
// Project (or folder) and branch; empty with neither.
std::string place(const VornShared::Entry& entry);

}  // namespace AgentHeader

// "Claude · signed in · Max".
std::string line(const ProviderStatus& status);

// The last "/"-separated component that isn't empty; none for none.
std::optional<std::string> lastComponent(std::string_view path);

}  // namespace VornKit
