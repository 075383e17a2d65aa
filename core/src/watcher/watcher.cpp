#include "watcher/watcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <variant>

#include "agent_kind/agent_kind.h"
#include "alert/alert.h"
#include "alert_post/alert_post.h"
#include "panex/events.h"
#include "question/parse.h"

namespace watcher {
namespace {

using namespace std::chrono_literals;

constexpr auto kPause = 1s;  // after a failed sweep or subscription
// Between looks again at a dialog still being drawn, and how long after
// the last event it is looked at so: OpenCode draws a web fetch's address
// a second after the dialog's buttons.
constexpr std::chrono::milliseconds kRelook = 20ms;
constexpr std::chrono::milliseconds kDrawing = 3s;

panex::Origin origin_of(const panex::Flocket& flocket) {
  if (flocket.outside) return panex::Origin::Elsewhere;
  return flocket.session_name ? panex::Origin::Vorn : panex::Origin::Yours;
}

// How the log lines name the instance.
std::string_view instance_word(panex::Origin origin) {
  switch (origin) {
    case panex::Origin::Yours:
      return "your";
    case panex::Origin::Vorn:
      return "Vorn's";
    case panex::Origin::Elsewhere:
      return "another";
  }
  return "another";
}

std::vector<std::string> pane_ids(const std::vector<panex::Agent>& agents) {
  std::vector<std::string> ids;
  ids.reserve(agents.size());
  for (const auto& agent : agents) ids.push_back(agent.pane_id);
  return ids;
}

}  // namespace

Watcher::Watcher(panex::Flocket flocket, locks::Shared<inbox::Inbox> inbox, Options options)
    : flocket_(std::move(flocket)),
      source_(Source::detect(flocket_)),
      origin_(origin_of(flocket_)),
      inbox_(std::move(inbox)),
      settings_("settings lock", kept_settings_.now()),
      vibes_("vibes lock", *options.clock),
      options_(std::move(options)) {}

void Watcher::log(const std::string& line) const {
  if (options_.log) return options_.log(line);
  fmt::print(stderr, "{}\n", line);
}

Watcher::Reading Watcher::read(const panex::Agent& agent) const {
  // These two kinds' parsers need the colours, which only a pane read keeps.
  const bool by_pane = agent_kind::is(agent.agent, {agent_kind::Kind::opencode, agent_kind::Kind::vibe});
  auto screen = by_pane ? source_.read_pane(agent.pane_id) : source_.read_agent(agent.name.value_or(agent.pane_id));
  if (!screen) return {};
  if (screen->empty()) return {.read = true};
  return {.read = true, .question = question::parse_for(agent.agent, *screen)};
}

std::optional<question::Question> Watcher::question_for(const panex::Agent& agent) const {
  return read(agent).question;
}

bool Watcher::unmoved(const panex::Agent& agent, const inbox::Inbox& in) const {
  // The pane server tells these kinds' states from their screens (Vibe's
  // from the scan's reports), so a question coming up is a state change.
  using agent_kind::Kind;
  if (!agent_kind::is(agent.agent, {Kind::claude, Kind::codex, Kind::opencode, Kind::vibe})) return false;
  const auto last = read_.find(agent.pane_id);
  if (last == read_.end() || last->second != agent) return false;
  // A question on screen may give way to the next without a state change.
  const inbox::Entry* entry = in.get(origin_, agent.pane_id);
  return entry && !entry->question && entry->reported != panex::AgentState::Blocked;
}

std::expected<std::vector<panex::Agent>, panex::Error> Watcher::list_agents() {
  auto agents = source_.list_agents();
  if (agents && origin_ == panex::Origin::Vorn)
    std::erase_if(*agents, [](const panex::Agent& agent) { return vibe::hidden(agent.pane_id); });
  return agents;
}

std::expected<std::vector<std::string>, panex::Error> Watcher::sweep(Screens screens) {
  if (auto scan = vibes_.lock(); screens == Screens::all || scan->due()) {
    VibeFlocket panes(source_);
    (void)scan->sweep(panes);
  }
  auto agents = list_agents();
  if (!agents) {
    read_.clear();
    inbox_->lock()->retain_panes(origin_, {});
    return std::unexpected(agents.error());
  }
  auto ids = pane_ids(*agents);
  std::vector<bool> skipped(agents->size(), false);
  if (screens == Screens::moved) {
    auto in = inbox_->lock();
    for (size_t i = 0; i < agents->size(); ++i) skipped[i] = unmoved((*agents)[i], *in);
  }
  std::vector<Reading> readings(agents->size());
  for (size_t i = 0; i < agents->size(); ++i) {
    if (skipped[i]) continue;
    const panex::Agent& agent = (*agents)[i];
    readings[i] = read(agent);
    readings[i].question =
        inbox::rated_outside(*inbox_, {origin_, agent.pane_id}, std::move(readings[i].question), agent.cwd);
  }
  {
    auto in = inbox_->lock();
    in->retain_panes(origin_, ids);
    for (size_t i = 0; i < agents->size(); ++i)
      if (!skipped[i]) in->upsert(origin_, (*agents)[i], std::move(readings[i].question));
  }
  // A skipped agent is the one kept from before: its entry moves over as it is.
  std::map<std::string, panex::Agent> read;
  for (size_t i = 0; i < agents->size(); ++i)
    if (skipped[i])
      read.insert(read_.extract((*agents)[i].pane_id));
    else if (readings[i].read)
      read.emplace((*agents)[i].pane_id, std::move((*agents)[i]));
  read_ = std::move(read);
  const auto& fresh = kept_settings_.now();
  *settings_.lock() = fresh;
  announce();
  return ids;
}

void Watcher::announce() {
  const auto threshold = settings_.lock()->threshold_secs;
  auto due = inbox_->lock()->take_due_for_alert(threshold);
  if (alert::app_is_posting()) return;
  alert::post_in_background(std::move(due));
}

void Watcher::refresh(const std::string& pane_id) {
  auto agents = list_agents();
  if (!agents) {
    log(fmt::format("watcher: couldn't refresh a pane, will catch it on the next sweep: {}", agents.error().text()));
    return;
  }
  auto agent = std::ranges::find(*agents, pane_id, &panex::Agent::pane_id);
  read_.erase(pane_id);
  drawing_.erase(pane_id);
  if (agent != agents->end()) {
    auto reading = read(*agent);
    reading.question = inbox::rated_outside(*inbox_, {origin_, pane_id}, std::move(reading.question), agent->cwd);
    if (reading.read && !reading.question && agent->agent_status == panex::AgentState::Blocked)
      drawing_.insert(pane_id);
    inbox_->lock()->upsert(origin_, *agent, std::move(reading.question));
    if (reading.read) read_.emplace(pane_id, *agent);
  } else {
    inbox_->lock()->remove(origin_, pane_id);
  }
  announce();
}

void Watcher::note_sweep(const std::expected<std::vector<std::string>, panex::Error>& swept) {
  if (!swept && !failing_)
    log(fmt::format("watcher: can't read {} panex, will keep trying: {}", instance_word(origin_),
                    swept.error().text()));
  if (swept && failing_) log(fmt::format("watcher: reading {} panex again", instance_word(origin_)));
  failing_ = !swept;
}

void Watcher::follow(const std::filesystem::path& socket_path, const std::vector<std::string>& panes) {
  // Panes made later are covered too, so that a dialog an agent draws as
  // it starts comes in with its event rather than at the next quiet sweep.
  auto events = panex::socket::Events::subscribe(socket_path, panes, options_.quiet, std::chrono::seconds(30),
                                                 panex::socket::Later::covered);
  if (!events) return options_.clock->sleep(kPause);
  drawing_.clear();
  constexpr std::int64_t relooks = kDrawing / kRelook;
  std::int64_t left = 0;
  // A server with no agent has nothing a quiet sweep could find but what
  // the events bring, or a pane the Vibe scan would look at. Vorn's own
  // instance with no pane at all has not even that: its panes are the
  // service's, each opened for an agent whose events come.
  bool stirred = false;
  const auto idle_within = [&] {
    auto scan = vibes_.lock();
    return !scan->due() || (origin_ == panex::Origin::Vorn && scan->listed_none());
  };
  for (;;) {
    auto next = events->next_change(drawing_.empty() ? std::nullopt : std::optional(kRelook));
    if (auto* change = std::get_if<panex::socket::StatusChange>(&next)) {
      refresh(change->pane_id);
      left = relooks;
      stirred = true;
    } else if (std::holds_alternative<panex::socket::Quiet>(next) && !drawing_.empty()) {
      for (const std::string& pane : std::set(drawing_)) refresh(pane);
      if (--left <= 0) drawing_.clear();
    } else if (std::holds_alternative<panex::socket::Quiet>(next) && panes.empty() && !stirred && idle_within()) {
      announce();  // the alerts' wait is counted in seconds
    } else if (std::holds_alternative<panex::socket::Quiet>(next)) {
      auto swept = sweep(Screens::moved);
      if (!swept)
        log(fmt::format("watcher: couldn't read the flocket this sweep, will retry: {}", swept.error().text()));
      else if (*swept != panes)
        return;
    } else {
      return;
    }
  }
}

void Watcher::round() {
  auto swept = sweep();
  note_sweep(swept);
  auto socket_path = flocket_.socket_path();
  if (!swept || !socket_path) return options_.clock->sleep(kPause);
  follow(*socket_path, *swept);
}

void Watcher::run() {
  for (;;) round();
}

}  // namespace watcher
