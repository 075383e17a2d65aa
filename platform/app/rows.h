// What the inbox window says, as lines of text both faces of the app draw:
// the header's island line, the tabs, the section labels and, for each
// row, its agent's name, kind and state, what it asks with the command,
// its risk level and reason, its explanation, why it asks, its choices,
// the answer held for it and a refusal. Names and texts come from the
// agents' screens, so every line is free of control codes.
#pragma once

#include "port.h"
#include "say.h"

#include <string>
#include <vector>

namespace VornApp {

// The keys that act on a held answer, as the face that draws it takes them.
struct HeldKeys {
  std::string undo;
  std::string sendNow;
};

// What the entry's question asks: the command, its risk, why it asks and
// the choices, as its row shows them under the agent's name.
void questionLines(const Entry& entry, std::vector<Line>& out);
// One listed entry; its first line names the agent.
std::vector<Line> entryLines(const Port& port, const Entry& entry, bool selected, const HeldKeys& keys);
// A task whose agent isn't listed.
Line recapLine(const VornShared::TaskRecap& recap);
// The tabs with their counts and, when more than one kind is listed, the kinds.
std::string tabsLine(const Port& port, const Window& window);
// The service's state when it isn't simply answering: its banner.
std::optional<std::string> bannerLine(const Port& port);

// One block of the listing: a section label or an entry's row.
struct Block {
  std::optional<std::string> entry;  // the entry's id, for a row
  std::vector<Line> lines;
};
// The listing in the window's order: conducted rows, then each section.
std::vector<Block> listing(const Port& port, const Window& window, const VornKit::InboxShown& shown,
                           const HeldKeys& keys);

}  // namespace VornApp
