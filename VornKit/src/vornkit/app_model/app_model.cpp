#include "vornkit/app_model/app_model.h"

#include "vornshared/words/localized.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>
#include <vector>

namespace VornKit {

using VornShared::AgentState;
using VornShared::Entry;
using VornShared::InboxList;
using VornShared::L;
using VornShared::Setup;

// The running poll loop; cancelling it ends its wait, and no pass follows.
struct AppModel::PollLoop {
  bool cancelled = false;
  std::shared_ptr<Timer> wait;
  // Since when the polls fail, none succeeding in between.
  std::optional<Instant> failingSince;

  void cancel() {
    cancelled = true;
    if (wait) wait->cancel();
  }
};

namespace {

constexpr double kPollWithoutModel = 0.5;
constexpr Duration kRetryWhileFailing = std::chrono::milliseconds(10);

// The wait after a poll: the interval after one that succeeded. After a
// failed one the next comes soon, until the polls have failed for a whole
// interval: the service the app has just started answers within
// milliseconds of listening, and one that went away is listed again as
// soon as it is back.
Duration waitAfterPoll(AppModel& model, AppModel::PollLoop& loop) {
  const Duration interval = seconds(model.pollInterval);
  if (model.connected.get()) {
    loop.failingSince.reset();
    return interval;
  }
  const Instant now = model.clock()->now();
  if (!loop.failingSince) loop.failingSince = now;
  return now - *loop.failingSince < interval ? kRetryWhileFailing : interval;
}

// One pass of the poll loop: a poll, then the wait, then the next pass. The
// loop holds the model weakly; without it, it only waits. Its timer holds the
// clock weakly too, as the clock holds the timer: one that never fires must
// not keep either alive.
void pollPass(std::weak_ptr<AppModel> weak, std::shared_ptr<AppModel::PollLoop> loop, std::weak_ptr<Clock> clock) {
  if (loop->cancelled) return;
  auto waitThenPass = [weak, loop, clock](Duration wait) {
    auto timers = clock.lock();
    if (loop->cancelled || !timers) return;
    loop->wait = timers->after(wait, [weak, loop, clock] {
      // Without the model there is no queue to go to: it waits on here.
      if (weak.expired()) return pollPass(weak, loop, clock);
      AppModel::onMain(weak, [weak, loop, clock](AppModel&) { pollPass(weak, loop, clock); });
    });
  };
  auto model = weak.lock();
  if (!model) return waitThenPass(seconds(kPollWithoutModel));
  model->pollQuietly([weak, loop, waitThenPass] {
    auto model = weak.lock();
    waitThenPass(model ? waitAfterPoll(*model, *loop) : seconds(kPollWithoutModel));
  });
}

// Whether the two lists show the same: they differ at most in what the clock
// moves, which the app shows only roughly. How long an entry has waited may
// differ within the same minute; when it went quiet, which the service works
// out from that wait, by the few milliseconds between its two clocks. The
// notices read the newer times all the same.
bool showsTheSame(const InboxList& shown, InboxList& next) {
  if (shown.entries.size() != next.entries.size()) return false;
  constexpr std::uint64_t kMinuteMs = 60'000;
  const auto nearly = [](const std::optional<VornShared::Date>& a, const std::optional<VornShared::Date>& b) {
    return a && b ? std::chrono::abs(*a - *b) < std::chrono::seconds(1) : a == b;
  };
  for (std::size_t i = 0; i < shown.entries.size(); ++i) {
    const Entry& was = shown.entries[i];
    const Entry& is = next.entries[i];
    if (was.waitedMs / kMinuteMs != is.waitedMs / kMinuteMs || !nearly(was.quietSince, is.quietSince)) return false;
  }
  // Compared with the shown times put in for a moment: no list is copied.
  struct Timed {
    std::uint64_t waitedMs;
    std::optional<VornShared::Date> quietSince;
  };
  std::vector<Timed> times;
  times.reserve(shown.entries.size());
  for (const Entry& was : shown.entries) times.push_back({was.waitedMs, was.quietSince});
  const auto swapTimes = [&] {
    for (std::size_t i = 0; i < times.size(); ++i) {
      std::swap(next.entries[i].waitedMs, times[i].waitedMs);
      std::swap(next.entries[i].quietSince, times[i].quietSince);
    }
  };
  swapTimes();
  const bool same = next == shown;
  swapTimes();
  return same;
}

using Step = std::function<void(AppModel&, AppModel::Done)>;

// Runs the steps one after another; each goes on by calling its `next`.
void runSteps(std::weak_ptr<AppModel> weak, std::shared_ptr<const std::vector<Step>> steps, std::size_t at,
              AppModel::Done done) {
  auto model = weak.lock();
  if (!model || at == steps->size()) {
    if (done) done();
    return;
  }
  (*steps)[at](*model, [weak, steps, at, done] { runSteps(weak, steps, at + 1, done); });
}

// A feature's step that is through as soon as it returns.
template <class Feature>
Step atOnce(Feature& (AppModel::*feature)(), void (Feature::*step)()) {
  return [feature, step](AppModel& model, AppModel::Done next) {
    ((model.*feature)().*step)();
    next();
  };
}

}  // namespace

std::expected<PolledInbox, std::string> json_decode(const nlohmann::json& value, const PolledInbox*) {
  auto list = VornShared::decode<InboxList>(value);
  if (!list) return std::unexpected(list.error().description());
  PolledInbox polled{std::move(*list), std::nullopt};
  if (const auto found = value.find("setup"); found != value.end() && !found->is_null()) {
    auto setup = VornShared::decode<Setup>(*found);
    if (!setup) return std::unexpected("setup: " + setup.error().description());
    polled.setup = std::move(*setup);
  }
  return polled;
}

AppModel::AppModel(std::shared_ptr<VornShared::CoreClient> client, std::shared_ptr<CoreSupervisor> supervisor,
                   double pollInterval, Duration undoWindow, Duration noticeFor, Surroundings surroundings)
    : VornKit::Surroundings(std::move(client), std::move(supervisor), pollInterval, undoWindow, noticeFor,
                            std::move(surroundings)) {
  agents_.fresh.set(FreshAgents::load(defaults()));
  cloud_.loadWelcome();
}

void AppModel::onMain(const std::weak_ptr<AppModel>& weak, std::function<void(AppModel&)> work) {
  auto model = weak.lock();
  if (!model) return;
  model->mainQueue().post([weak, work = std::move(work)] {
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
  auto loop = std::make_shared<PollLoop>();
  polling.set(loop);
  onMain(weak, [weak, loop, clock = std::weak_ptr<Clock>(clock())](AppModel&) { pollPass(weak, loop, clock); });
}

void AppModel::stopPolling() {
  auto loop = polling.get();
  if (!loop) return;
  loop->cancel();
  polling.set(nullptr);
  // No polls, no noted answers: a quiet service isn't hung now.
  supervisor->watchHangs(false);
}

void AppModel::poll(Done done) { poll(false, std::move(done)); }

void AppModel::pollQuietly(Done done) { poll(true, std::move(done)); }

void AppModel::poll(bool quietWhenSame, Done done) {
  using Read = std::optional<std::pair<InboxList, Setup>>;
  background().run(
      [client = client, inboxCall = inboxCall_, notifies = attentionModel().notifies()]() -> Read {
        auto polled = inboxCall->call(*client, {{"app_notifies", notifies}});
        if (!polled) return std::nullopt;
        if (!polled->setup) {
          auto setup = client->call<Setup>("setup.status");
          if (!setup) return std::nullopt;
          polled->setup = std::move(*setup);
        }
        return std::pair{std::move(polled->list), std::move(*polled->setup)};
      },
      mainQueue(),
      [weak = weak_from_this(), quietWhenSame, done = std::move(done)](Read read) {
        auto model = weak.lock();
        if (model && read)
          return model->afterPoll(std::move(read->first), std::move(read->second), quietWhenSame, done);
        if (model) model->connected.set(false);
        if (done) done();
      });
}

void AppModel::afterPoll(InboxList list, Setup setupNow, bool quietWhenSame, Done done) {
  supervisor->noteAnswer();
  // A reply that shows nothing new redraws nothing: the views, the layout
  // and the island follow `inbox`. Without a practice entry the inbox is
  // the list as read, moved in and read from there: nothing is copied.
  const bool practising = inboxModel().practice.get().has_value();
  auto next = practising ? inboxModel().withPractice(list) : std::move(list);
  const bool same = inbox.get() && showsTheSame(*inbox.get(), next);
  if (same)
    inbox.store(std::move(next));
  else
    inbox.set(std::move(next));
  const InboxList& read = practising ? list : *inbox.get();
  inboxRead.get()(read);
  if (same && quietWhenSame && connected.get() && setup.get() == setupNow)
    return runTimedSteps(read.entries, {}, std::move(done));
  runTimedSteps(read.entries,
                {
                    [setupNow](AppModel& model, Done next) {
                      model.setup.set(setupNow);
                      model.connected.set(true);
                      next();
                    },
                    atOnce(&AppModel::inboxModel, &InboxModel::tidyAfterPoll),
                    atOnce(&AppModel::agentsModel, &AgentsModel::watchOverlaps),
                    atOnce(&AppModel::inboxModel, &InboxModel::tellAllowed),
                },
                std::move(done));
}

void AppModel::runTimedSteps(const std::vector<Entry>& entries, std::vector<Step> first, Done done) {
  // The first-run watch reads the entries but asks after the install on its
  // own clock; notices come last, decided on a model the other steps
  // brought up to date.
  std::vector<Step> steps = std::move(first);
  steps.insert(
      steps.end(),
      {
          [](AppModel& model, Done next) { model.attentionModel().watchSpend(model.clock()->now(), std::move(next)); },
          [](AppModel& model, Done next) { model.tasksModel().watchConductor(std::move(next)); },
          [](AppModel& model, Done next) { model.cloudModel().watchCloud(model.clock()->wall(), std::move(next)); },
          [](AppModel& model, Done next) { model.attentionModel().watchWork(model.clock()->wall(), std::move(next)); },
          [](AppModel& model, Done next) { model.attentionModel().notifyAfterPoll(std::move(next)); },
      });
  agentsModel().followFresh(
      entries, [weak = weak_from_this(), steps = std::make_shared<const std::vector<Step>>(std::move(steps)),
                done = std::move(done)] { runSteps(weak, steps, 0, done); });
}

std::optional<Banner> AppModel::banner() const {
  return Banner::current(core.get(), connected.get() ? setup.get() : std::nullopt);
}

void AppModel::perform(Banner::Action action) {
  if (action == Banner::Action::startCore) return supervisor->startAgain();
  background().run([client = client] { (void)client->callRaw("setup.retry"); });
}

}  // namespace VornKit
