// Setting the cloud machine up: the set-up run and its stage, the follow-up
// of every status read, the welcome's steps, the queue of folders waiting
// to go there, the first job, and the agents' key sign-in and sign-out.
#include "vornkit/cloud/cloud_model.h"
#include "vornkit/cloud/cloud_words.h"
#include "vornkit/core_link/core_locator.h"
#include "vornkit/helpers/plain_text.h"
#include "vornkit/surroundings/surroundings.h"
#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

using VornShared::L;
using Step = CloudWelcome::Step;

namespace {

// Counts a machine that exists but isn't paired yet as still being made, so the set-up stage stays
// up through the pairing.
bool beingMade(const CloudStatus& status) {
  return status.machine == CloudStatus::Machine::settingUp || status.machine == CloudStatus::Machine::notPaired;
}

// An agent the status doesn't list counts as not lapsed.
bool lapsed(const CloudStatus& status, std::string_view kind) {
  auto agent = status.agents.find(std::string(kind));
  return agent != status.agents.end() && agent->second.lapsed;
}

}  // namespace

// ---- the welcome ----

void CloudModel::loadWelcome() { cloudWelcome.set(CloudWelcome::load(&surroundings().defaults())); }

// The way the welcome is changed here: copy, change, publish, save. Going through it keeps the
// shown value and the stored one the same, so a change made directly with cloudWelcome.set would
// be lost at the next loadWelcome.
void CloudModel::changeWelcome(const std::function<void(CloudWelcome&)>& change) {
  auto welcome = cloudWelcome.get();
  change(welcome);
  cloudWelcome.set(welcome);
  welcome.save(&surroundings().defaults());
}

// With a step it opens there; without one the welcome begins.
void CloudModel::showWelcome(std::optional<Step> step) {
  changeWelcome([&](CloudWelcome& w) { step ? w.show(*step) : w.begin(); });
}
void CloudModel::welcomeForward() {
  changeWelcome([](CloudWelcome& w) { w.forward(); });
}
void CloudModel::welcomeBack() {
  changeWelcome([](CloudWelcome& w) { w.back(); });
}
void CloudModel::skipWelcome() {
  changeWelcome([](CloudWelcome& w) { w.skip(); });
}
void CloudModel::finishWelcome() {
  changeWelcome([](CloudWelcome& w) { w.finish(); });
}

// Also empties the folder queue, so folders chosen in the old welcome aren't sent later. The fresh
// welcome is saved too, which clears the list of sent folders that bringOver checks.
void CloudModel::resetCloudWelcome() {
  changeWelcome([](CloudWelcome& w) { w = CloudWelcome{}; });
  cloudWaiting.set({});
}

// ---- the set-up run ----

std::optional<CloudSetupStage> CloudModel::cloudSetupStage() const {
  // Without a run of its own the model can still show a stage, for a status that says the machine
  // is being made. The run lives in memory, so this covers a set-up that began before the app was
  // started again.
  const auto& run = cloudSetup.get();
  const auto& status = cloud.get();
  if (!run) {
    if (status && beingMade(*status)) return CloudSetupStages::of(status, false);
    return std::nullopt;
  }
  // A failed run has no stage; the failure text in the run stands instead.
  if (run->failed) return std::nullopt;
  return CloudSetupStages::of(status, run->asking);
}

void CloudModel::setUpCloud(VornShared::Date now, Done done) {
  // A create request already out is left alone: the second call ends at once and doesn't restart
  // the run's clock.
  if (cloudBusy.get().contains("create")) {
    if (done) done();
    return;
  }
  // Set before the request goes out. A new run has `asking` true, so the stage is `making` until
  // the reply.
  cloudSetup.set(CloudSetupRun(now));
  // A new machine starts a new welcome.
  changeWelcome([](CloudWelcome& w) { w = CloudWelcome{}; });
  // Must come before createCloud, because the reply takes any sentence in cloudSaid as the failure
  // of this run. A leftover one would mark a good run as failed.
  clearSaid();
  createCloud([weak = weak_from_this(), done](bool) {
    auto self = weak.lock();
    if (!self) return;
    // A read may have ended the run meanwhile.
    if (auto run = self->cloudSetup.get()) {
      if (auto said = self->cloudSaid.get())
        run->failed = *said;
      else
        run->asking = false;
      self->cloudSetup.set(run);
    }
    if (done) done();
  });
}

// Compares the new status with the previous one to find what just happened: the machine became
// ready, an agent signed in, or an agent's sign-in lapsed. Then it lets the folder queue go on.
void CloudModel::noteCloudChange(const std::optional<CloudStatus>& previous, const CloudStatus& status, Done done) {
  const auto& run = cloudSetup.get();
  // Either a run of this session or a previous status that was being made counts, so a set-up
  // without a run is announced as well. Once the run is cleared and the previous status is a ready
  // one, this no longer holds and the news isn't repeated.
  if (run || (previous && beingMade(*previous))) {
    if (CloudSetupStages::of(status, run && run->asking) == CloudSetupStage::ready) {
      cloudSetup.set(std::nullopt);
      cloudReadyAt.set(surroundings().clock()->wall());
      // A welcome that already has an outcome isn't opened again.
      if (!cloudWelcome.get().outcome) changeWelcome([](CloudWelcome& w) { w.begin(); });
      tell(L("Di duver is ready."));
    }
  }
  for (auto kind : CloudKinds::all) {
    auto agent = status.agents.find(std::string(kind));
    if (agent == status.agents.end()) continue;
    // The check for the finished step avoids publishing and saving the welcome again at each
    // status while an agent stays signed in.
    if (agent->second.signedIn && !cloudWelcome.get().done.contains(Step::signIn))
      changeWelcome([](CloudWelcome& w) { w.complete(Step::signIn); });
    // Told once, as it happens: not at the first read, not while it stays lapsed.
    if (agent->second.lapsed && previous && !lapsed(*previous, kind)) tell(CloudWords::signedOut(std::string(kind)));
  }
  // This is what resumes a queue that stopped at the limit of sends: when a new status shows fewer
  // going, the next folder leaves.
  sendWaitingFolders(std::move(done));
}

// ---- folders and the first job ----

std::vector<CloudFolderSuggestion> CloudModel::cloudSuggestions() const {
  // Without an inbox the suggestions are made from the tasks and the cloud status alone.
  const auto& inbox = surroundings().inbox.get();
  return CloudFolderSuggestion::from(inbox ? inbox->entries : std::vector<VornShared::Entry>{},
                                     tasksModel().tasks.get(), cloud.get(),
                                     CoreLocator::homeFolder(VornShared::processEnvironment()), suggestionsShown);
}

// Queues folders and starts the queue. A path already waiting or noted as sent is skipped; because
// `waiting` grows in the loop, a path given twice in one call is queued once.
void CloudModel::bringOver(const std::vector<std::string>& paths, Done done) {
  auto waiting = cloudWaiting.get();
  const auto& sent = cloudWelcome.get().sent;
  for (const auto& path : paths)
    if (std::ranges::find(waiting, path) == waiting.end() && std::ranges::find(sent, path) == sent.end())
      waiting.push_back(path);
  cloudWaiting.set(std::move(waiting));
  sendWaitingFolders(std::move(done));
}

void CloudModel::sendWaitingFolders(Done done) {
  // One queue at a time; a call meanwhile leaves its folders to the running one.
  if (cloudBusy.get().contains("queue")) {
    if (done) done();
    return;
  }
  // The "queue" mark stays set across the sends that sendNext chains together, until its `stop`
  // takes it away.
  auto busy = cloudBusy.get();
  busy.insert("queue");
  cloudBusy.set(std::move(busy));
  sendNext(std::move(done));
}

// Sends the first waiting folder and calls itself from the reply, so folders leave one after
// another. It ends when the queue is empty, the limit of sends is reached or a send fails.
void CloudModel::sendNext(Done done) {
  // Holds a plain `this`, so the reply below calls it only after locking the model. The ends of
  // the queue go through it, as they must both free the mark and call `done`.
  auto stop = [this, done] {
    auto busy = cloudBusy.get();
    busy.erase("queue");
    cloudBusy.set(std::move(busy));
    if (done) done();
  };
  if (cloudWaiting.get().empty()) return stop();
  if (const auto& status = cloud.get()) {
    // Counts transfers towards the cloud; work on its way back doesn't hold up the queue. At the
    // limit the folders stay in cloudWaiting.
    auto going = std::ranges::count_if(
        status->going(), [](const CloudTransfer& t) { return t.direction == CloudTransfer::Direction::toCloud; });
    if (static_cast<std::size_t>(going) >= mostSendsGoing) return stop();
  }
  auto waiting = cloudWaiting.get();
  auto path = waiting.front();
  waiting.erase(waiting.begin());
  cloudWaiting.set(std::move(waiting));
  clearSaid();
  runCloudAction<std::string>(
      "send",
      [path](CloudLink& link, CloudDone<std::string> d) {
        // No CloudStart goes along: the folder is sent without a task to begin in it.
        link.send(CloudSource{CloudSource::folder{path}}, std::nullopt, std::move(d));
      },
      [weak = weak_from_this(), path, stop, done](Ran<std::string> id) {
        auto self = weak.lock();
        if (!self) return;
        if (!id) {
          // Its failure was announced once by the runner; the rest waits for the person.
          self->cloudWaiting.set({});
          return stop();
        }
        // Noted after the send was accepted, so a folder whose send failed can be chosen again.
        self->changeWelcome([&](CloudWelcome& w) { w.noteSent(path); });
        self->sendNext(done);
      });
}

// Lists the projects on the machine first, then those still on their way there, marked true. With
// project a there and transfers of a and b going up, the result is a false, b true.
std::vector<CloudModel::JobProject> CloudModel::cloudJobProjects() const {
  std::vector<JobProject> out;
  const auto& status = cloud.get();
  if (!status) return out;
  for (const auto& project : status->projects) out.push_back({project.name, false});
  // Taken before transfers are added, so the search below looks through the projects on the
  // machine and not the ones added in the loop.
  auto onMachine = out.size();
  for (const auto& transfer : status->going()) {
    if (transfer.direction != CloudTransfer::Direction::toCloud) continue;
    auto there = std::ranges::any_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(onMachine),
                                     [&](const JobProject& p) { return p.name == transfer.project; });
    if (!there) out.push_back({transfer.project, true});
  }
  return out;
}

// Builds a plan for a project already on the machine, so beginInCloud takes its startTask path.
// Success completes the job step and finishes the welcome in one change, which saves it once.
void CloudModel::giveFirstJob(std::string project, std::string kind, std::string prompt,
                              Then<CloudResult<std::string>> done) {
  TaskPlan plan{.prompt = std::move(prompt),
                .folder = std::string(CloudIDs::workspace) + project,
                .agentKind = std::move(kind),
                .place = TaskPlace::cloud,
                .cloudSource = CloudSource{CloudSource::project{project}}};
  beginInCloud(plan, [weak = weak_from_this(), done](CloudResult<std::string> began) {
    auto self = weak.lock();
    if (self && began) {
      self->changeWelcome([](CloudWelcome& w) {
        w.complete(Step::job);
        w.finish();
      });
      self->tell(*began);
    }
    // Comes last because it moves the result out, and tell needs the sentence before that.
    if (done) done(std::move(began));
  });
}

// ---- signing agents in and out ----

void CloudModel::signInWithKey(std::string kind, const std::string& key, Then<bool> done) {
  // Spaces around a pasted key are removed first; a key of nothing but spaces counts as empty and
  // ends with false, without a request.
  auto typed = PlainText::trimmed(key);
  if (typed.empty()) {
    if (done) done(false);
    return;
  }
  clearSaid();
  // The key lives only in this one call.
  runCloudAction<void>(
      "key-" + kind,
      [kind, typed = std::move(typed)](CloudLink& link, CloudDone<void> d) { link.useKey(kind, typed, std::move(d)); },
      [weak = weak_from_this(), done](Ran<void> taken) {
        auto self = weak.lock();
        if (self && taken) self->changeWelcome([](CloudWelcome& w) { w.complete(Step::signIn); });
        if (done) done(taken.has_value());
      });
}

// Kinds whose sign-in lapsed. An agent that is merely not signed in isn't included.
std::set<std::string> CloudModel::cloudSignedOut() const {
  std::set<std::string> out;
  if (const auto& status = cloud.get())
    for (auto kind : CloudKinds::all)
      if (lapsed(*status, kind)) out.insert(std::string(kind));
  return out;
}

// The result isn't passed on: `done` is called after a failure as well as a success, so it means
// finished, not signed out.
void CloudModel::signOutCloud(std::string kind, std::string what, Done done) {
  clearSaid();
  runCloudAction<void>(
      "sign-out-" + kind,
      [kind, what = std::move(what)](CloudLink& link, CloudDone<void> d) { link.signOut(kind, what, std::move(d)); },
      [done](Ran<void>) {
        if (done) done();
      });
}

}  // namespace VornKit
