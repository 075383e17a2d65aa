#include "watcher/watcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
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
      settings_("settings lock", settings::Settings::load()),
      vibes_("vibes lock", *options.clock),
      options_(std::move(options)) {}

void Watcher::log(const std::string& line) const {
  if (options_.log) return options_.log(line);
  fmt::print(stderr, "{}\n", line);
}

std::optional<question::Question> Watcher::question_for(const panex::Agent& agent) const {
  // These two kinds' parsers need the colours, which only a pane read keeps.
  const bool by_pane = agent_kind::is(agent.agent, {agent_kind::Kind::opencode, agent_kind::Kind::vibe});
  auto screen = by_pane ? source_.read_pane(agent.pane_id) : source_.read_agent(agent.name.value_or(agent.pane_id));
  if (!screen || screen->empty()) return std::nullopt;
  return question::parse_for(agent.agent, *screen);
}

std::expected<std::vector<std::string>, panex::Error> Watcher::sweep() {
  {
    auto scan = vibes_.lock();
    VibeFlocket panes(source_);
    (void)scan->sweep(panes);
  }
  auto agents = source_.list_agents();
  if (!agents) {
    inbox_->lock()->retain_panes(origin_, {});
    return std::unexpected(agents.error());
  }
  auto ids = pane_ids(*agents);
  std::vector<std::optional<question::Question>> questions;
  questions.reserve(agents->size());
  for (const auto& agent : *agents) questions.push_back(question_for(agent));
  {
    auto in = inbox_->lock();
    in->retain_panes(origin_, ids);
    for (size_t i = 0; i < agents->size(); ++i) in->upsert(origin_, (*agents)[i], std::move(questions[i]));
  }
  auto fresh = settings::Settings::load();
  *settings_.lock() = std::move(fresh);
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
  auto agents = source_.list_agents();
  if (!agents) {
    log(fmt::format("watcher: couldn't refresh a pane, will catch it on the next sweep: {}", agents.error().text()));
    return;
  }
  auto agent = std::ranges::find(*agents, pane_id, &panex::Agent::pane_id);
  if (agent != agents->end()) {
    auto question = question_for(*agent);
    inbox_->lock()->upsert(origin_, *agent, std::move(question));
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
  auto events = panex::socket::Events::subscribe(socket_path, panes, options_.quiet);
  if (!events) return options_.clock->sleep(kPause);
  for (;;) {
    auto next = events->next_change();
    if (auto* change = std::get_if<panex::socket::StatusChange>(&next)) {
      refresh(change->pane_id);
    } else if (std::holds_alternative<panex::socket::Quiet>(next)) {
      auto swept = sweep();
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
