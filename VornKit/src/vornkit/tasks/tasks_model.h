// Tasks and the conductor: planning and starting tasks, following them
// (the list read every second while any works), commits, pull requests and
// undo; the conductor's runs split from a goal; the person's review comments
// on a task's diffs. Runs on the main queue: every member is read and
// written there; its watcher's timer posts back to it.
#pragma once

#include "vornkit/agents/agents_model.h"
#include "vornkit/helpers/clock.h"
#include "vornkit/surroundings/feature_model.h"
#include "vornkit/tasks/commit_words.h"
#include "vornkit/tasks/conductor_draft.h"
#include "vornkit/tasks/review.h"
#include "vornkit/tasks/task_plan.h"
#include "vornkit/tasks/this_item.h"
#include "vornkit/tasks/undo_words.h"
#include "vornshared/models/conductor_run.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/task_follow.h"
#include "vornshared/models/task_plan.h"
#include "vornshared/models/undo.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VornKit {

class TasksModel : public FeatureModel<TasksModel> {
 public:
  TasksModel(Surroundings& surroundings, AgentsModel& agents) : FeatureModel(surroundings), agents_(agents) {}

  // ---- tasks (commits.cpp, task_following.cpp, task_planning.cpp, undo.cpp) ----
  // Planning and starting, following, commits and undo.
  Field<std::vector<VornShared::TaskRecap>> tasks;
  // The task whose commit is open for editing.
  Field<std::optional<std::string>> commitEditing;
  // The task watcher's pending wait; none when no watcher runs.
  Field<std::shared_ptr<Timer>> taskWatcher;
  // When readyTaskKinds last asked the service, and what it was told.
  Field<std::optional<Instant>> readyKindsAsked;
  Field<std::optional<std::set<std::string>>> readyKinds;

  void routeTask(const std::string& text, const std::optional<This>& item,
                 std::function<void(Outcome<VornShared::TaskRoute>)> done);
  // What "task.plan" is asked with; `dropped` counts only with a front place.
  struct TaskAsk {
    std::string text;
    std::optional<FrontPlace> front;
    std::optional<This> item;
    bool dropped = false;
    std::optional<std::string> folder;
    std::optional<std::string> kind;
    std::optional<std::string> model;
  };
  void planTask(const TaskAsk& ask, std::function<void(Outcome<VornShared::TaskPlanned>)> done);
  // Starts the plan, then reads the task list and watches it.
  void begin(const TaskPlan& plan, std::function<void(std::expected<VornShared::TaskStarted, TaskError>)> done);
  // Starts a task and nothing more.
  void startTask(const std::string& folder, const std::string& prompt, const std::string& agentKind,
                 std::function<void(Outcome<VornShared::TaskStarted>)> done);
  void retryTask(const std::string& taskId, std::function<void(Outcome<VornShared::TaskStarted>)> done);
  // The agent kinds to offer: the ready ones and `keep`, or all five when readiness isn't known.
  static std::vector<std::string> taskKinds(const std::optional<std::set<std::string>>& ready,
                                            const std::optional<std::string>& keep);
  // The installed and signed-in kinds, asked at most every ten minutes; never fails.
  void readyTaskKinds(std::function<void(std::optional<std::set<std::string>>)> done);

  // "task.list"; `tasks` changes only when the list did; a failure keeps it.
  void refreshTasks(Done done = {});
  // Reads the list every second until every task is done, unless a watcher runs.
  void watchTasks();
  // One turn of the watcher: a second's wait, a read, and another turn unless all are done.
  static void watchTasksTurn(const std::weak_ptr<TasksModel>& weak);
  void recap(const std::string& taskId, std::function<void(Outcome<VornShared::TaskRecap>)> done);
  void taskChanges(const std::string& taskId, std::function<void(Outcome<VornShared::TaskChanges>)> done);
  void taskDiff(const std::string& taskId, const std::string& path,
                std::function<void(Outcome<VornShared::TaskFileDiff>)> done);
  // Forgets the task here at once and asks the service to forget it too.
  void dismissTask(const std::string& taskId);
  void restore(const std::string& taskId, std::function<void(Outcome<VornShared::Restored>)> done);

  CommitOffer commitOffer(const VornShared::TaskRecap& recap) const;
  // Each task's commit as the person shapes it, by task id, kept here so
  // every face shows the same draft; a commit made forgets its task's.
  std::map<std::string, CommitDraft> commitDrafts;
  void commitPreview(const std::string& taskId, std::function<void(Outcome<VornShared::CommitPreview>)> done);
  void commit(const CommitDraft& draft, const std::string& taskId,
              std::function<void(Outcome<VornShared::CommitDone>)> done);
  void pullPreview(const std::string& taskId, std::function<void(Outcome<VornShared::PullPreview>)> done);
  void pullPreview(const std::string& folder, const std::string& branch,
                   std::function<void(Outcome<VornShared::PullPreview>)> done);
  void openPull(const std::string& taskId, const std::string& title, const std::string& body, bool browser,
                std::function<void(Outcome<VornShared::PullDone>)> done);
  void openPull(const std::string& folder, const std::string& branch, const std::string& title, const std::string& body,
                bool browser, std::function<void(Outcome<VornShared::PullDone>)> done);

  // Why the task can't be undone; none when it can.
  void undoWhyNot(const VornShared::TaskRecap& recap, std::function<void(std::optional<std::string>)> done);
  void undoChanges(const std::string& taskId, std::function<void(Outcome<std::vector<VornShared::FolderChange>>)> done);
  void undoPlan(const std::string& taskId, std::function<void(Outcome<VornShared::UndoPlan>)> done);
  void undoPressed(const std::string& taskId, std::function<void(UndoPhase)> done);
  void undoTask(const std::string& taskId, const std::vector<std::string>& undoAnyway,
                const std::vector<std::string>& kept, std::function<void(UndoPhase)> done);

  // ---- conductor runs (conductor_drafts.cpp) ----
  // Failures pass on unchanged; nothing retries.
  // The split as the person shapes it: set by a split proposed, given the
  // service's notes when a start is refused with them, gone once a run starts.
  std::optional<ConductorDraft> conductorDraft;
  Field<std::vector<VornShared::ConductorRun>> conductor;
  // Each listed run's number, and the last one given.
  std::map<std::string, std::int64_t> runNumbers;
  std::int64_t lastRunNumber = 0;
  // Raised by one on each poll's conductor step.
  Field<int> conductorPolls{0};
  void splitGoal(const std::string& goal, std::optional<std::vector<std::string>> kinds,
                 std::function<void(Outcome<ConductorDraft>)> done);
  void startSplit(const ConductorDraft& draft, bool confirm,
                  std::function<void(Outcome<VornShared::ConductorStarted>)> done);
  // "conductor.list"; `conductor` changes only when the list did; a failure keeps it.
  void refreshConductor(Done done = {});
  void retryPart(const VornShared::ConductorRun& run, const VornShared::ConductorRun::Part& part,
                 std::function<void(Outcome<Ignored>)> done);
  void startPartAnyway(const VornShared::ConductorRun& run, const VornShared::ConductorRun::Part& part,
                       std::function<void(Outcome<Ignored>)> done);
  void bringTogether(const VornShared::ConductorRun& run, std::function<void(Outcome<Ignored>)> done);
  void conductorChanges(const VornShared::ConductorRun& run,
                        std::function<void(Outcome<VornShared::ConductorChanges>)> done);
  void conductorDiff(const VornShared::ConductorRun& run, const std::string& root, const std::string& path,
                     std::function<void(Outcome<VornShared::TaskFileDiff>)> done);
  // Gone from `conductor` at once; the service is told in the background.
  void dismissRun(const VornShared::ConductorRun& run);
  // The run's number as the person sees it: given in the order runs are
  // first listed and kept, so that no run takes another's when one goes.
  // None for a run not listed yet.
  std::optional<std::int64_t> runNumber(const std::string& runId) const;
  // The run the entry's agent works a part of.
  std::optional<VornShared::ConductorRun> run(const VornShared::Entry& entry) const;
  // The task ids of every conductor run's parts.
  std::set<std::string> partTasks() const;
  // The poll step: every poll while runs or marked entries exist, else every tenth.
  void watchConductor(Done done);

  // ---- review comments on a task's diffs, sent together to its agent (review_comments.cpp) ----
  // Per task, its comments in the order they were added; no entry when none.
  Field<std::map<std::string, std::vector<ReviewComment>>> reviews;
  Field<std::optional<ReviewEditing>> reviewEditing;
  std::vector<ReviewComment> comments(const std::string& task) const;
  // Adds, replaces or, for empty words, removes the comment at the spot.
  void comment(const std::string& words, const ReviewSpot& on, const std::string& version, const std::string& task);
  void uncomment(const ReviewSpot& spot, const std::string& task);
  void clearReview(const std::string& task);
  // Drops the file's comments written against another version; how many went.
  std::int64_t reviewRead(const VornShared::TaskFileDiff& diff, const std::string& task);
  bool stopCommenting();
  // Never fails: a failure comes back as the outcome "failed".
  void sendReview(const std::string& task, const std::string& to, bool confirm,
                  std::function<void(ReviewOutcome)> done);

  // ---- the lower features it reads ----
  AgentsModel& agentsModel() const { return agents_; }

 private:
  AgentsModel& agents_;
};

}  // namespace VornKit
