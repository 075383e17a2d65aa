// The inbox and held answers: which entry is selected and how the panel
// moves, the entries cleared from view, the answers held for the undo window
// and the service's refusals of them, questions asked as forms, standing
// allowances and reads, the practice question, and the inbox window's scopes.
// It reads the last poll's list from the root and runs on the main queue:
// every member is read and written there; its timers post back to it.
#pragma once

#include "vornkit/helpers/clock.h"
#include "vornkit/inbox/held.h"
#include "vornkit/inbox/inbox_layout.h"
#include "vornkit/inbox/project_group.h"
#include "vornkit/surroundings/feature_model.h"
#include "vornkit/tasks/tasks_model.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/models/task.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VornKit {

class InboxModel : public FeatureModel<InboxModel> {
 public:
  InboxModel(Surroundings& surroundings, TasksModel& tasks) : FeatureModel(surroundings), tasks_(tasks) {}

  Field<std::optional<std::string>> selection;
  Field<bool> selectionChosen{false};
  Field<std::vector<Held>> held;  // oldest first
  Field<std::map<std::string, Refusal>> refusals;
  // Per entry, the id of the question last answered there: the entry reads
  // as answered until its agent shows something new (the service can still
  // read the old screen for a while after the keys went).
  Field<std::map<std::string, std::string>> answered;
  Field<std::optional<std::string>>& notice = surroundings().notice;  // the one the surroundings tell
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
  // Per entry, the time of the last allowance answer already announced.
  Field<std::map<std::string, std::int64_t>> allowedTold;
  Field<std::function<void()>> typedAnswerSent{[] {}};
  // The wait of each held answer, by its id.
  Field<std::map<std::string, std::shared_ptr<Timer>>> holding;

  // The inbox's entries that aren't cleared, in its order.
  std::vector<VornShared::Entry> shown() const;
  // The entries as the inbox lists them: group after group.
  std::vector<VornShared::Entry> rows() const;
  std::optional<VornShared::Entry> selected() const;
  // The first entry with this id.
  std::optional<VornShared::Entry> inRows(const std::string& id) const;
  std::optional<VornShared::Entry> inInbox(const std::string& id) const;
  // Whether the entry still shows the question last answered there, or nothing readable.
  bool stillAnswered(const VornShared::Entry& entry) const;

  // ---- groups and counts (inbox_model.cpp) ----
  std::vector<ProjectGroup> groups() const;
  // Every question waiting; the rows shown working and done.
  int needsYou() const;
  int working() const;
  int done() const;
  std::string summary() const;

  // ---- panel navigation and selection (panel_navigation.cpp) ----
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

  // ---- inbox scopes, tabs and layout (inbox_scopes.cpp) ----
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

  // ---- standing allowances and reads (allowances.cpp) ----
  // The standing allowance the entry's request can get, or why it gets
  // none: the first reason that holds, in the person's words.
  std::expected<VornShared::CanAllow, std::string> canAllow(const VornShared::Entry& entry) const;
  void allowForSession(const VornShared::Entry& entry);
  // The reads that can go together now: none, or at least two.
  std::vector<VornShared::ReadWaiting> readsWaiting() const;
  bool inReads(const VornShared::Entry& entry) const;
  void allowReads();
  void sendReads(const std::vector<VornShared::ReadWaiting>& reads, Done done = {});
  void revoke(const VornShared::Allowance& allowance, Done done = {});
  void tellAllowed();

  // ---- held answers (held_answers.cpp) ----
  std::optional<Held> heldAnswer(const VornShared::Entry& entry) const;
  std::optional<std::string> undoBar() const;
  // The entry's choice with that key, while it needs the person and its question is certain.
  std::optional<VornShared::Choice> choice(std::int64_t key, const VornShared::Entry& entry) const;
  // Holds the answer (presses or types it, for a question of several
  // answers); why not, in the person's words, when the entry asks nothing,
  // its question isn't read for sure, it has no such choice or the words
  // don't fit the choice.
  std::optional<std::string> answer(std::int64_t key);
  std::optional<std::string> answer(const VornShared::Entry& entry, std::int64_t key, std::optional<std::string> text,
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

  // ---- several answers (several_answers.cpp) ----
  bool takesSeveralAnswers(const VornShared::Entry& entry) const;
  void toggle(const VornShared::Entry& entry, std::int64_t key);
  void submit(const VornShared::Entry& entry, std::optional<std::string> heard);
  void typeTopic(const VornShared::Entry& entry, std::int64_t key, const std::string& text);
  void recordSent(const Held& answer);
  void confirmReview();

  // ---- the practice question (practice.cpp) ----
  static constexpr std::string_view practiceID = "vorn:practice";
  // Puts the practice entry first and selects it; again, it starts afresh.
  void startPractice();
  VornShared::InboxList withPractice(VornShared::InboxList list) const;
  void endPractice();
  // A practice runs and `agent` is its entry's id: nothing for it goes to the service.
  bool isPractice(const std::string& agent) const;
  // A practice answer went out, as far as the person can tell: the practice ends.
  void practiceSent();

  // ---- the lower features it reads ----
  TasksModel& tasksModel() const { return tasks_; }

 private:
  void refuse(const Held& answer, const std::string& message, std::optional<VornShared::Question> question);
  // Marks the entry answered at that question, or no longer answered.
  void markAnswered(const std::string& agent, std::optional<std::string> question);
  // Before a tick or a typed topic goes at once: no held answer, no old refusal.
  void sendingNow(const VornShared::Entry& entry);
  // A tick or typed topic that failed: a refusal for the entry, and its sentence.
  void notSent(const VornShared::Entry& entry, const VornShared::CoreError& error);
  void moveOn(const std::string& agent);
  void delivered(const Held& answer, const Outcome<Ignored>& outcome);
  // The first entry that needs the person with no answer held, else the
  // first that needs them, else the first.
  std::optional<std::string> firstToAnswer(const std::vector<VornShared::Entry>& entries) const;
  std::vector<VornShared::TaskRecap> loneRecaps(const std::vector<VornShared::Entry>& rows) const;

  TasksModel& tasks_;
};

}  // namespace VornKit
