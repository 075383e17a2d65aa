/*
 * Works out what an agent's page shows, from plain values and without keeping state between calls.
 * AgentHue hashes identifiers to palette slots and resolves clashes among the agents shown
 * together. AgentFrame turns an Entry into its header text and cloud button, where the "cloud:"
 * prefix of the target decides which rules apply. It also picks the keyboard hints and folds runs
 * of tool activity in a conversation into single blocks.
 */
#include "vornkit/agents/agent_frame.h"

#include "vornshared/words/localized.h"

#include <algorithm>
#include <set>

namespace VornKit {

using VornShared::Entry;
using VornShared::EntryMark;
using VornShared::L;

namespace AgentHue {

// Built once, on first use, and shared by reference. preferredSlot and assign return indices into
// this order, so reordering the swatches recolours the agents.
const std::array<Swatch, 5>& palette() {
  static const std::array<Swatch, 5> swatches{Swatch{"lime", 0xB6DC6A, 0x51730D}, Swatch{"teal", 0x5AD8C7, 0x0D7769},
                                              Swatch{"periwinkle", 0x8084EF, 0x272BA5},
                                              Swatch{"orchid", 0xE48BE4, 0x8B238B}, Swatch{"pink", 0xEA80B2, 0xA1215D}};
  return swatches;
}

// Bytes are read as unsigned so that non-ASCII ones aren't sign-extended, and the multiplication
// wraps at 32 bits as the hash expects. An empty identifier lands in slot 1. The modulus must
// match the palette's size.
int preferredSlot(std::string_view identifier) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char byte : identifier) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return static_cast<int>(hash % 5);
}

// Duplicates collapse first. Sorting by preferred slot and then by text fixes who chooses first,
// so the input order has no effect, though one more agent can shift another's colour.
std::map<std::string, int> assign(const std::vector<std::string>& identifiers) {
  // Byte order is the text order of the agents' ASCII identifiers.
  std::set<std::string> distinct(identifiers.begin(), identifiers.end());
  std::vector<std::pair<int, std::string>> sorted;
  for (const auto& id : distinct) sorted.emplace_back(preferredSlot(id), id);
  std::sort(sorted.begin(), sorted.end());
  std::map<std::string, int> out;
  std::array<bool, 5> used{};
  for (const auto& [slot, id] : sorted) {
    // The search goes round from the preferred slot: if two agents prefer 4, the second tries 0,
    // then 1. With all five taken it finds nothing, and a sixth agent shares its preferred slot.
    int chosen = slot;
    for (int step = 0; step < 5; ++step)
      if (!used[(slot + step) % 5]) {
        chosen = (slot + step) % 5;
        break;
      }
    used[chosen] = true;
    out[id] = chosen;
  }
  return out;
}

}  // namespace AgentHue

namespace AgentFrame {
namespace {

bool inCloud(const Entry& entry) { return entry.target.starts_with("cloud:"); }

constexpr std::string_view workspace = "/workspace/";

// The first component after "/workspace/" of a cloud folder.
std::optional<std::string> workspaceProject(const std::optional<std::string>& cwd) {
  // "/workspace/app/src" and "/workspace//app" both give "app"; "/workspace/" alone gives none.
  if (!cwd || !cwd->starts_with(workspace)) return std::nullopt;
  std::string_view rest(*cwd);
  rest.remove_prefix(workspace.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  return std::string(rest.substr(0, rest.find('/')));
}

std::string withPart(std::string text, const std::optional<std::string>& part) {
  return part ? text + " · " + *part : text;
}

}  // namespace

std::string place(const Entry& entry) { return inCloud(entry) ? L("Di duver") : L("This Mac"); }

std::string abbreviated(const std::string& path, const std::string& home) {
  if (home.empty()) return path;
  if (path == home) return "~";
  // The closing slash keeps a sibling folder from matching: with home "/home/a", "/home/a/x"
  // becomes "~/x" but "/home/ab/x" stays whole.
  auto prefix = home.ends_with('/') ? home : home + "/";
  if (path.starts_with(prefix)) return "~/" + path.substr(prefix.size());
  return path;
}

// A cloud agent is named by its project, else by its workspace folder. A local one prefers the
// working folder, then the root, then the project. With none of these the result is none, even if
// a branch is known.
std::optional<std::string> folder(const Entry& entry, const std::string& home) {
  std::optional<std::string> found;
  if (inCloud(entry)) {
    found = entry.project ? entry.project : workspaceProject(entry.cwd);
  } else if (entry.cwd) {
    found = abbreviated(*entry.cwd, home);
  } else if (entry.root) {
    found = abbreviated(*entry.root, home);
  } else {
    found = entry.project;
  }
  if (!found) return std::nullopt;
  return withPart(*found, entry.branch);
}

std::string trail(const Entry& entry, const std::string& home) { return withPart(place(entry), folder(entry, home)); }

std::string statusLine(const Entry& entry, const std::string& home) {
  return AgentHeader::status(entry) + " · " + trail(entry, home);
}

// For a cloud agent the choice is between ways to bring it back, and the mark plays no part. For a
// local one the mark decides first and the origin after it.
std::optional<CloudButton> cloudButton(const Entry& entry, const std::optional<EntryMark>& mark) {
  if (inCloud(entry)) {
    if (entry.moved) return CloudButton::bringBackMoved;
    if (entry.project || workspaceProject(entry.cwd)) return CloudButton::bringBack;
    return std::nullopt;
  }
  const auto& used = mark ? mark : entry.mark;
  if (used) switch (used->state) {
      case EntryMark::State::ready:
        return CloudButton::moveOne;
      case EntryMark::State::moving:
        return std::nullopt;
      case EntryMark::State::moved:
        return CloudButton::bringBackMoved;
      // Sending and failed settle nothing by themselves; like a missing mark, they leave the
      // choice to the origin check below.
      case EntryMark::State::sending:
      case EntryMark::State::failed:
        break;
    }
  if (entry.origin != VornShared::Origin::elsewhere) return CloudButton::send;
  return std::nullopt;
}

// The order of the list is fixed, with esc last. confirming changes the wording in the chat tab
// only.
std::vector<Hint> hints(Tab tab, bool needsYou, bool confirming) {
  std::vector<Hint> out;
  if (needsYou) out.push_back({"1\u20139", L("answer")});
  if (tab == Tab::terminal) {
    out.push_back({"\u23CE", L("send line")});
    out.push_back({"^C", L("interrupt")});
    out.push_back({"T", L("chat")});
  } else {
    out.push_back({"\u23CE", confirming ? L("send anyway") : L("send")});
    out.push_back({"T", L("terminal")});
  }
  out.push_back({"esc", L("back")});
  return out;
}

// Neighbouring activities share one tools block and any other row ends the run: message, two
// activities, message gives three blocks.
std::vector<Block> blocks(const std::vector<ChatItem>& items) {
  std::vector<Block> out;
  for (const auto& row : items) {
    const auto* activity = std::get_if<Activity>(&row.value);
    if (!activity) {
      out.push_back({Block::item{row}});
      continue;
    }
    auto* tools = out.empty() ? nullptr : std::get_if<Block::tools>(&out.back().value);
    if (tools)
      tools->lines.push_back(*activity);
    else
      out.push_back({Block::tools{{*activity}}});
  }
  return out;
}

}  // namespace AgentFrame
}  // namespace VornKit
