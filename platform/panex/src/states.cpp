#include "states.h"

#include <array>
#include <span>

namespace panex::states {

namespace {

struct Marks {
  std::string_view kind;
  std::array<std::string_view, 8> blocked;  // any of them: a question is up
  std::string_view working;                 // the hint shown while a turn runs
  std::array<std::string_view, 2> idle;     // any of them: drawn with the prompt that waits for input
};

// Claude Code's dialogs end in "esc to cancel"; Codex's approvals, forms,
// folder trust, sign-in, plan prompt and start-up dialogs name their Enter.
// OpenCode draws a dialog over several frames, its heading first, so it is
// told by the hint row drawn last (its permission dialogs' buttons, its
// questions' keys): a frame with the heading alone is no question yet.
// Claude Code's footer names its mode; in any but the manual one it gives
// the mode's cycling key where "? for shortcuts" stood.
// A screen with none of them and no drawn prompt is one still starting up:
// it says nothing yet.
constexpr std::array<Marks, 3> kMarks = {{
    {"claude", {"esc to cancel", "Esc to cancel"}, "esc to interrupt", {"? for shortcuts", "(shift+tab to cycle)"}},
    {"codex",
     {"Press enter to confirm", "enter to submit", "enter continue", "Press enter to continue", "enter select",
      "enter confirm", "enter/esc confirm"},
     "esc to interrupt",
     {"? for shortcuts"}},
    {"opencode", {"⇆ select", "esc dismiss"}, "esc interrupt", {"ctrl+p commands"}},
}};

bool shows(std::string_view visible, std::span<const std::string_view> texts) {
  for (std::string_view text : texts)
    if (!text.empty() && visible.find(text) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::optional<std::string> from_screen(std::string_view kind, std::string_view visible) {
  for (const Marks& marks : kMarks) {
    if (marks.kind != kind) continue;
    if (shows(visible, marks.blocked)) return "blocked";
    if (visible.find(marks.working) != std::string_view::npos) return "working";
    if (shows(visible, marks.idle)) return "idle";
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace panex::states
