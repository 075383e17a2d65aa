/*
 * Finds the panes where Vibe runs and reports each one's state to the pane server. `sweep` lists
 * the panes, forgets those that are gone and passes the rest to `look`, which checks the
 * processes, reads the screen and sends a state when there is something new to say. `due` uses
 * what the last listing left behind to tell whether another sweep is worthwhile. The hidden set is
 * shared by the whole process, while the other state belongs to one `Scan`.
 */
#include <algorithm>
#include <set>

#include "agent_kind/agent_kind.h"
#include "question/parse.h"
#include "sync/sync.h"
#include "text/ansi.h"
#include "text/text.h"
#include "vibe/vibe.h"

namespace vibe {
namespace {

constexpr auto kUnknownPaneRest = std::chrono::seconds(3);

locks::Named<std::set<std::string>>& hidden_panes() {
  static locks::Named<std::set<std::string>> panes("hidden panes lock");
  return panes;
}

bool title_starts(const std::optional<std::string>& title, std::string_view head) {
  return title && title->starts_with(head);
}

bool names_vibe(const std::optional<std::string>& title) { return title && title->find("Vibe") != std::string::npos; }

bool shows_question(std::string_view screen) { return question::parse_with(question::Agent::vibe, screen).has_value(); }

bool shows_input_box(std::string_view screen) {
  const std::string plain = text::strip_ansi(screen);
  const auto lines = text::lines(plain);
  // Written as `i + 1 < size` so that an empty screen doesn't wrap the unsigned count below zero.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (text::trim_start(lines[i]).starts_with("\u2500") && text::trim_start(lines[i + 1]).starts_with(">"))
      return true;
  return false;
}

}  // namespace

bool is_working(const std::optional<std::string>& title, std::string_view screen) {
  if (title_starts(title, ">> ")) return true;
  const std::string plain = text::strip_ansi(screen);
  return std::ranges::any_of(text::lines(plain),
                             [](std::string_view line) { return line.find("to interrupt") != line.npos; });
}

bool is_starting(const std::optional<std::string>& title, std::string_view screen) {
  if (title_starts(title, "? ")) return false;
  return !shows_question(screen) && !is_working(title, screen) && !shows_input_box(screen);
}

StartState start_state(std::string_view screen) {
  // The question is looked for first, so a screen that shows both a question and an input box
  // counts as asking.
  if (shows_question(screen)) return StartState::asking;
  if (shows_input_box(screen)) return StartState::ready;
  return StartState::starting;
}

void hide_pane(const std::string& pane, bool hide) {
  hidden_panes().with([&](std::set<std::string>& panes) {
    if (hide)
      panes.insert(pane);
    else
      panes.erase(pane);
  });
}

bool hidden(const std::string& pane) {
  return hidden_panes().with([&](std::set<std::string>& panes) { return panes.contains(pane); });
}

bool Scan::due() const {
  if (!listed_ || every_sweep_) return true;
  // The cast drops fractions: a listing 2.9 s old counts as 2 s and isn't due yet.
  return std::chrono::duration_cast<std::chrono::seconds>(clock_->now() - *listed_) >= kUnknownPaneRest;
}

std::expected<void, panex::Error> Scan::sweep(Panes& panes) {
  auto listed = panes.list_panes();
  // A failed listing leaves the earlier listing time and the kept states as they were.
  if (!listed) return std::unexpected(listed.error());
  listed_ = clock_->now();
  listed_none_ = listed->empty();
  const auto gone = [&](const std::string& id) {
    return std::ranges::none_of(*listed, [&](const panex::ListedPane& p) { return p.pane_id == id; });
  };
  // Panes that no longer exist are dropped without a release, so a pane that later gets the same
  // id starts out unknown.
  std::erase_if(reported_, [&](const auto& kept) { return gone(kept.first); });
  std::erase_if(last_look_, [&](const auto& kept) { return gone(kept.first); });
  for (const auto& pane : *listed) {
    if (pane.agent && agent_kind::parse(*pane.agent) != agent_kind::Kind::vibe) continue;  // another agent runs there
    if (hidden(pane.pane_id)) continue;
    look(panes, pane, pane.agent.has_value());
  }
  // Worked out after the looks, since they add to and remove from `reported_`.
  every_sweep_ = std::ranges::any_of(*listed, [&](const panex::ListedPane& pane) {
    if (pane.agent) return agent_kind::parse(*pane.agent) == agent_kind::Kind::vibe;
    return reported_.contains(pane.pane_id) || names_vibe(pane.terminal_title);
  });
  return {};
}

void Scan::look(Panes& panes, const panex::ListedPane& pane, bool vibe_agent) {
  const std::string& id = pane.pane_id;
  const bool known = vibe_agent || reported_.contains(id);
  const auto& title = pane.terminal_title;
  // Asking for processes is held back only for a pane with no sign of Vibe. A known pane or a
  // telling title skips this wait, so its state stays fresh.
  if (!known && !names_vibe(title)) {
    const auto now = clock_->now();
    auto last = last_look_.find(id);
    if (last != last_look_.end() &&
        std::chrono::duration_cast<std::chrono::seconds>(now - last->second) < kUnknownPaneRest)
      return;
    last_look_[id] = now;
  }
  auto processes = panes.processes(id);
  // Failing to get the processes doesn't prove that Vibe has left, so the earlier report stands
  // until a later sweep.
  if (!processes) return;
  if (std::ranges::none_of(*processes, [](const panex::ForegroundProcess& p) { return p.is("vibe-rs"); })) {
    if (known) {
      (void)panes.release(id, advance());
      reported_.erase(id);
    }
    return;
  }
  auto screen = panes.screen(id);
  // While Vibe is still drawing, its screen would pass for idle, so nothing is reported yet.
  if (!screen || is_starting(title, *screen)) return;
  panex::AgentState state = panex::AgentState::Idle;
  // Blocked is tested before working: a pending question wins even when "to interrupt" is still on
  // the screen. Idle is what remains.
  if (title_starts(title, "? ") || shows_question(*screen))
    state = panex::AgentState::Blocked;
  else if (is_working(title, *screen))
    state = panex::AgentState::Working;
  auto was = reported_.find(id);
  // An unchanged state is skipped only while the server still shows the agent as Vibe; otherwise
  // the report is sent again to restore it.
  if (vibe_agent && was != reported_.end() && was->second == state) return;
  // The state is kept only when the report succeeds, so a failed one is tried again at the next
  // look.
  if (panes.report(id, state, advance())) reported_[id] = state;
}

uint64_t Scan::advance() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->wall().time_since_epoch()).count();
  // Follows the wall clock but always rises: after 5000, a clock set back to 4000 gives 5001, and
  // one at 9000 gives 9000. Starting from the clock also lets a new scan, whose `seq_` is 0, carry
  // on from large numbers.
  seq_ = std::max(ms < 0 ? uint64_t{0} : static_cast<uint64_t>(ms), seq_ + 1);
  return seq_;
}

}  // namespace vibe
