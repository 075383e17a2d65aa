// How the inbox window arranges the agents: tabs (All, This Mac, Cloud)
// with an optional filter by agent kind, the entries of conductor runs
// apart, then one section per state, where agents idle for an hour or more
// fold into the Idle section's quiet part. Pure functions of their
// arguments; the window keeps its scope, the model its selection.
#pragma once

#include "vornshared/codable/date.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/task.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace VornKit {

// An agent on the cloud machine, and a task there.
bool inCloud(const VornShared::Entry& entry);
bool inCloud(const VornShared::TaskRecap& recap);
// Done, not failed, and its changes wait for something (a commit, a push).
bool isReady(const VornShared::TaskRecap& recap);

enum class InboxTab { all, thisMac, cloud };

// In the order the window offers them.
inline constexpr std::array<InboxTab, 3> inboxTabs{InboxTab::all, InboxTab::thisMac, InboxTab::cloud};

std::string_view id(InboxTab tab);  // its raw value: "all", "thisMac", "cloud"
std::optional<InboxTab> inboxTab(std::string_view id);
std::string title(InboxTab tab);
int number(InboxTab tab);  // its place among the tabs, from 1
bool holds(InboxTab tab, const VornShared::Entry& entry);
bool holds(InboxTab tab, const VornShared::TaskRecap& recap);

struct InboxScope {
  InboxTab tab = InboxTab::all;
  std::optional<std::string> kind;  // a kind's display name; none: every kind

  bool matches(const VornShared::Entry& entry) const;
  // An entry that needs the person shows under every tab and filter.
  bool shows(const VornShared::Entry& entry) const;
  // Recaps hide whenever a kind is chosen.
  bool shows(const VornShared::TaskRecap& recap) const;
  // All, every kind, when one of the entries needs the person and this scope hides it.
  InboxScope revealing(const std::vector<VornShared::Entry>& entries) const;
  // The same, for the entries that just arrived.
  InboxScope revealing(const std::vector<VornShared::Entry>& entries, const std::set<std::string>& arrived) const;
  // The kind stays only when the new tab has it.
  InboxScope picking(InboxTab tab, const std::vector<VornShared::Entry>& in) const;
  // Choosing the kind already chosen clears the filter.
  InboxScope filtering(const std::optional<std::string>& kind) const;
  static std::string kindName(std::string_view rawKind);
  bool operator==(const InboxScope&) const = default;
};

// One agent kind under a tab, for the filter menu.
struct InboxKind {
  std::string name;
  std::string kind;  // the raw kind of the first entry with this name
  int count = 0;
  bool operator==(const InboxKind&) const = default;
};

enum class InboxGroup { needsYou, waitingReply, ready, working, done, idle };

inline constexpr std::array<InboxGroup, 6> inboxGroups{InboxGroup::needsYou, InboxGroup::waitingReply,
                                                       InboxGroup::ready,    InboxGroup::working,
                                                       InboxGroup::done,     InboxGroup::idle};

std::string_view rawValue(InboxGroup group);
// The group of one of the six raw values; none for any other text.
std::optional<InboxGroup> inboxGroup(std::string_view raw);
std::string title(InboxGroup group);
// `ready`: the agent's finished task waits for the person.
InboxGroup groupOf(const VornShared::Entry& entry, bool ready);
InboxGroup groupOf(const VornShared::TaskRecap& recap);

struct InboxSection {
  InboxGroup group = InboxGroup::needsYou;
  std::vector<VornShared::Entry> entries;
  std::vector<VornShared::TaskRecap> recaps;
  std::vector<VornShared::Entry> quiet;  // only ever in the Idle section

  std::string_view id() const { return rawValue(group); }
  std::size_t count() const { return entries.size() + recaps.size() + quiet.size(); }
  bool operator==(const InboxSection&) const = default;
};

struct InboxShown {
  std::vector<VornShared::Entry> conducted;  // entries of known conductor runs
  std::vector<InboxSection> sections;        // empty ones left out
  // The conducted entries, then each section's entries (and its quiet ones when shown).
  std::vector<VornShared::Entry> order;
  bool showsQuiet = false;
  bool operator==(const InboxShown&) const = default;
};

namespace InboxLayout {

inline constexpr double quietAfter = 3600;  // seconds

// The kinds the tab holds, most entries first, then by name.
std::vector<InboxKind> kinds(const std::vector<VornShared::Entry>& entries, InboxTab in);
int count(const std::vector<VornShared::Entry>& entries, InboxTab in);
inline bool showsFilter(const std::vector<InboxKind>& kinds) { return kinds.size() > 1; }
// `ready`: targets of agents whose finished task waits for the person.
std::vector<InboxSection> sections(std::vector<VornShared::Entry> entries,
                                   const std::vector<VornShared::TaskRecap>& recaps, const std::set<std::string>& ready,
                                   VornShared::Date now);
bool isLongQuiet(const VornShared::Entry& entry, VornShared::Date now);
// Seconds since the agent went quiet, never negative.
double quietFor(const VornShared::Entry& entry, VornShared::Date now);
std::string quietLine(long long count);
std::string label(const InboxSection& section);

}  // namespace InboxLayout
}  // namespace VornKit
