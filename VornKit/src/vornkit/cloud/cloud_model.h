// The cloud machine ("Di duver") in the app: the status as last read and
// the poll's step that reads it again, the machine's actions under busy
// keys, moving tasks and agents there and back, the marks of agents that
// keep going there while this Mac is away, leaving and goodbye, the
// machine's set-up with its welcome, folder queue and first job, and the
// agents' sign-in there. Every cloud call goes to `cloudLink` when the app
// set one, else to a CoreCloud over the model's client, looked up at each
// call; the paired phones are reached through `cloudPhones`, whose room
// calls run on Background. Runs on the main queue: every member is read
// and written there, and every answer comes back to it.
//
//   auto& cloud = model.cloudModel();
//   cloud.cloudLink.set(FakeCloud::forThisApp());
//   cloud.createCloud([] { ... cloud.cloudSaid.get() ... });
#pragma once

#include "vornkit/agents/agents_model.h"
#include "vornkit/cloud/cloud_folders.h"
#include "vornkit/cloud/cloud_setup.h"
#include "vornkit/cloud/cloud_watch.h"
#include "vornkit/cloud_kit/cloud_link.h"
#include "vornkit/cloud_kit/cloud_marks.h"
#include "vornkit/cloud_kit/cloud_status.h"
#include "vornkit/cloud_kit/cloud_welcome.h"
#include "vornkit/inbox/inbox_model.h"
#include "vornkit/surroundings/feature_model.h"
#include "vornkit/tasks/task_plan.h"
#include "vornkit/tasks/tasks_model.h"
#include "vornshared/codable/date.h"
#include "vornshared/room/cloud_phone_room.h"
#include "vornshared/runtime/user_defaults.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace VornKit {

class CloudModel : public FeatureModel<CloudModel> {
 public:
  CloudModel(Surroundings& surroundings, InboxModel& inbox, AgentsModel& agents, TasksModel& tasks)
      : FeatureModel(surroundings), inbox_(inbox), agents_(agents), tasks_(tasks) {}

  // What an action without a value gives when it completed.
  struct Completed {
    bool operator==(const Completed&) const = default;
  };
  // An action's value; none when its key was busy or it failed.
  template <class T>
  using Ran = std::optional<std::conditional_t<std::is_void_v<T>, Completed, T>>;
  template <class T>
  using Then = std::function<void(T)>;
  using PhoneRoom = std::shared_ptr<VornShared::CloudPhoneRoom>;

  // The folder queue starts no send while this many go toward the machine.
  static constexpr std::size_t mostSendsGoing = 3;
  static constexpr std::size_t suggestionsShown = 6;

  // ---- watching (cloud_model.cpp) ----
  Field<std::optional<CloudStatus>>& cloud = surroundings().cloud;  // the last status read
  Field<bool> cloudLooking{false};
  Field<std::set<std::string>> cloudTold;         // transfer ids whose end was dealt with
  Field<std::set<std::string>> cloudBroughtBack;  // bring-back requests told
  Field<CloudWatch> cloudWatch;
  Field<std::shared_ptr<CloudLink>> cloudLink;
  Field<std::function<PhoneRoom()>> cloudPhones{[] { return PhoneRoom(); }};

  // The poll's step: reads when a read is due.
  void watchCloud(VornShared::Date now, Done done = {});
  // Never fails: a failed read leaves `cloud` as it was.
  void readCloud(VornShared::Date now, Done done = {});
  void offerCloud(PhoneRoom room, VornShared::UserDefaults defaults, Done done = {});
  void forgetCloud(PhoneRoom room, std::string machineRoom, VornShared::UserDefaults defaults, Done done = {});
  void lookAtCloud(bool looking);
  // The link of one call.
  std::shared_ptr<CloudLink> link() const;

  // ---- the machine's actions (cloud_model.cpp) ----
  Field<std::set<std::string>> cloudBusy;
  Field<std::optional<std::string>> cloudSaid;

  // Runs one link operation under `key`: nothing when the key is busy; on
  // success the status is read again before `done`; a failure is put in
  // `cloudSaid` and announced.
  template <class T, class Action>
  void runCloudAction(std::string key, Action action, Then<Ran<T>> done);

  void createCloud(Then<bool> done = {});  // true when it completed
  void wakeCloud(Done done = {});
  void sendToCloud(CloudSource source, Then<std::optional<std::string>> done = {});
  void bringBack(std::string project, std::optional<std::string> taskId, Then<std::optional<std::string>> done = {});
  void deleteCloudProject(std::string project, Done done = {});
  void deleteCloudMachine(Done done = {});
  void signInCloud(std::string kind, Done done = {});
  void signInCode(const std::string& code, Done done = {});
  void cancelCloudSignIn(Done done = {});
  void cancelTransfer(std::string transferId, Done done = {});
  void removeCloudDevice(std::string deviceId, Done done = {});

  // ---- moving tasks there and back (cloud_moves.cpp) ----
  // The sentence to show; the plan's refusal or the link's failure.
  void beginInCloud(const TaskPlan& plan, Then<CloudResult<std::string>> done);
  // The Mac's agent that ran the task.
  std::optional<VornShared::Entry> agent(const VornShared::TaskRecap& of) const;
  void continueInCloud(const VornShared::Entry& entry, bool stopHere, Then<std::optional<std::string>> done = {});
  void bringBack(const VornShared::TaskRecap& recap, Then<std::optional<std::string>> done = {});
  std::vector<CloudTransfer> cloudTransfers() const;
  // The project's latest transfer, finished or not.
  std::optional<CloudTransfer> transfer(const std::string& project) const;

  // ---- marks (cloud_keeping.cpp) ----
  Field<std::set<std::string>> cloudNoticesGone;

  std::vector<CloudAgentMark> cloudMarks() const;
  std::optional<CloudAway> cloudAway() const;
  std::optional<VornShared::EntryMark> mark(const VornShared::Entry& of) const;
  std::optional<CloudAgentMark> cloudMark(const VornShared::Entry& of) const;
  bool keepsGoing(const VornShared::Entry& entry) const;
  bool movedAway(const VornShared::Entry& entry) const;
  std::vector<VornShared::Entry> leavers() const;
  bool canLeave() const;
  // The same agent's entry on the cloud machine.
  std::optional<VornShared::Entry> cloudCopy(const VornShared::Entry& of) const;
  void keepGoing(const VornShared::Entry& entry, bool on, Done done = {});
  void unmark(const CloudAgentMark& mark, Done done = {});

  // ---- leaving, goodbye and bringing moved agents back (cloud_keeping.cpp) ----
  // How many agents move now; none when nothing was asked or it failed.
  void leave(const std::optional<VornShared::Entry>& entry, Then<std::optional<std::int64_t>> done = {});
  // Blocks the main queue at most `within` seconds; none when the answer
  // didn't come by then, or when no agent is marked.
  std::optional<CloudGoodbye> goodbye(GoodbyeReason reason, double within);
  void bringBackMoved(const VornShared::Entry& entry, Then<std::optional<std::string>> done = {});
  std::vector<CloudAutoNotice> cloudNotices() const;
  std::optional<CloudAutoNotice> cloudNotice() const;
  void dismissCloudNotices(Done done = {});

  // ---- setting the machine up (cloud_setting_up.cpp) ----
  Field<std::optional<CloudSetupRun>> cloudSetup;
  Field<std::optional<VornShared::Date>> cloudReadyAt;
  Field<CloudWelcome> cloudWelcome;
  Field<std::vector<std::string>> cloudWaiting;  // folders to send, in order

  std::optional<CloudSetupStage> cloudSetupStage() const;
  void setUpCloud(VornShared::Date now, Done done = {});
  // The follow-up of every successful read.
  void noteCloudChange(const std::optional<CloudStatus>& previous, const CloudStatus& status, Done done = {});
  void showWelcome(std::optional<CloudWelcome::Step> step);
  void welcomeForward();
  void welcomeBack();
  void skipWelcome();
  void finishWelcome();
  void resetCloudWelcome();
  // Reads the saved welcome; the root calls it once it is made.
  void loadWelcome();

  // ---- folders and the first job (cloud_setting_up.cpp) ----
  std::vector<CloudFolderSuggestion> cloudSuggestions() const;
  const std::vector<std::string>& cloudFoldersWaiting() const { return cloudWaiting.get(); }
  void bringOver(const std::vector<std::string>& paths, Done done = {});
  void sendWaitingFolders(Done done = {});
  struct JobProject {
    std::string name;
    bool arriving = false;  // still on its way
    bool operator==(const JobProject&) const = default;
  };
  std::vector<JobProject> cloudJobProjects() const;
  void giveFirstJob(std::string project, std::string kind, std::string prompt,
                    Then<CloudResult<std::string>> done = {});

  // ---- signing agents in and out (cloud_setting_up.cpp) ----
  // True when the key was taken. The key goes only into its one call.
  void signInWithKey(std::string kind, const std::string& key, Then<bool> done = {});
  std::set<std::string> cloudSignedOut() const;
  void signOutCloud(std::string kind, std::string what, Done done = {});

  // ---- the lower features it reads ----
  InboxModel& inboxModel() const { return inbox_; }
  AgentsModel& agentsModel() const { return agents_; }
  TasksModel& tasksModel() const { return tasks_; }

 private:
  using Finish = std::function<void(std::optional<CloudFailure>)>;
  // The runner without its value: `done` learns whether the operation completed.
  void runAction(std::string key, std::function<void(CloudLink&, Finish)> operation, Then<bool> done);
  void clearSaid();
  // Tells `cloudSaid` when it holds a text.
  void tellSaid();
  void tell(const std::string& text);
  void changeWelcome(const std::function<void(CloudWelcome&)>& change);
  void toldEnds(const std::optional<CloudStatus>& old, const CloudStatus& now);
  void toldBringBacks(const CloudStatus& now);
  void afterRead(std::optional<CloudStatus> old, CloudStatus now, Done done);
  void offerNext(PhoneRoom room, VornShared::UserDefaults defaults, std::shared_ptr<std::vector<CloudRoomPhone>> phones,
                 std::size_t at, Done done);
  void sendNext(Done done);
  void forgetSavedRoom(VornShared::UserDefaults defaults, Done done);

  InboxModel& inbox_;
  AgentsModel& agents_;
  TasksModel& tasks_;
};

template <class T, class Action>
void CloudModel::runCloudAction(std::string key, Action action, Then<Ran<T>> done) {
  auto value = std::make_shared<Ran<T>>();
  runAction(
      std::move(key),
      [action = std::move(action), value](CloudLink& link, Finish finish) {
        action(link, CloudDone<T>([value, finish](CloudResult<T> got) {
                 if (!got) return finish(std::move(got.error()));
                 if constexpr (std::is_void_v<T>)
                   *value = Completed{};
                 else
                   *value = std::move(*got);
                 finish(std::nullopt);
               }));
      },
      [value, done = std::move(done)](bool completed) {
        if (done) done(completed ? std::move(*value) : std::nullopt);
      });
}

}  // namespace VornKit
