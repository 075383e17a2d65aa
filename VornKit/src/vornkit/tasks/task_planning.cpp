// Planning and starting tasks: asking the service's router and planner,
// starting a plan or retrying a task, and the agent kinds to offer.
#include "vornkit/surroundings/surroundings.h"

#include "vornshared/models/agent_kinds.h"
#include "vornshared/words/localized.h"

#include <ranges>

namespace VornKit {

using VornShared::TaskStarted;

namespace {

// An answer 599 seconds old is reused; one exactly 600 seconds old is asked for again, as the test
// is a strict less-than.
constexpr auto kReadyKindsFor = seconds(600);

}  // namespace

void TasksModel::routeTask(const std::string& text, const std::optional<This>& item,
                           std::function<void(Outcome<VornShared::TaskRoute>)> done) {
  Params params{{"text", text}};
  // The service gets a folder, never a file path: a file item "/a/b.txt" is sent as "/a".
  if (item) params["this"] = item->folder();
  request<VornShared::TaskRoute>("task.route", std::move(params), std::move(done));
}

void TasksModel::planTask(const TaskAsk& ask, std::function<void(Outcome<VornShared::TaskPlanned>)> done) {
  Params params{{"text", ask.text}};
  if (ask.front) {
    params["front"] = ask.front->path;
    params["front_is_file"] = ask.front->isFile;
    // Sent only when true and only beside a front place; otherwise the key is left out rather than
    // sent as false.
    if (ask.dropped) params["dropped"] = true;
  }
  if (ask.item) params["this"] = ask.item->folder();
  // The pairs hold pointers so that the optionals aren't copied: `*value` is the optional,
  // `**value` its text. An unset one leaves its key out, while one holding an empty text is still
  // sent.
  for (const auto& [key, value] : {std::pair{"folder", &ask.folder}, {"kind", &ask.kind}, {"model", &ask.model}})
    if (*value) params[key] = **value;
  request<VornShared::TaskPlanned>("task.plan", std::move(params), std::move(done));
}

namespace {

// Starts a task; after a success the list is read and watched before `done` hears of it.
void startThenWatch(TasksModel& model, const std::string& method, Surroundings::Params params,
                    std::function<void(Surroundings::Outcome<TaskStarted>)> done) {
  model.request<TaskStarted>(
      method, std::move(params),
      [weak = model.weak_from_this(), done = std::move(done)](Surroundings::Outcome<TaskStarted> got) {
        auto model = weak.lock();
        // A failed start, or a model gone before the answer came, skips the read and the watch,
        // but `done` still hears the result.
        if (!got || !model) return done(std::move(got));
        // The model is locked again after the read because it may have gone meanwhile. `done` gets
        // the start's own result, however the read went.
        model->refreshTasks([weak, done, got = std::move(got)] {
          if (auto model = weak.lock()) model->watchTasks();
          done(got);
        });
      });
}

}  // namespace

void TasksModel::begin(const TaskPlan& plan, std::function<void(std::expected<TaskStarted, TaskError>)> done) {
  // Refused here without asking the service, so `done` runs before begin returns.
  if (!plan.folder) return done(std::unexpected(TaskError{TaskRefused{VornShared::L("Pick a folder first.")}}));
  Params params{{"folder", *plan.folder}, {"prompt", plan.prompt}, {"agent_kind", plan.agentKind}};
  // An idle agent wins over a chosen model: with "reuse" sent, the plan's model isn't. The
  // dereference relies on idleAgent() holding a value whenever givesToIdle() is true.
  if (plan.givesToIdle())
    params["reuse"] = *plan.idleAgent();
  else if (plan.model)
    params["model"] = *plan.model;
  startThenWatch(*this, "task.start", std::move(params), [done = std::move(done)](Outcome<TaskStarted> got) {
    // Wrapped so that callers handle one error type, whether the refusal was made here or the call
    // failed.
    if (!got) return done(std::unexpected(TaskError{std::move(got.error())}));
    done(std::move(*got));
  });
}

void TasksModel::startTask(const std::string& folder, const std::string& prompt, const std::string& agentKind,
                           std::function<void(Outcome<TaskStarted>)> done) {
  // Unlike begin, nothing here reads or watches the list, so the new task shows in `tasks` only
  // after some other refreshTasks.
  request<TaskStarted>("task.start", {{"folder", folder}, {"prompt", prompt}, {"agent_kind", agentKind}},
                       std::move(done));
}

void TasksModel::retryTask(const std::string& taskId, std::function<void(Outcome<TaskStarted>)> done) {
  startThenWatch(*this, "task.retry", {{"task_id", taskId}}, std::move(done));
}

std::vector<std::string> TasksModel::taskKinds(const std::optional<std::set<std::string>>& ready,
                                               const std::optional<std::string>& keep) {
  std::vector<std::string> out;
  // The order is that of knownKinds, whatever the set holds. With an empty but known `ready`, only
  // `keep` is offered, and a `keep` that isn't a known kind is left out.
  for (auto kind : VornShared::knownKinds | std::views::transform(&VornShared::KindFacts::word))
    if (!ready || ready->contains(std::string(kind)) || keep == kind) out.emplace_back(kind);
  return out;
}

void TasksModel::readyTaskKinds(std::function<void(std::optional<std::set<std::string>>)> done) {
  auto now = surroundings().clock()->now();
  // While the first request is still running this answers with none, which taskKinds takes as
  // "offer them all".
  if (auto asked = readyKindsAsked.get(); asked && now - *asked < kReadyKindsFor) return done(readyKinds.get());
  // Set before asking, so a second call while this one runs doesn't ask again.
  readyKindsAsked.set(now);
  agentsModel().agentsSetup([weak = weak_from_this(), done = std::move(done)](Outcome<std::vector<AgentSetup>> agents) {
    auto model = weak.lock();
    if (!model) return done(std::nullopt);
    if (!agents) {
      // Forgetting the time lets the next call ask again instead of waiting out the ten minutes;
      // the kinds last heard stay and are the answer meanwhile.
      model->readyKindsAsked.set(std::nullopt);
      return done(model->readyKinds.get());
    }
    std::set<std::string> kinds;
    for (const auto& agent : *agents)
      if (agent.step == AgentSetup::Step::ready) kinds.insert(agent.kind);
    // No ready kind at all is kept as "not known", so that taskKinds offers every kind rather than
    // an empty choice.
    model->readyKinds.set(kinds.empty() ? std::nullopt : std::optional(std::move(kinds)));
    done(model->readyKinds.get());
  });
}

}  // namespace VornKit
