// The terminal app's one door to the app model: every read of its state and
// every operation the screen and the line mode use goes through here, so
// the rest of the app sees plain values. Lives on the main queue with the
// model.
#pragma once

#include "vornkit/app_model/app_model.h"
#include "vornkit/attention/notifying.h"
#include "vornkit/inbox/inbox_layout.h"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VornApp {

using VornShared::Entry;

// What the inbox window shows now: its scope and whether the quiet agents
// show; or, in its place, the panel: every row in the inbox's own order.
struct Window {
  VornKit::InboxScope scope;
  bool showingQuiet = false;
  bool panel = false;
};

// The agent's name as the person sees it: the name given in the pane server
// wins over the title its session or terminal gives it.
std::string shownName(const Entry& entry);
// A notice's choice as the person picks it: "1. Yes", "3. Reply".
std::string choiceWords(const VornKit::Notice::Choice& choice);

class Port {
 public:
  explicit Port(std::shared_ptr<VornKit::AppModel> model);

  VornKit::AppModel& model() const { return *model_; }
  // When the app started, on the model's clock.
  const VornShared::Date launched;

  // ---- what is shown ----
  std::string summary() const;
  bool connected() const;
  std::optional<VornKit::Banner> banner() const;
  std::vector<Entry> rows() const;
  VornKit::InboxShown shown(const Window& window) const;
  std::vector<VornShared::TaskRecap> tasks() const;
  std::optional<VornKit::Held> held(const Entry& entry) const;
  std::optional<std::string> refusal(const Entry& entry) const;
  std::optional<std::string> undoBar() const;
  bool anyHeld() const;
  std::optional<std::string> selection() const;
  // Whether the person has tried the cloud machine.
  bool usedCloud() const { return inbox().usedCloud(); }
  // The person's answer to this question of the agent is held, or was sent
  // (the agent may not have taken it yet); `question` is the question's id.
  bool answering(const std::string& agent, const std::string& question) const;

  // ---- the selection ----
  // Keeps the selection on an entry of `within` (on the same agent when it is
  // still there). One the model placed moves to a question that waits with
  // nothing held when its own row doesn't.
  void keepSelection(const std::vector<Entry>& within);
  void move(int step, const std::vector<Entry>& within);
  void select(const Entry& entry);
  // The selected row, only when the person chose it.
  std::optional<Entry> chosen() const;

  // ---- the window and the panel ----
  // The window opens (again): on a question that waits, if the scope hides
  // one, All; the selection kept only when the person chose it.
  void opened(Window& window);
  // After a poll: a question that arrived where the scope hides it turns the window to All.
  void revealArrived(Window& window);
  // The panel opens on the first question to answer; moves step along its rows.
  void openPanel(Window& window);
  void movePanel(int step);

  // ---- acting ----
  // Holds the answer; none when it was held, else why not, in one line.
  std::optional<std::string> answer(const Entry& entry, std::int64_t key, std::optional<std::string> text);
  // A typed choice with that key, when the entry's question has one.
  bool wantsWords(const Entry& entry, std::int64_t key) const;
  // The same for the selected row, as the panel answers it.
  std::optional<std::string> answerSelected(std::int64_t key);
  // The standing allowance the entry's request can get, or why not, naming it as its row does.
  std::expected<VornShared::CanAllow, std::string> canAllow(const Entry& entry) const;
  bool undo();
  // The held answers go now, each as the end of its window sends it: its
  // outcome told, the practice ended.
  void sendNow();
  void enter();
  void practise();
  bool performBanner();
  void start();
  // Quitting: sends what is held, ends Vorn's own pane server when no agent
  // of the person's runs in it (or when `choice` is stop; keep leaves it
  // running), then the service the app started; `done` gets the sentence
  // saying what was ended.
  void quit(std::optional<VornShared::OnQuit> choice, std::function<void(std::string)> done);

  // Calls `changed` after any change of what is shown; keep the result.
  std::vector<VornShared::Subscription> watch(std::function<void()> changed);
  void onAnnounce(std::function<void(const std::string&)> announce);

  // ---- notices ----
  // The newest notification of a question, while it is shown.
  void noticed(std::optional<VornKit::Notice> notice) { notice_ = std::move(notice); }
  const std::optional<VornKit::Notice>& notice() const { return notice_; }
  // The person closed the line that was shown: the model's notice goes with it.
  void dismissNotice(const std::string& shown);
  void onPoll(std::function<void()> polled);

 private:
  VornKit::InboxModel& inbox() const { return model_->inboxModel(); }

  std::shared_ptr<VornKit::AppModel> model_;
  // Per agent, the id of the question its newest held answer was for.
  // The entries that needed the person at the last poll.
  std::set<std::string> asking_;
  std::optional<VornKit::Notice> notice_;
};

}  // namespace VornApp
