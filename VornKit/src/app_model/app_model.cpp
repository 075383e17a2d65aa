/*
 * Runs the poll loop and its follow-up steps, and answers what the inbox shows and counts. A pass
 * calls the service on the background and comes back to the main queue, where afterPoll runs a
 * chain of steps; the end of the chain sets the timer for the next pass. Timers and the supervisor
 * reach the model through a weak pointer, so they don't keep it alive. The views build on each
 * other: shown drops cleared entries, groups arranges the rest, and rows flattens the groups.
 */
#include "app_model/app_model.h"

#include "words/localized.h"

#include <algorithm>
#include <iterator>

namespace VornKit {

using VornShared::AgentState;
using VornShared::Entry;
using VornShared::InboxList;
using VornShared::L;
using VornShared::Setup;

// The running poll loop; cancelling it ends its wait, and no pass follows.
struct AppModel::PollLoop {
  // Needed besides the timer: a loop stopped in the middle of a poll has no pending wait to
  // cancel, so the passes check this flag.
  bool cancelled = false;
  std::shared_ptr<Timer> wait;

  void cancel() {
    cancelled = true;
    if (wait) wait->cancel();
  }
};

namespace {

// Seconds; used when the model can't be locked, as pollInterval is a member of it.
constexpr double kPollWithoutModel = 0.5;

// One pass of the poll loop: a poll, then the wait, then the next pass. The
// loop holds the model weakly; without it, it only waits. Its timer holds the
// clock weakly too, as the clock holds the timer: one that never fires must
// not keep either alive.
void pollPass(std::weak_ptr<AppModel> weak, std::shared_ptr<AppModel::PollLoop> loop, std::weak_ptr<Clock> clock) {
  if (loop->cancelled) return;
  auto waitThenPass = [weak, loop, clock](double interval) {
    auto timers = clock.lock();
    // Checked again because a poll under way at the time of the cancel still calls this when it
    // finishes.
    if (loop->cancelled || !timers) return;
    loop->wait = timers->after(seconds(interval), [weak, loop, clock] {
      // Without the model there is no queue to go to: it waits on here.
      if (weak.expired()) return pollPass(weak, loop, clock);
      AppModel::onMain(weak, [weak, loop, clock](AppModel&) { pollPass(weak, loop, clock); });
    });
  };
  auto model = weak.lock();
  if (!model) return waitThenPass(kPollWithoutModel);
  // The wait begins once the poll and its steps are through, so passes never overlap: with an
  // interval of 1.0 and a poll of 0.3 seconds they start about 1.3 seconds apart.
  model->poll([waitThenPass, interval = model->pollInterval] { waitThenPass(interval); });
}

using Step = std::function<void(AppModel&, AppModel::Done)>;

// Runs the steps one after another; each goes on by calling its `next`.
void runSteps(std::weak_ptr<AppModel> weak, std::shared_ptr<const std::vector<Step>> steps, std::size_t at,
              AppModel::Done done) {
  // A step that never calls its `next` ends the chain without `done`, and the polling with it.
  auto model = weak.lock();
  // With the model gone the remaining steps are skipped, but `done` still runs, so the loop can go
  // on to its wait.
  if (!model || at == steps->size()) {
    if (done) done();
    return;
  }
  (*steps)[at](*model, [weak, steps, at, done] { runSteps(weak, steps, at + 1, done); });
}

// For steps that finish before they return.
Step atOnce(void (AppModel::*step)()) {
  return [step](AppModel& model, AppModel::Done next) {
    (model.*step)();
    next();
  };
}

}  // namespace

AppModel::AppModel(std::shared_ptr<VornShared::CoreClient> client, std::shared_ptr<CoreSupervisor> supervisor,
                   double pollInterval, Duration undoWindow, Duration noticeFor, Surroundings surroundings)
    : client(std::move(client)),
      supervisor(std::move(supervisor)),
      pollInterval(pollInterval),
      undoWindow(undoWindow),
      noticeFor(noticeFor),
      main_(surroundings.main),
      background_(surroundings.background),
      clock_(std::move(surroundings.clock)),
      defaults_(surroundings.defaults ? std::move(*surroundings.defaults) : VornShared::UserDefaults::standard()),
      calendar_(surroundings.calendar ? std::move(*surroundings.calendar) : Calendar::current()) {
  // Set in the body because the fields are declared before defaults_, which isn't constructed yet
  // when their own initialisers run.
  fresh.set(FreshAgents::load(defaults_));
  spendWatch.set(SpendWatch(defaults_));
}

void AppModel::onMain(const std::weak_ptr<AppModel>& weak, std::function<void(AppModel&)> work) {
  auto model = weak.lock();
  if (!model) return;
  // Locked again when the work runs, as the model may go while it is queued.
  model->main_.post([weak, work = std::move(work)] {
    if (auto model = weak.lock()) work(*model);
  });
}

void AppModel::start() {
  std::weak_ptr<AppModel> weak = weak_from_this();
  supervisor->setOnChange([weak](const CoreSupervisor::State& state) {
    onMain(weak, [state](AppModel& model) { model.core.set(state); });
  });
  supervisor->start();
  supervisor->watchHangs(true);
  // Each start makes a new loop, since a cancelled one stays cancelled.
  auto loop = std::make_shared<PollLoop>();
  polling.set(loop);
  onMain(weak, [weak, loop, clock = std::weak_ptr<Clock>(clock_)](AppModel&) { pollPass(weak, loop, clock); });
}

void AppModel::stopPolling() {
  auto loop = polling.get();
  if (!loop) return;
  loop->cancel();
  polling.set(nullptr);
  // No polls, no noted answers: a quiet service isn't hung now.
  supervisor->watchHangs(false);
}

bool AppModel::notifies() const {
  // A notifier that no longer exists counts as not notifying.
  auto sink = notifier.get().lock();
  return sink && sink->notifies();
}

void AppModel::poll(Done done) {
  using Read = std::optional<std::pair<InboxList, Setup>>;
  // The work gets copies of the client pointer and of notifies(), read here on the main queue, so
  // it never touches the model from the background.
  background_.run(
      [client = client, notifies = notifies()]() -> Read {
        auto list = client->call<InboxList>("inbox.list", {{"app_notifies", notifies}});
        if (!list) return std::nullopt;
        auto setup = client->call<Setup>("setup.status");
        if (!setup) return std::nullopt;
        return std::pair{std::move(*list), std::move(*setup)};
      },
      main_,
      [weak = weak_from_this(), done = std::move(done)](Read read) {
        // When either call failed, the last inbox and set-up stay in place and only `connected`
        // changes. `done` runs in every case, or the loop would stop at the first failure.
        auto model = weak.lock();
        if (model && read) return model->afterPoll(std::move(read->first), std::move(read->second), done);
        if (model) model->connected.set(false);
        if (done) done();
      });
}

void AppModel::afterPoll(InboxList list, Setup setupNow, Done done) {
  supervisor->noteAnswer();
  // Only the field gets the practice entry; inboxRead and followFresh are given the list as it
  // arrived.
  inbox.set(withPractice(list));
  inboxRead.get()(list);
  // Set-up and connection come first, so the later steps run with this poll's values. The vector
  // is shared because a step may finish after this method has returned.
  auto steps = std::make_shared<const std::vector<Step>>(std::vector<Step>{
      [setupNow](AppModel& model, Done next) {
        model.setup.set(setupNow);
        model.connected.set(true);
        next();
      },
      [entries = list.entries](AppModel& model, Done next) { model.followFresh(entries, std::move(next)); },
      atOnce(&AppModel::tidyAfterPoll),
      atOnce(&AppModel::tellAllowed),
      [](AppModel& model, Done next) { model.notifyAfterPoll(std::move(next)); },
      [](AppModel& model, Done next) { model.watchWork(model.clock_->date(), std::move(next)); },
      [](AppModel& model, Done next) { model.watchConductor(std::move(next)); },
      atOnce(&AppModel::watchOverlaps),
      [](AppModel& model, Done next) { model.watchSpend(model.clock_->now(), std::move(next)); },
  });
  runSteps(weak_from_this(), steps, 0, std::move(done));
}

void AppModel::markRead(const Entry& entry) {
  if (!entry.unread) return;
  // The inbox field isn't changed here, and a failed call is dropped: the entry stays unread until
  // a later poll says otherwise.
  background_.run([client = client, target = entry.target] {
    (void)client->callRaw("agent.mark_read", {{"target", target}});
  });
}

std::vector<Entry> AppModel::shown() const {
  std::vector<Entry> out;
  if (!inbox.get()) return out;
  out.reserve(inbox.get()->entries.size());
  for (const auto& entry : inbox.get()->entries) {
    auto mark = cleared.get().find(entry.id());
    // A cleared entry comes back when its state changes: cleared as done and now working, it is
    // listed again.
    if (mark == cleared.get().end() || mark->second != entry.reported) out.push_back(entry);
  }
  return out;
}

std::vector<Entry> AppModel::rows() const {
  std::vector<Entry> out;
  auto all = groups();
  std::size_t count = 0;
  for (const auto& group : all) count += group.entries.size();
  out.reserve(count);
  // groups() returned a copy, so its entries can be moved out.
  for (auto& group : all) std::move(group.entries.begin(), group.entries.end(), std::back_inserter(out));
  return out;
}

std::optional<Entry> AppModel::selected() const {
  if (!selection.get()) return std::nullopt;
  // A selected entry that was cleared or has left the inbox gives none.
  return inRows(*selection.get());
}

std::optional<Entry> AppModel::inRows(const std::string& id) const {
  for (auto& entry : rows())
    if (entry.id() == id) return entry;
  return std::nullopt;
}

// Finds cleared entries too, unlike inRows.
std::optional<Entry> AppModel::inInbox(const std::string& id) const {
  if (!inbox.get()) return std::nullopt;
  for (const auto& entry : inbox.get()->entries)
    if (entry.id() == id) return entry;
  return std::nullopt;
}

std::optional<Banner> AppModel::banner() const {
  // Without a connection the stored set-up may be out of date, so the banner doesn't get it.
  return Banner::current(core.get(), connected.get() ? setup.get() : std::nullopt);
}

void AppModel::perform(Banner::Action action) {
  // Every action other than startCore asks the service to retry its set-up.
  if (action == Banner::Action::startCore) return supervisor->startAgain();
  background_.run([client = client] { (void)client->callRaw("setup.retry"); });
}

std::vector<ProjectGroup> AppModel::groups() const {
  std::vector<std::string> order;
  // The order of `conductor` is passed on to the grouping.
  for (const auto& run : conductor.get()) order.push_back(run.runId);
  return ProjectGroup::conducting(ProjectGroup::grouping(shown()), order);
}

namespace {

// Counts over the whole inbox, cleared and practice entries included, so a count can exceed the
// rows shown.
int count(const std::optional<InboxList>& inbox, const std::function<bool(const Entry&)>& test) {
  if (!inbox) return 0;
  return static_cast<int>(std::count_if(inbox->entries.begin(), inbox->entries.end(), test));
}

}  // namespace

int AppModel::needsYou() const {
  return count(inbox.get(), [](const Entry& e) { return e.needsYou; });
}

int AppModel::working() const {
  // An entry that needs the person is left out here and in done(), so none is counted twice.
  return count(inbox.get(), [](const Entry& e) { return !e.needsYou && e.reported == AgentState::working; });
}

int AppModel::done() const {
  return count(inbox.get(), [](const Entry& e) { return !e.needsYou && e.reported == AgentState::done; });
}

std::string AppModel::summary() const {
  std::string joined;
  // Zero counts are left out: 2, 0 and 1 give "2 needs you · 1 done" before translation.
  auto add = [&](int n, const char* text) {
    if (n > 0) joined += (joined.empty() ? "" : " · ") + L(text, {n});
  };
  add(needsYou(), "%lld needs you");
  add(working(), "%lld working");
  add(done(), "%lld done");
  return joined.empty() ? L("Nothing waiting") : joined;
}

}  // namespace VornKit
