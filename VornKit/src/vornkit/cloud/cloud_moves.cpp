// Moving tasks to the cloud machine and back: beginning a planned task
// there, carrying an inbox agent's task on there, bringing a task's work
// back, and the transfers under way.
#include "vornkit/agents/agent_kind.h"
#include "vornkit/cloud/cloud_model.h"
#include "vornkit/cloud/cloud_words.h"
#include "vornkit/surroundings/surroundings.h"
#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

using VornShared::Entry;
using VornShared::L;

// Starts a plan on the machine in one of two ways. A project already there gets a task through
// startTask; any other source is sent over together with the agent kind and prompt to start with.
// Either way `done` receives a ready sentence for the person, or the failure.
void CloudModel::beginInCloud(const TaskPlan& plan, Then<CloudResult<std::string>> done) {
  // Holds `done` by reference, which works because refuse is called before this method returns and
  // isn't stored.
  auto refuse = [&done](std::string message) { done(std::unexpected(CloudFailure(CloudRefused{std::move(message)}))); };
  if (!plan.cloudSource) return refuse(L("Pick a project on Di duver, or send a folder."));
  // A kind the machine doesn't list isn't refused here: the machine decides.
  if (const auto& status = cloud.get()) {
    // Refuses early when the status lists the agent as not signed in. Without a status there is
    // nothing to check and the start goes ahead.
    auto agent = status->agents.find(plan.agentKind);
    if (agent != status->agents.end() && !agent->second.signedIn)
      return refuse(CloudWords::needsSignIn(plan.agentKind));
  }
  auto name = AgentKind::init(plan.agentKind).name();
  const auto& source = *plan.cloudSource;
  // Reads the cloud status again before handing over the sentence, so `done` runs after that read
  // has called back.
  auto read = [weak = weak_from_this(), done](std::string sentence) {
    auto self = weak.lock();
    if (!self) return;
    self->readCloud(self->surroundings().clock()->wall(), [done, sentence] { done(sentence); });
  };
  if (auto* project = std::get_if<CloudSource::project>(&source.value)) {
    // The sentence is built before the request because `source` and `project` point into `plan`,
    // which is the caller's and may be gone when the reply comes.
    auto sentence = L("Started %@ in %@ on Di duver.", {name, project->name});
    return link()->startTask(project->name, plan.agentKind, plan.prompt,
                             [weak = weak_from_this(), done, read, sentence](CloudResult<std::string> started) {
                               auto self = weak.lock();
                               if (!self) return;
                               if (!started) return done(std::unexpected(std::move(started.error())));
                               // The order is refresh the tasks, start watching them, then read
                               // the cloud status and report the sentence.
                               self->tasksModel().refreshTasks([weak, read, sentence] {
                                 auto self = weak.lock();
                                 if (!self) return;
                                 self->tasksModel().watchTasks();
                                 read(sentence);
                               });
                             });
  }
  auto sentence = L("Sending %@ to Di duver. %@ starts there once it lands.", {source.projectName(), name});
  // With a CloudStart the send also carries what to run. The reply to it leads to a sentence that
  // speaks of the start as still to come.
  link()->send(source, CloudStart{plan.agentKind, plan.prompt}, [done, read, sentence](CloudResult<std::string> sent) {
    if (!sent) return done(std::unexpected(std::move(sent.error())));
    read(sentence);
  });
}

// Finds the inbox entry on this Mac that belongs to the recap's agent. Entries with a cloud target
// are passed over, and without an inbox the answer is none.
std::optional<Entry> CloudModel::agent(const VornShared::TaskRecap& of) const {
  const auto& inbox = surroundings().inbox.get();
  if (!inbox) return std::nullopt;
  for (const auto& entry : inbox->entries)
    if (!CloudIDs::isCloud(entry.target) && entry.target == of.agent) return entry;
  return std::nullopt;
}

// Hands the agent's work to the machine and, with `stopHere`, interrupts the local agent
// afterwards. `done` may be empty; it gets the id on success and none on failure.
void CloudModel::continueInCloud(const Entry& entry, bool stopHere, Then<std::optional<std::string>> done) {
  clearSaid();
  auto work = CloudContinue::from(entry);
  runCloudAction<std::string>(
      "continue-" + entry.target,
      [work](CloudLink& link, CloudDone<std::string> d) { link.continueInCloud(work, std::move(d)); },
      [weak = weak_from_this(), target = entry.target, project = work.project, stopHere, done](Ran<std::string> id) {
        auto self = weak.lock();
        if (!self) return;
        // Wraps the empty check on `done`, since three paths below end here.
        auto give = [done](std::optional<std::string> id) {
          if (done) done(std::move(id));
        };
        if (!id) {
          self->tellSaid();
          return give(std::nullopt);
        }
        if (!stopHere) {
          self->tell(L("Sending %@ to Di duver. The task carries on there once it lands.", {project}));
          return give(id);
        }
        // Stopped only once the machine took the work; a failed interruption changes nothing.
        self->agentsModel().interrupt(target, [weak, project, give, id](Surroundings::Outcome<Ignored>) {
          if (auto self = weak.lock())
            self->tell(
                L("Sending %@ to Di duver. The task carries on there once it lands, and stops here.", {project}));
          give(id);
        });
      });
}

// Turns a recap into the project and task id that the other bringBack takes, then tells the person
// how it went. A recap with no cloud project ends at once with none and no message.
void CloudModel::bringBack(const VornShared::TaskRecap& recap, Then<std::optional<std::string>> done) {
  auto project = CloudIDs::cloudProject(recap);
  if (!project) {
    if (done) done(std::nullopt);
    return;
  }
  std::string taskId = recap.taskId;
  // The id may carry the cloud prefix; it is cut off so that prefix + "abc" and plain "abc" both
  // ask for "abc".
  if (taskId.starts_with(CloudIDs::prefix)) taskId.erase(0, CloudIDs::prefix.size());
  bringBack(*project, taskId, [weak = weak_from_this(), project = *project, done](std::optional<std::string> id) {
    if (auto self = weak.lock()) {
      if (id)
        self->tell(L("Bringing %@ back to this Mac.", {project}));
      else
        self->tellSaid();
    }
    // Outside the lock on purpose of the callback: `done` is called even when the model is gone.
    if (done) done(std::move(id));
  });
}

// Empty both when no status has been read and when nothing is going.
std::vector<CloudTransfer> CloudModel::cloudTransfers() const {
  const auto& status = cloud.get();
  return status ? status->going() : std::vector<CloudTransfer>{};
}

std::optional<CloudTransfer> CloudModel::transfer(const std::string& project) const {
  const auto& status = cloud.get();
  if (!status) return std::nullopt;
  // Searches from the back, so the last listed transfer of a project wins. With an entry for A
  // that is done and a later one uploading, the uploading one is returned.
  auto found = std::ranges::find_if(status->transfers.rbegin(), status->transfers.rend(),
                                    [&](const CloudTransfer& t) { return t.project == project; });
  if (found == status->transfers.rend()) return std::nullopt;
  return *found;
}

}  // namespace VornKit
