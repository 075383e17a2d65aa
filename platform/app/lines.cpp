/*
 * Prints the inbox as plain text: each draw builds the whole output as one string and compares it
 * with the last one printed. The row numbers are handed to the commands along with the text, so a
 * typed number can be matched to its entry.
 */
#include "lines.h"

#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <cstdio>

namespace VornApp {

namespace {

const HeldKeys kKeys{"u", "n"};

}  // namespace

std::string withTypedUndo(std::string text) {
  using VornShared::L;
  // Both phrases are looked up in the person's language, so they match the model's localized text;
  // a text with neither comes back unchanged.
  for (const auto& [screen, typed] :
       {std::pair{L("Press Escape to undo."), L("Type u to undo.")}, std::pair{L(" · Esc to undo"), L(" · u to undo")}})
    if (auto at = text.find(screen); at != std::string::npos) text.replace(at, screen.size(), typed);
  return text;
}

void Lines::draw(bool again) {
  const auto& window = commands_.window;
  auto shown = port_.shown(window);
  std::string out =
      fmt::format("\n── Vorn: {}{}\n", port_.summary(), port_.connected() ? "" : VornShared::L(" (not connected)"));
  if (auto banner = bannerLine(port_)) out += "   " + *banner + "\n";
  out += "   " + tabsLine(port_, window) + "\n";
  std::vector<std::string> numbered;
  for (const auto& block : listing(port_, window, shown, kKeys))
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
      // Only the first line of an entry's block takes a number; its further lines are indented to
      // match.
      if (block.entry && i == 0) {
        numbered.push_back(*block.entry);
        out += fmt::format("{:3}.{}\n", numbered.size(), block.lines[i].text);
      } else {
        out += (block.entry ? "    " : "   ") + block.lines[i].text + "\n";
      }
    }
  if (auto bar = port_.undoBar()) out += "   " + withTypedUndo(*bar) + "\n";
  if (out == last_ && !again) return;
  last_ = out;
  // Replaced only when the text is really printed, so the numbers keep meaning the rows last seen.
  commands_.numbered = std::move(numbered);
  std::fputs((out + "> ").c_str(), stdout);
  std::fflush(stdout);
}

void Lines::island(const std::string& line) {
  if (line == island_) return;
  island_ = line;
  fmt::print("   {}\n", line);
  std::fflush(stdout);
}

}  // namespace VornApp
