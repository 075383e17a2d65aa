// The method table: every request method by its exact name, its params
// record and its handler. A handler decodes first and does nothing else
// when that fails. Methods whose operations belong to parts of the service
// not built yet still read their params, then answer "not_built_yet".
#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "inbox/inbox.h"
#include "json/decode.h"
#include "panex/server.h"
#include "providers/providers.h"
#include "service/decode.h"
#include "service/params.h"
#include "service/service.h"
#include "service/settings_requests.h"
#include "settings/settings.h"

namespace service {
namespace {

struct Call {
  Service& service;
  std::string_view method;
  const nlohmann::json& params;
};

using Handler = Outcome (*)(const Call&);

Outcome done() { return nlohmann::json::object(); }

template <class Params>
Outcome not_built(const Call& call) {
  if constexpr (!std::is_void_v<Params>) {
    if (auto p = decode<Params>(call.params); !p) return std::unexpected(p.error());
  }
  return std::unexpected(
      Failure{"not_built_yet", fmt::format("{} isn't built into this version of Vorn's service yet.", call.method)});
}

// A handler of a method without params.
template <Outcome (*F)(Service&)>
Outcome plain(const Call& call) {
  return F(call.service);
}

// A handler of a method whose params are the record P.
template <class P, Outcome (*F)(Service&, const P&)>
Outcome decoded(const Call& call) {
  auto params = decode<P>(call.params);
  if (!params) return std::unexpected(params.error());
  return F(call.service, *params);
}

Outcome watch(Service&, const WatchParams& p) {
  return nlohmann::json{{"watching", p.target}, {"instead_of", nullptr}};
}

// Only failed starts can be dismissed; one still going stays shown.
Outcome dismiss_launch(Service& service, const TargetParams& p) {
  service.launches().with([&](Launches& launches) {
    std::erase_if(launches, [&](const Launch& l) { return l.name == p.target && l.state == LaunchState::failed; });
  });
  return done();
}

Outcome revoke_allowance(Service& service, const RevokeParams& p) {
  if (!service.inbox().with([&](inbox::Inbox& in) { return in.revoke(p.id); }))
    return std::unexpected(Failure{"no_such_allowance", "That was already taken back, or its agent has stopped."});
  return done();
}

Outcome mark_read(Service& service, const TargetParams& p) {
  if (!service.inbox().with([&](inbox::Inbox& in) { return in.mark_read(p.target); }))
    return std::unexpected(Failure{"no_such_agent", fmt::format("{} is not in the inbox", p.target)});
  return done();
}

Outcome settings_get(Service&) { return nlohmann::json(Chosen::current()); }

Outcome settings_set(Service& service, const SettingsInput& input) {
  if (auto applied = input.apply(); !applied) return std::unexpected(applied.error());
  service.ready().tick();
  bool explain = settings::Settings::load().explain;
  service.inbox().with([&](inbox::Inbox& in) { in.set_explaining(explain); });
  return nlohmann::json(Chosen::current());
}

Outcome setup_status(Service& service) { return vorn::status(service.setup()); }

Outcome setup_retry(Service& service) { return vorn::retry(service.setup()); }

// Counts only the agents in the service's own terminals: those are the
// ones that quitting could stop.
Outcome quit_check(Service& service) {
  size_t running = service.inbox().with([](inbox::Inbox& in) { return in.count(panex::Origin::Vorn); });
  return nlohmann::json{{"running_agents", running}, {"on_quit", json::word(settings::Settings::load().on_quit)}};
}

Outcome quit_remember(Service&, const QuitParams& p) {
  auto saved = settings::update([&](settings::Settings& s) { s.on_quit = p.on_quit; });
  if (!saved)
    return std::unexpected(Failure{"settings_not_saved", "Vorn couldn't save that choice: " + saved.error().message()});
  return nlohmann::json{{"on_quit", json::word(saved->on_quit)}};
}

// The stop request stays set even when the pane server can't be stopped:
// the keeper must not start it again behind the person's back.
Outcome stop_terminals(Service& service) {
  service.setup().with([](vorn::Setup& s) { s.stop = true; });
  service.ready().retire();
  if (auto stopped = panex::server::stop(service.flockets().vorn); !stopped)
    return std::unexpected(from_panex(stopped.error()));
  return done();
}

Outcome providers_status(Service&) { return providers::status_result(); }

// Inbox and answering.

Outcome inbox_list(const Call& call) { return call.service.inbox_list(call.params); }

// Questions held by Claude Code's permission hook will be answered through
// the hook; until it is built none is held, so every answer types.
Outcome answer(Service& service, const TargetParams& p) {
  if (p.source == Source::voice)
    if (auto refused = service.voice_may_answer(p.target, p.key)) return std::unexpected(*refused);
  if (auto hooked = service.answer_by_hook(p.target, p.question, p.key, p.source)) return std::move(*hooked);
  auto question = p.question_id();
  if (!question) return std::unexpected(question.error());
  return service.answer(p.target, *question, p.key, p.text, p.source);
}

Outcome toggle(Service& service, const TargetParams& p) {
  auto question = p.question_id();
  if (!question) return std::unexpected(question.error());
  return service.toggle(p.target, *question, p.key, p.source);
}

Outcome submit(Service& service, const TargetParams& p) {
  auto question = p.question_id();
  if (!question) return std::unexpected(question.error());
  return service.submit(p.target, *question);
}

Outcome screen(Service& service, const TargetParams& p) { return service.screen(p.target); }

Outcome allow_reads(Service& service, const ReadsParams& p) { return service.allow_reads(p); }

Outcome allow_add(Service& service, const AllowParams& p) { return service.allow_add(p); }

// Only the phone's stop is built; the Mac's and the voice's interrupt
// comes with the agents' operations.
Outcome interrupt(const Call& call) {
  auto p = decode<TargetParams>(call.params);
  if (!p) return std::unexpected(p.error());
  if (p->source == Source::phone) return call.service.stop_from_phone(p->target);
  return not_built<void>(call);
}

Outcome talk_ask(const Call& call) { return call.service.talk_ask(call.params); }

Outcome talk_decide(Service& service, const DecideParams& p) { return service.talk_decide(p); }

const std::unordered_map<std::string_view, Handler>& methods() {
  static const auto* table = new std::unordered_map<std::string_view, Handler>{
      // Inbox and answering.
      {"inbox.list", inbox_list},
      {"inbox.answer", decoded<TargetParams, answer>},
      {"inbox.toggle", decoded<TargetParams, toggle>},
      {"inbox.submit", decoded<TargetParams, submit>},
      {"inbox.screen", decoded<TargetParams, screen>},
      {"inbox.watch", decoded<WatchParams, watch>},
      {"inbox.allow_reads", decoded<ReadsParams, allow_reads>},
      {"allow.add", decoded<AllowParams, allow_add>},
      {"allow.revoke", decoded<RevokeParams, revoke_allowance>},
      // Agents.
      {"agent.move", not_built<TargetParams>},
      {"agent.chat", not_built<TargetParams>},
      {"agent.suggest", not_built<TargetParams>},
      {"agent.type", not_built<TypeParams>},
      {"agent.mark_read", decoded<TargetParams, mark_read>},
      {"agent.interrupt", interrupt},
      {"launch.dismiss", decoded<TargetParams, dismiss_launch>},
      {"agents.setup", not_built<void>},
      {"agents.install", not_built<AgentSetupParams>},
      {"agents.sign_in", not_built<AgentSetupParams>},
      {"agents.cancel", not_built<AgentSetupParams>},
      {"providers.status", plain<providers_status>},
      // Agents talking to each other.
      {"talk.ask", talk_ask},
      {"talk.decide", decoded<DecideParams, talk_decide>},
      {"talk.list", not_built<void>},
      {"talk.note", not_built<void>},
      {"notes.list", not_built<void>},
      {"talk.stop", not_built<ThreadParams>},
      {"talk.resume", not_built<ThreadParams>},
      {"talk.dismiss", not_built<ThreadParams>},
      {"talk.told_changes", not_built<ThreadParams>},
      {"talk.revoke", not_built<talk::Pair>},
      {"talk.clear", not_built<void>},
      // Settings, setup, quitting and the terminals.
      {"settings.get", plain<settings_get>},
      {"settings.set", decoded<SettingsInput, settings_set>},
      {"setup.status", plain<setup_status>},
      {"setup.retry", plain<setup_retry>},
      {"quit.check", plain<quit_check>},
      {"quit.remember", decoded<QuitParams, quit_remember>},
      {"terminals.stop", plain<stop_terminals>},
      {"terminal.size", not_built<SizeParams>},
      {"hooks.status", not_built<void>},
      {"hooks.install", not_built<void>},
      {"hooks.remove", not_built<void>},
      // Requests, tasks and review.
      {"router.preview", not_built<PreviewParams>},
      {"router.send", not_built<SendParams>},
      {"task.plan", not_built<PlanTaskParams>},
      {"task.route", not_built<RouteTaskParams>},
      {"task.start", not_built<task::Start>},
      {"task.retry", not_built<TaskParams>},
      {"task.recap", not_built<TaskParams>},
      {"task.list", not_built<void>},
      {"task.changes", not_built<TaskParams>},
      {"task.diff", not_built<TaskDiffParams>},
      {"task.dismiss", not_built<TaskParams>},
      {"task.review", not_built<ReviewParams>},
      {"voice.words", not_built<void>},
      {"spend.today", not_built<void>},
      {"spend.limit", not_built<void>},
      {"away.summary", not_built<AwayParams>},
      // Snapshots.
      {"snapshot.before_task", not_built<SnapshotParams>},
      {"snapshot.why_not", not_built<SnapshotParams>},
      {"snapshot.plan", not_built<TaskParams>},
      {"snapshot.restore", not_built<RestoreParams>},
      {"snapshot.changes", not_built<TaskParams>},
      {"snapshot.space", not_built<void>},
      {"snapshot.empty", not_built<void>},
      // Commits and pull requests.
      {"task.commit_preview", not_built<TaskOnly>},
      {"task.commit", not_built<CommitParams>},
      {"task.pr_preview", not_built<TaskOnly>},
      {"task.pr", not_built<TaskPull>},
      {"git.branch_state", not_built<BranchOnly>},
      {"git.pr_preview", not_built<BranchOnly>},
      {"git.pr", not_built<BranchPull>},
      // Conductor.
      {"conductor.list", not_built<void>},
      {"conductor.split", not_built<SplitParams>},
      {"conductor.start", not_built<StartParams>},
      {"conductor.start_anyway", not_built<PartParams>},
      {"conductor.retry", not_built<PartParams>},
      {"conductor.changes", not_built<RunParams>},
      {"conductor.dismiss", not_built<RunParams>},
      {"conductor.together", not_built<RunParams>},
      {"conductor.diff", not_built<DiffParams>},
  };
  return *table;
}

}  // namespace

Outcome Service::dispatch(std::string_view method, const nlohmann::json& params) {
  auto handler = methods().find(method);
  if (handler == methods().end())
    return std::unexpected(Failure{"unknown_method", fmt::format("no method {}", method)});
  return handler->second(Call{*this, method, params});
}

}  // namespace service
