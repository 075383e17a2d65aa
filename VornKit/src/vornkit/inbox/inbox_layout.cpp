/*
 * Sorts agents and task recaps into tabs, filter kinds and state sections, working from the
 * arguments alone. Whether something is in the cloud is decided by inCloud, and the tab tests,
 * scopes and kind counts reach it through holds. A scope isn't changed in place: picking,
 * filtering and revealing return one for the caller to keep. For the window's body, groupOf gives
 * each entry and recap a single group, then sections walks inboxGroups in order and sets the long
 * idle entries apart.
 */
#include "vornkit/inbox/inbox_layout.h"

#include "vornkit/agents/agent_kind.h"

#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

using VornShared::AgentState;
using VornShared::Entry;
using VornShared::L;
using VornShared::TaskRecap;

bool inCloud(const Entry& entry) { return entry.target.starts_with("cloud:"); }

// A recap counts as cloud by its task id or, failing that, by a folder below /workspace/.
// Something other than a slash must follow the prefix: /workspace/app is in the cloud, /workspace/
// and /workspace// are not.
bool inCloud(const TaskRecap& recap) {
  if (recap.taskId.starts_with("cloud:")) return true;
  constexpr std::string_view workspace = "/workspace/";
  if (!recap.folder.starts_with(workspace)) return false;
  return recap.folder.find_first_not_of('/', workspace.size()) != std::string::npos;
}

// git is optional, so it is tested before waiting is read; a finished task without it falls to
// Done in groupOf.
bool isReady(const TaskRecap& recap) {
  return recap.state == TaskRecap::State::done && !recap.failed && recap.git && recap.git->waiting;
}

std::string_view id(InboxTab tab) {
  switch (tab) {
    case InboxTab::thisMac:
      return "thisMac";
    case InboxTab::cloud:
      return "cloud";
    case InboxTab::all:
      break;
  }
  return "all";
}

// Compares with what id returns, so the two directions can't disagree. The match is exact: "Cloud"
// with a capital gives none.
std::optional<InboxTab> inboxTab(std::string_view raw) {
  for (auto tab : inboxTabs)
    if (id(tab) == raw) return tab;
  return std::nullopt;
}

std::string title(InboxTab tab) {
  switch (tab) {
    case InboxTab::thisMac:
      return L("This Mac");
    case InboxTab::cloud:
      return L("Cloud");
    case InboxTab::all:
      break;
  }
  return L("All");
}

// Counts from the position in inboxTabs, so reordering that array renumbers the tabs: cloud sits
// at index 2 and gives 3.
int number(InboxTab tab) {
  return static_cast<int>(std::find(inboxTabs.begin(), inboxTabs.end(), tab) - inboxTabs.begin()) + 1;
}

// This Mac is simply whatever isn't in the cloud: for such an entry both sides of the comparison
// are false, which makes them equal. So an entry is under All and exactly one other tab.
bool holds(InboxTab tab, const Entry& entry) {
  return tab == InboxTab::all || (tab == InboxTab::cloud) == inCloud(entry);
}

bool holds(InboxTab tab, const TaskRecap& recap) {
  return tab == InboxTab::all || (tab == InboxTab::cloud) == inCloud(recap);
}

bool InboxScope::matches(const Entry& entry) const {
  return holds(tab, entry) && (!kind || kindName(entry.kind) == *kind);
}

bool InboxScope::shows(const Entry& entry) const { return entry.needsYou || matches(entry); }

bool InboxScope::shows(const TaskRecap& recap) const { return holds(tab, recap) && !kind; }

// Tests matches rather than shows, because shows is true for whatever needs the person and would
// never report it as hidden.
InboxScope InboxScope::revealing(const std::vector<Entry>& entries) const {
  bool hidden = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.needsYou && !matches(e); });
  return hidden ? InboxScope{InboxTab::all, std::nullopt} : *this;
}

// Looks only at the arrivals, so an older hidden question doesn't pull the person out of the scope
// they chose. With no arrivals the scope comes back unchanged.
InboxScope InboxScope::revealing(const std::vector<Entry>& entries, const std::set<std::string>& arrived) const {
  std::vector<Entry> fresh;
  for (const auto& entry : entries)
    if (arrived.contains(entry.id())) fresh.push_back(entry);
  return revealing(fresh);
}

InboxScope InboxScope::picking(InboxTab to, const std::vector<Entry>& in) const {
  if (!kind) return {to, std::nullopt};
  auto there = InboxLayout::kinds(in, to);
  bool kept = std::any_of(there.begin(), there.end(), [&](const InboxKind& k) { return k.name == *kind; });
  return {to, kept ? kind : std::nullopt};
}

InboxScope InboxScope::filtering(const std::optional<std::string>& chosen) const {
  return {tab, chosen == kind ? std::nullopt : chosen};
}

std::string InboxScope::kindName(std::string_view rawKind) { return AgentKind::init(rawKind).name(); }

std::string_view rawValue(InboxGroup group) {
  switch (group) {
    case InboxGroup::waitingReply:
      return "waitingReply";
    case InboxGroup::ready:
      return "ready";
    case InboxGroup::working:
      return "working";
    case InboxGroup::done:
      return "done";
    case InboxGroup::idle:
      return "idle";
    case InboxGroup::needsYou:
      break;
  }
  return "needsYou";
}

std::optional<InboxGroup> inboxGroup(std::string_view raw) {
  for (auto group : inboxGroups)
    if (rawValue(group) == raw) return group;
  return std::nullopt;
}

std::string title(InboxGroup group) {
  switch (group) {
    case InboxGroup::waitingReply:
      return L("Waiting for your reply");
    case InboxGroup::ready:
      return L("Ready");
    case InboxGroup::working:
      return L("Working");
    case InboxGroup::done:
      return L("Done");
    case InboxGroup::idle:
      return L("Idle");
    case InboxGroup::needsYou:
      break;
  }
  return L("Needs you");
}

// The order of the tests decides. A question beats everything, work in progress beats a pending
// reply and a finished task, and ready beats done and idle. An entry with waitingReply set that
// reports working therefore lands in Working.
InboxGroup groupOf(const Entry& entry, bool ready) {
  if (entry.needsYou) return InboxGroup::needsYou;
  if (entry.waitingReply && entry.reported != AgentState::working) return InboxGroup::waitingReply;
  if (entry.reported == AgentState::working) return InboxGroup::working;
  if (ready) return InboxGroup::ready;
  return entry.reported == AgentState::done ? InboxGroup::done : InboxGroup::idle;
}

InboxGroup groupOf(const TaskRecap& recap) {
  switch (recap.state) {
    case TaskRecap::State::working:
      return InboxGroup::working;
    case TaskRecap::State::needsYou:
      return InboxGroup::needsYou;
    case TaskRecap::State::done:
      break;
  }
  return isReady(recap) ? InboxGroup::ready : InboxGroup::done;
}

namespace InboxLayout {

std::vector<InboxKind> kinds(const std::vector<Entry>& entries, InboxTab in) {
  std::vector<InboxKind> out;
  for (const auto& entry : entries) {
    if (!holds(in, entry)) continue;
    auto name = InboxScope::kindName(entry.kind);
    // Entries merge by display name, so two raw kinds that share a name become one item with their
    // counts added.
    auto found = std::find_if(out.begin(), out.end(), [&](const InboxKind& k) { return k.name == name; });
    if (found == out.end())
      out.push_back({name, entry.kind, 1});
    else
      ++found->count;
  }
  // Names are unique in out, so ties always resolve the same way: b with 1, c with 3 and a with 1
  // come out as c, a, b.
  std::sort(out.begin(), out.end(), [](const InboxKind& a, const InboxKind& b) {
    return a.count != b.count ? a.count > b.count : a.name < b.name;
  });
  return out;
}

int count(const std::vector<Entry>& entries, InboxTab in) {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return holds(in, e); }));
}

// Without quietSince the start is worked back from waitedMs, so 90000 gives 90 seconds. A
// quietSince later than now gives 0.
double quietFor(const Entry& entry, VornShared::Date now) {
  auto start =
      entry.quietSince
          ? *entry.quietSince
          : now - std::chrono::duration_cast<VornShared::Date::duration>(std::chrono::milliseconds(entry.waitedMs));
  return std::max(0.0, std::chrono::duration<double>(now - start).count());
}

// Ready isn't considered here; sections asks only about entries it has already put in Idle.
// Exactly 3600 seconds is enough to count.
bool isLongQuiet(const Entry& entry, VornShared::Date now) {
  return groupOf(entry, false) == InboxGroup::idle && quietFor(entry, now) >= quietAfter;
}

std::vector<InboxSection> sections(std::vector<Entry> entries, const std::vector<TaskRecap>& recaps,
                                   const std::set<std::string>& ready, VornShared::Date now) {
  // Groups are settled before the loop below, which moves entries out: a moved-from entry could no
  // longer be classified. Each entry has one group, so it is moved only once.
  std::vector<InboxGroup> groups;
  groups.reserve(entries.size());
  for (const auto& entry : entries) groups.push_back(groupOf(entry, ready.contains(entry.target)));
  std::vector<InboxSection> out;
  for (auto group : inboxGroups) {
    InboxSection section{.group = group};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (groups[i] != group) continue;
      // Only idle agents fold; an entry equal to a quiet one is quiet itself.
      bool quiet = group == InboxGroup::idle && isLongQuiet(entries[i], now);
      (quiet ? section.quiet : section.entries).push_back(std::move(entries[i]));
    }
    for (const auto& recap : recaps)
      if (groupOf(recap) == group) section.recaps.push_back(recap);
    if (section.count() > 0) out.push_back(std::move(section));
  }
  return out;
}

std::string quietLine(long long count) {
  return count == 1 ? L("1 idle for over an hour") : L("%lld idle for over an hour", {count});
}

// The number includes recaps and folded entries: three idle entries and two quiet ones read as 5.
std::string label(const InboxSection& section) {
  return title(section.group) + " · " + std::to_string(section.count());
}

}  // namespace InboxLayout
}  // namespace VornKit
