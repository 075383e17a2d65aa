// An agent's page: the colour it is drawn in among the agents shown
// together, the header lines that say where it runs, the cloud button it
// offers, the keyboard hints at its foot, and its conversation rows grouped
// into blocks. Pure, callable from any thread.
#pragma once

#include "vornkit/agents/agent_kind.h"
#include "vornshared/models/entry.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VornKit {

namespace AgentHue {

struct Swatch {
  std::string name;
  std::uint32_t dark = 0;   // 0xRRGGBB, on a dark appearance
  std::uint32_t light = 0;  // on a light appearance
  bool operator==(const Swatch&) const = default;
};

const std::array<Swatch, 5>& palette();
// The interface's own signal colours, none of them in the palette.
inline constexpr std::array<std::uint32_t, 5> taken{0xF2B544, 0x0A84FF, 0x30D158, 0xFF6961, 0xBF8CFF};

// FNV-1a of the identifier's bytes, modulo 5.
int preferredSlot(std::string_view identifier);
// Distinct indices for up to five distinct identifiers, whatever their order.
std::map<std::string, int> assign(const std::vector<std::string>& identifiers);

}  // namespace AgentHue

namespace AgentFrame {

enum class Tab { chat, terminal };
enum class CloudButton { send, bringBack, moveOne, bringBackMoved };

struct Block {
  struct item {
    ChatItem row;
    bool operator==(const item&) const = default;
  };
  struct tools {
    std::vector<Activity> lines;
    bool operator==(const tools&) const = default;
  };
  std::variant<item, tools> value;
  bool operator==(const Block&) const = default;
};

struct Hint {
  std::string key;
  std::string does;
  bool operator==(const Hint&) const = default;
};

std::string place(const VornShared::Entry& entry);
// "~" for the home folder, "~/rest" inside it.
std::string abbreviated(const std::string& path, const std::string& home);
std::optional<std::string> folder(const VornShared::Entry& entry, const std::string& home);
std::string trail(const VornShared::Entry& entry, const std::string& home);
std::string statusLine(const VornShared::Entry& entry, const std::string& home);
// `mark` stands in for the entry's own mark when given.
std::optional<CloudButton> cloudButton(const VornShared::Entry& entry,
                                       const std::optional<VornShared::EntryMark>& mark = std::nullopt);
std::vector<Hint> hints(Tab tab, bool needsYou, bool confirming);
std::vector<Block> blocks(const std::vector<ChatItem>& items);

}  // namespace AgentFrame
}  // namespace VornKit
