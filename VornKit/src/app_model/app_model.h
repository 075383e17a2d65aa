// The app's one model: the inbox and the service's state as the last poll
// left them, the answers held for the undo window, and the operations the
// app's windows call. It lives on the main queue: every member is read and
// written there, and every service call runs on Background and comes back to
// it. Later features keep their state in fields of their own here.
//
//   auto model = std::make_shared<AppModel>(client, supervisor, 1.0, seconds(5), seconds(4),
//                                           AppModel::Surroundings{main, background, systemClock()});
//   model->announce.set([](const std::string& text) { ... });
//   model->start();
//   main.run();
#pragma once

#include "runtime/background.h"
#include "agent_replies.h"
#include "away_summary.h"
#include "cloud_status.h"
#include "banner.h"
#include "calendar.h"
#include "commit_words.h"
#include "clock.h"
#include "models/conductor_run.h"
#include "client/core_client.h"
#include "core_supervisor.h"
#include "held.h"
#include "models/inbox_list.h"
#include "runtime/main_queue.h"
#include "inbox_layout.h"
#include "notification_plan.h"
#include "notifying.h"
#include "runtime/observable.h"
#include "project_group.h"
#include "quiet_hours.h"
#include "models/setup.h"
#include "models/task_follow.h"
#include "models/task_plan.h"
#include "models/undo.h"
#include "runtime/user_defaults.h"
#include "task_plan.h"
#include "this_item.h"
#include "undo_words.h"
#include "vorn_settings.h"
#include "vorn_sound.h"
#include "work_reminders.h"
#include "agents/agent_setup.h"
#include "agents/outside_agents.h"
#include "conductor_draft.h"
#include "overlap_watch.h"
#include "review.h"
#include "spend_watch.h"
#include "talk_words.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VornKit {

// The reply of a command whose result the app doesn't read.
struct Ignored {};

class AppModel : public std::enable_shared_from_this<AppModel> {
 public:
  using Done = std::function<void()>;
  using Params = VornShared::CoreClient::Params;
  template <class T>
  using Outcome = std::expected<T, VornShared::CoreError>;

  // Where the model runs and how it tells time: the undo window, notices
  // and the wait between polls all run on `clock`.
  struct Surroundings {
    VornShared::MainQueue& main;
    VornShared::Background& background;
    std::shared_ptr<Clock> clock;
    // The preferences read at each use (quiet hours, the cloud room) and the
    // person's calendar: the app's standard store and this machine's zone
    // unless given.
    std::optional<VornShared::UserDefaults> defaults = std::nullopt;
    std::optional<Calendar> calendar = std::nullopt;
  };

  // Make it with std::make_shared. Starts nothing: no call, no loop.
  AppModel(std::shared_ptr<VornShared::CoreClient> client, std::shared_ptr<CoreSupervisor> supervisor,
           double pollInterval, Duration undoWindow, Duration noticeFor, Surroundings surroundings);

  // ---- state ----
  template <class T>
  using Field = VornShared::Observable<T>;

  Field<std::optional<VornShared::InboxList>> inbox;  // with the practice entry put in
  Field<std::optional<VornShared::Setup>> setup;
  Field<CoreSupervisor::State> core;
  Field<bool> connected{false};
  Field<std::optional<std::string>> selection;
  Field<bool> selectionChosen{false};
  Field<std::vector<Held>> held;  // oldest first
  Field<std::map<std::string, Refusal>> refusals;
  Field<std::optional<std::string>> notice;
  // Entries the person cleared from view, with the state they had then.
  Field<std::map<std::string, VornShared::AgentState>> cleared;
  // Per entry, what was sent for each topic of the form waiting there.
  Field<std::map<std::string, std::map<std::int64_t, std::string>>> sentAnswers;
  // Review pages being submitted by the model itself right now.
  Field<std::set<std::string>> confirming;
  // The order of `rows` at the end of the last poll or clearing.
  Field<std::vector<std::string>> shownOrder;
  Field<std::optional<VornShared::Entry>> practice;
  Field<std::optional<std::pair<VornShared::Date, std::string>>> practiceAnswered;
  Field<std::weak_ptr<Notifying>> notifier;
  Field<NotificationPlan> notifications;
  // Not read yet (outer none), never (inner none), or seconds before a notice.
  Field<std::optional<std::optional<std::uint64_t>>> threshold;
  // Talk threads whose change was passed on.
  Field<std::set<std::string>> toldChanges;
  // Per entry, the time of the last allowance answer already announced.
  Field<std::map<std::string, std::int64_t>> allowedTold;
  Field<std::vector<VornShared::ConductorRun>> conductor;
  Field<std::vector<VornShared::TaskRecap>> tasks;
  // Notification steps done; the settings are read again every tenth.
  Field<int> polls{0};
  Field<std::function<void(const std::string&)>> announce{[](const std::string&) {}};
  Field<std::function<void(VornSound)>> cue{[](VornSound) {}};
  Field<std::function<void()>> typedAnswerSent{[] {}};
  // Every successful poll's inbox as it arrived, without the practice entry.
  Field<std::function<void(const VornShared::InboxList&)>> inboxRead{[](const VornShared::InboxList&) {}};

  const std::shared_ptr<VornShared::CoreClient> client;
  const std::shared_ptr<CoreSupervisor> supervisor;
  const double pollInterval;  // seconds
  const Duration undoWindow;
  const Duration noticeFor;

  struct PollLoop;
  Field<std::shared_ptr<PollLoop>> polling;
  // The wait of each held answer, by its id.
  Field<std::map<std::string, std::shared_ptr<Timer>>> holding;

  // ---- start-up and polling ----
  void start();
  void stopPolling();
  // From any thread (a timer, the supervisor): runs `work` on the model's
  // main queue while the model lives. Nothing is posted once it is gone, so
  // a queue that went with it is never reached.
  static void onMain(const std::weak_ptr<AppModel>& weak, std::function<void(AppModel&)> work);
  // One poll and its follow-up steps; `done` runs when all are through.
  void poll(Done done = {});
  // Tells the service that the agent's new output was seen.
  void markRead(const VornShared::Entry& entry);

  // The inbox's entries that aren't cleared, in its order.
  std::vector<VornShared::Entry> shown() const;
  // The entries as the inbox lists them: group after group.
  std::vector<VornShared::Entry> rows() const;
  std::optional<VornShared::Entry> selected() const;

  // ---- banner, groups and counts ----
  std::optional<Banner> banner() const;
  void perform(Banner::Action action);
  std::vector<ProjectGroup> groups() const;
  int needsYou() const;
  int working() const;
  int done() const;
  std::string summary() const;

  // ---- requests ----
  // Calls the service on Background; `done` gets the reply or the failure on the main queue.
  template <class T>
  void request(std::string method, Params params, std::function<void(Outcome<T>)> done) {
    run<T>(client, std::move(method), std::move(params), std::move(done));
  }
  // The same over a client of its own with this time-out, for the few slow calls.
  template <class T>
  void request(std::string method, Params params, double timeout, std::function<void(Outcome<T>)> done) {
    run<T>(client->waiting(timeout), std::move(method), std::move(params), std::move(done));
  }

  // ---- settings and agent commands ----
  void settings(std::function<void(Outcome<VornSettings>)> done);
  // threshold_secs and never_send_to_model always go; the rest only when given.
  struct SettingsChange {
    std::optional<std::uint64_t> thresholdSecs;
    bool neverSendToModel = false;
    std::optional<std::string> providerKey;
    std::optional<std::string> model;
    std::optional<bool> suggestNextSteps;
    std::optional<bool> startWithoutAsking;
    std::optional<bool> keepAgentReady;
    std::optional<bool> explain;
  };
  void save(const SettingsChange& change, std::function<void(Outcome<VornSettings>)> done);
  void interrupt(const std::string& target, std::function<void(Outcome<Ignored>)> done);
  void move(const std::string& target, std::function<void(Outcome<Ignored>)> done);
  void type(const std::string& text, const std::string& into, std::function<void(Outcome<Ignored>)> done);
  void quitCheck(std::function<void(Outcome<VornShared::QuitCheck>)> done);
  void rememberQuit(VornShared::OnQuit onQuit, std::function<void(Outcome<Ignored>)> done);
  void suggestions(const std::string& target, std::function<void(Outcome<std::vector<std::string>>)> done);
  void providers(std::function<void(Outcome<std::vector<ProviderStatus>>)> done);

  // ---- chat, terminal screen and routing ----
  void chat(const std::string& target, std::function<void(Outcome<ChatReply>)> done);
  void terminal(const std::string& target, std::function<void(Outcome<TerminalScreen>)> done);
  void preview(const std::string& text, std::function<void(Outcome<RoutePreview>)> done);
  // `to` a running agent's target, or newAgentTarget.
  struct Sending {
    std::string text;
    std::string to;
    bool confirm = false;
    std::optional<std::string> name;
    std::optional<std::string> kind;
    std::optional<std::string> directory;
    bool spoken = false;
  };
  void send(const Sending& request, std::function<void(Outcome<SendOutcome>)> done);

  // ---- panel navigation and selection ----
  void panelOpened();
  // Moves the selection by `step` rows, within the first and the last.
  void move(int step);
  void select(const VornShared::Entry& entry);
  // The selected row, only when the person chose it.
  std::optional<VornShared::Entry> chosen() const;
  void activate(const VornShared::Entry& entry);
  void enter();
  void clearSelected();
  void clearFinished();
  void clear(const std::vector<VornShared::Entry>& entries);
  // Moves the selection off an entry that is gone: to the next one of `old` still shown.
  void settleSelection(const std::vector<std::string>& old);
  void tidyAfterPoll();

  // ---- inbox scopes, tabs and layout ----
  InboxShown inboxShown(const InboxScope& scope, bool showingQuiet, VornShared::Date now) const;
  // The agent's task recaps, newest first.
  std::vector<VornShared::TaskRecap> recaps(const VornShared::Entry& of) const;
  // Recaps of tasks whose agent isn't listed, newest first.
  std::vector<VornShared::TaskRecap> loneRecaps() const;
  void move(int step, const std::vector<VornShared::Entry>& within);
  void keepSelection(const std::vector<VornShared::Entry>& within);
  void inboxOpened(const std::vector<VornShared::Entry>& entries);
  void dismissNotice();
  bool usedCloud() const;

  // ---- standing allowances and reads ----
  std::optional<VornShared::CanAllow> canAllow(const VornShared::Entry& entry) const;
  void allowForSession(const VornShared::Entry& entry);
  // The reads that can go together now: none, or at least two.
  std::vector<VornShared::ReadWaiting> readsWaiting() const;
  bool inReads(const VornShared::Entry& entry) const;
  void allowReads();
  void sendReads(const std::vector<VornShared::ReadWaiting>& reads, Done done = {});
  void revoke(const VornShared::Allowance& allowance, Done done = {});
  void tellAllowed();

  // ---- notifications after each poll ----
  void notifyAfterPoll(Done done);
  // The person changed the threshold: the next step reads the settings.
  void thresholdChanged();

  // ---- held answers ----
  std::optional<Held> heldAnswer(const VornShared::Entry& entry) const;
  std::optional<std::string> undoBar() const;
  // The entry's choice with that key, while it needs the person and its question is certain.
  std::optional<VornShared::Choice> choice(std::int64_t key, const VornShared::Entry& entry) const;
  void answer(std::int64_t key);
  void answer(const VornShared::Entry& entry, std::int64_t key, std::optional<std::string> text,
              std::optional<std::string> heard);
  // Takes back the newest held answer; false when nothing was held.
  bool undo();
  // Sends every held answer now, waiting for each (at quit).
  void sendHeldNow();
  void tell(const std::string& text);
  // Sends at once, without holding.
  void answerFromNotification(const std::string& agent, std::int64_t key, std::optional<std::string> text,
                              const std::string& question, Done done = {});
  void hold(Held answer, const VornShared::Entry& entry);
  void dropHeld(const std::string& id);
  void deliver(const std::string& id);

  // ---- several answers ----
  bool takesSeveralAnswers(const VornShared::Entry& entry) const;
  void toggle(const VornShared::Entry& entry, std::int64_t key);
  void submit(const VornShared::Entry& entry, std::optional<std::string> heard);
  void typeTopic(const VornShared::Entry& entry, std::int64_t key, const std::string& text);
  void recordSent(const Held& answer);
  void confirmReview();

  // ---- away, work reminders and the waiting line ----
  // The cloud machine's last known status; none until the app knows it.
  Field<std::optional<CloudStatus>> cloud;
  Field<WorkWatch> workWatch;
  // The line about unpushed work offered to the person.
  Field<std::optional<std::string>> waitingLine;
  // The service's summary of the absence that began at `since`; none on any
  // failure and when nothing happened.
  void awaySummary(VornShared::Date since, std::function<void(std::optional<AwaySummary>)> done);
  // The summary's waiting agents that still need the person, with their entries.
  std::vector<std::pair<AwaySummary::Waiting, VornShared::Entry>> stillWaiting(const AwaySummary& summary) const;
  std::string awayName(const std::string& agent, const std::optional<std::string>& project) const;
  // The reminders' poll step: at most once a minute.
  void watchWork(VornShared::Date now, Done done);
  void remindReady(VornShared::Date now, VornShared::UserDefaults defaults);
  // Asks the service about due branches one after the other.
  void checkBranches(VornShared::Date now, VornShared::UserDefaults defaults, Done done);
  void wokeUp(const VornShared::UserDefaults& defaults);
  std::optional<std::string> quitLine(const VornShared::UserDefaults& defaults) const;
  void dismissWaitingLine();
  // Opens the task's commit and selects its agent's row, when it has one.
  std::optional<VornShared::Entry> openWaiting(const std::string& taskId);

  // ---- tasks: planning and starting, following, commits and undo ----
  // The task whose commit is open for editing.
  Field<std::optional<std::string>> commitEditing;
  // The task watcher's pending wait; none when no watcher runs.
  Field<std::shared_ptr<Timer>> taskWatcher;
  // When readyTaskKinds last asked the service, and what it was told.
  Field<std::optional<Instant>> readyKindsAsked;
  Field<std::optional<std::set<std::string>>> readyKinds;
  // Where the item and front-place reads of this model run.
  Around around() const { return {main_, background_, clock_}; }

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
  static void watchTasksTurn(const std::weak_ptr<AppModel>& weak);
  void recap(const std::string& taskId, std::function<void(Outcome<VornShared::TaskRecap>)> done);
  void taskChanges(const std::string& taskId, std::function<void(Outcome<VornShared::TaskChanges>)> done);
  void taskDiff(const std::string& taskId, const std::string& path,
                std::function<void(Outcome<VornShared::TaskFileDiff>)> done);
  // Forgets the task here at once and asks the service to forget it too.
  void dismissTask(const std::string& taskId);
  void voiceWords(std::function<void(std::vector<std::string>)> done);
  void restore(const std::string& taskId, std::function<void(Outcome<VornShared::Restored>)> done);

  CommitOffer commitOffer(const VornShared::TaskRecap& recap) const;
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

  // ---- the practice question ----
  static constexpr std::string_view practiceID = "vorn:practice";
  // Puts the practice entry first and selects it; again, it starts afresh.
  void startPractice();
  VornShared::InboxList withPractice(VornShared::InboxList list) const;
  void endPractice();
  // A practice runs and `agent` is its entry's id: nothing for it goes to the service.
  bool isPractice(const std::string& agent) const;
  // A practice answer went out, as far as the person can tell: the practice ends.
  void practiceSent();

  // ---- agents: set-up, fresh installs, outside agents and hooks, colours, diagnostics ----
  Field<FreshAgents> fresh;
  Field<std::optional<Instant>> freshAsked;  // when followFresh last asked for the set-up list
  Field<std::optional<VornShared::Entry>> firstRun;
  Field<std::optional<std::string>> firstRunShown;  // the target of the first run last opened
  void agentsSetup(std::function<void(Outcome<std::vector<AgentSetup>>)> done);
  void installAgent(const std::string& kind, std::function<void(Outcome<AgentSetup>)> done);
  void signInAgent(const std::string& kind, std::function<void(Outcome<AgentSetup>)> done);
  void cancelAgentSetup(const std::string& kind, std::function<void(Outcome<AgentSetup>)> done);
  void readFresh(const std::vector<AgentSetup>& agents);
  // After each successful poll, with the entries it listed.
  void followFresh(const std::vector<VornShared::Entry>& entries, Done done);
  void firstRunOpened();
  // The last move of the entry's agent in the current inbox list.
  std::optional<VornShared::AgentMove> moveOf(const VornShared::Entry& entry) const;
  static std::string moveLine(const VornShared::AgentMove& move);
  void moveIn(const VornShared::Entry& entry);
  void hookStatus(std::function<void(Outcome<HookStatus>)> done);
  void setHook(bool on, std::function<void(Outcome<HookStatus>)> done);
  // The colour index of the agent among the inbox's and the talk's agents.
  int hue(const std::string& identifier) const;
  // The task ids of every conductor run's parts.
  std::set<std::string> partTasks() const;
  // The diagnostics report, made from what the model and this machine know now.
  void diagnostics(int phones, VornShared::Date at, std::function<void(std::string)> done);


  // ---- conductor drafts, review comments, spend, overlaps and agent talk ----
  // Raised by one on each poll's conductor step.
  Field<int> conductorPolls{0};
  // Per task, its comments in the order they were added; no entry when none.
  Field<std::map<std::string, std::vector<ReviewComment>>> reviews;
  Field<std::optional<ReviewEditing>> reviewEditing;
  // The latest reply of "spend.today" or "spend.limit".
  Field<std::optional<VornShared::SpendToday>> spend;
  Field<SpendWatch> spendWatch{SpendWatch(VornShared::UserDefaults::standard())};
  Field<OverlapWatch> overlapWatch;
  // Overlap ids the person hid; kept for the model's life only.
  Field<std::set<std::string>> hiddenOverlaps;

  // Conductor runs. Failures pass on unchanged; nothing retries.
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
  // The run the entry's agent works a part of.
  std::optional<VornShared::ConductorRun> run(const VornShared::Entry& entry) const;
  // The poll step: every poll while runs or marked entries exist, else every tenth.
  void watchConductor(Done done);

  // Review comments on a task's diffs, sent together to its agent.
  std::vector<ReviewComment> comments(const std::string& task) const;
  // Adds, replaces or, for empty words, removes the comment at the spot.
  void comment(const std::string& words, const ReviewSpot& on, const std::string& version, const std::string& task);
  void uncomment(const ReviewSpot& spot, const std::string& task);
  void clearReview(const std::string& task);
  // Drops the file's comments written against another version; how many went.
  std::int64_t reviewRead(const VornShared::TaskFileDiff& diff, const std::string& task);
  bool stopCommenting();
  // Never fails: a failure comes back as the outcome "failed".
  void sendReview(const std::string& task, const std::string& to, bool confirm, std::function<void(ReviewOutcome)> done);

  // Today's token spend and its daily limit. Failures say nothing and change nothing.
  void readSpend(Done done = {});
  void setSpendLimit(std::optional<std::uint64_t> tokens, Done done = {});
  // The entry's agent's row of today's spend.
  std::optional<VornShared::SpendRow> spendFor(const VornShared::Entry& entry) const;
  // The poll step: reads spend when the watch says it is due.
  void watchSpend(Instant now, Done done);
  // Warns once per level and day near and over the limit.
  void warnSpend(const VornShared::SpendToday& today);

  // Agents editing the same files.
  std::vector<VornShared::Overlap> overlaps() const;
  std::optional<VornShared::Overlap> overlap(const VornShared::Entry& entry) const;
  std::optional<VornShared::Overlap> pendingOverlap(const VornShared::Entry& entry) const;
  void hideOverlap(const VornShared::Overlap& overlap);
  // Sends the overlap's prepared words to the agent; never fails.
  void askToWait(const std::string& agent, const VornShared::Overlap& overlap, bool confirm,
                 std::function<void(SendOutcome)> done);
  // The poll step: announces each overlap once.
  void watchOverlaps();

  // Agents talking to each other.
  void talkBook(std::function<void(Outcome<VornShared::TalkBook>)> done);
  void decide(std::uint64_t message, const VornShared::TalkDecision& decision,
              std::function<void(Outcome<Ignored>)> done);
  void resumeThread(const std::string& thread, std::function<void(Outcome<Ignored>)> done);
  void stopThread(const std::string& thread, std::function<void(Outcome<Ignored>)> done);
  void dismissThread(const std::string& thread, std::function<void(Outcome<Ignored>)> done);
  void revoke(const VornShared::TalkPair& pair, std::function<void(Outcome<Ignored>)> done);
  // The new thread's id, after a poll.
  void askAgent(const std::string& from, const std::string& to, const std::string& text,
                std::function<void(Outcome<std::string>)> done);
  void addNote(const std::string& topic, const std::string& text, std::function<void(Outcome<Ignored>)> done);
  void clearTalk(std::function<void(Outcome<Ignored>)> done);
  // Keeps the service's other settings as "settings.get" gives them.
  void saveTalk(bool on, VornShared::TalkLevel level, std::uint32_t turns, std::uint32_t rate,
                std::function<void(Outcome<VornSettings>)> done);
  std::vector<VornShared::Entry> askable(const VornShared::Entry& from) const;
  std::optional<VornShared::TalkMessage> waitingRequest(const VornShared::Entry& from) const;
  // The thread the entry's agent is in, and the other agent's name.
  std::optional<std::pair<VornShared::TalkThread, std::string>> talking(const VornShared::Entry& entry) const;
  bool needsTerminal(const VornShared::Entry& entry) const;

 private:
  template <class T>
  void run(std::shared_ptr<VornShared::CoreClient> through, std::string method, Params params,
           std::function<void(Outcome<T>)> done) {
    background_.run(
        [through = std::move(through), method = std::move(method), params = std::move(params)]() -> Outcome<T> {
          if constexpr (std::same_as<T, Ignored>) {
            if (auto sent = through->callRaw(method, params); !sent) return std::unexpected(sent.error());
            return Ignored{};
          } else {
            return through->call<T>(method, params);
          }
        },
        main_, std::move(done));
  }

  void afterPoll(VornShared::InboxList list, VornShared::Setup setup, Done done);
  void refuse(const Held& answer, const std::string& message, std::optional<VornShared::Question> question);
  // Before a tick or a typed topic goes at once: no held answer, no old refusal.
  void sendingNow(const VornShared::Entry& entry);
  // A tick or typed topic that failed: a refusal for the entry, and its sentence.
  void notSent(const VornShared::Entry& entry, const VornShared::CoreError& error);
  void moveOn(const std::string& agent);
  void delivered(const Held& answer, const Outcome<Ignored>& outcome);
  // The first entry with this id.
  std::optional<VornShared::Entry> inRows(const std::string& id) const;
  std::optional<VornShared::Entry> inInbox(const std::string& id) const;
  bool notifies() const;
  // The first entry that needs the person with no answer held, else the
  // first that needs them, else the first.
  std::optional<std::string> firstToAnswer(const std::vector<VornShared::Entry>& entries) const;
  std::vector<VornShared::TaskRecap> loneRecaps(const std::vector<VornShared::Entry>& rows) const;
  QuietHours quietHours() const;
  // Passes on talk changes not passed on yet, once each.
  void tellTalkChanges(VornShared::Date now);
  void planNotices();
  // A line on standard error, the first time it comes up in this run.
  void logOnce(const std::string& line);

  VornShared::MainQueue& main_;
  VornShared::Background& background_;
  std::shared_ptr<Clock> clock_;
  VornShared::UserDefaults defaults_;
  Calendar calendar_;
  std::set<std::string> logged_;
};

}  // namespace VornKit
