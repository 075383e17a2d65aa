/*
 * Shows, edits and makes a task's commit, and previews and opens its pull request. The commit
 * commands share the drafts in the tasks model, keyed by task id: “commit” fetches a new one,
 * tick, subject and body change the kept one and show it again, and “commit … go” commits it. A
 * pull request keeps no draft here, so each “pr” line asks for a preview first, and “go” opens it
 * with that preview's title and body. Service replies come through callbacks, which hold the model
 * weakly and end quietly if it is gone.
 */
#include "commits.h"

#include "tasks.h"

#include "vornkit/app_model/app_model.h"
#include "vornkit/core_link/core_locator.h"
#include "vornshared/words/words.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <sstream>

namespace VornApp {

using VornShared::L;

using VornKit::AppModel;
using VornKit::CommitDraft;
using VornShared::TaskRecap;

namespace {

// The whole draft as one page, shown again after each edit so the person sees what “go” would
// commit. Its last line offers the next commands only while draft.canCommit() holds.
void showDraft(const std::string& id, const CommitDraft& draft) {
  std::vector<Line> page{{"── " + L("Commit of %@ in %@", {id, draft.preview.project}), Line::Look::heading}};
  if (draft.preview.note) page.push_back({VornShared::CoreWords::say(*draft.preview.note), Line::Look::quiet});
  // The new branch's name is added when the person chose one or when the draft must branch;
  // otherwise branch() stands alone.
  page.push_back(
      {VornKit::CommitWords::branch(draft) + (draft.onNewBranch || draft.mustBranch() ? " " + draft.newBranch : "")});
  page.push_back({"  " + draft.subject, Line::Look::name});
  // The body as it will be written: one line of the page a line of it.
  std::istringstream body(draft.body);
  // A blank line inside the body keeps its place, while a single newline at the very end adds no
  // extra line, as getline doesn't report an empty last piece.
  for (std::string line; std::getline(body, line);) page.push_back({"  " + line});
  std::size_t n = 0;
  // Numbered from 1 in the order of preview.files. tick indexes the same list by the same numbers,
  // so sorting or filtering here alone would make it tick the wrong file.
  for (const auto& file : draft.preview.files) {
    auto why = VornKit::CommitWords::state(file);
    page.push_back({fmt::format("  {}. [{}] {} {}{}", ++n, draft.ticked.contains(file.path) ? "x" : " ", file.how,
                                file.path, why ? " (" + *why + ")" : "")});
  }
  if (auto already = VornKit::CommitWords::already(draft.preview.already)) page.push_back({*already});
  page.push_back({draft.canCommit()
                      ? fmt::format("tick {0} <n>… · subject {0} <words> · body {0} <words> · commit {0} go", id)
                      : L("Nothing to commit."),
                  Line::Look::quiet});
  showPage(std::move(page));
}

// The task's draft, or a fresh one from the service's preview.
void withDraft(AppModel& model, const TaskRecap& task, bool fresh, std::function<void(CommitDraft&)> then) {
  auto& drafts = model.tasksModel().commitDrafts;
  auto kept = drafts.find(task.taskId);
  if (!fresh && kept != drafts.end()) return then(kept->second);
  model.tasksModel().commitPreview(
      task.taskId, [weak = model.weak_from_this(), id = task.taskId, then = std::move(then)](auto preview) {
        if (!preview) return say(L("No commit: %@", {preview.error().errorDescription()}));
        if (auto model = weak.lock())
          then(model->tasksModel().commitDrafts.insert_or_assign(id, CommitDraft::init(*preview)).first->second);
      });
}

void commit(Commands& c, Words& words) {
  auto& model = c.port.model();
  const auto& task = c.task;
  std::string go;
  words >> go;
  // Showing always fetches anew, so a plain “commit” after some edits starts over from the
  // service's proposal.
  if (go.empty()) return withDraft(model, *task, true, [id = task->taskId](CommitDraft& d) { showDraft(id, d); });
  if (go != "go") return say(L("commit %@ shows the commit; commit %@ go makes it.", {task->taskId, task->taskId}));
  // Not fresh, so the ticks and words edited since the page was shown are what gets committed.
  // With no draft kept, a preview is fetched and committed from directly.
  withDraft(model, *task, false, [weak = model.weak_from_this(), id = task->taskId](CommitDraft& draft) {
    auto model = weak.lock();
    if (!model) return;
    // Needed here too: the draft may have just been fetched, or its files unticked, since a page
    // last offered “go”.
    if (!draft.canCommit()) return say(L("Nothing to commit."));
    model->tasksModel().commit(draft, id, [](auto done) {
      if (!done) return say(L("Not committed: %@", {done.error().errorDescription()}));
      say(VornKit::CommitWords::committed(*done));
    });
  });
}

// Works only on a kept draft, since the numbers mean nothing until “commit” has listed the files.
void tick(Commands& c, Words& words) {
  const auto& task = c.task;
  auto& drafts = c.port.model().tasksModel().commitDrafts;
  auto kept = drafts.find(task->taskId);
  if (kept == drafts.end()) return say(L("commit %@ first: it lists the files to tick.", {task->taskId}));
  auto& draft = kept->second;
  const auto& files = draft.preview.files;
  for (std::string word; words >> word;) {
    auto n = number(word);
    // The words are taken in turn, and the page is shown only after the last one. With three
    // files, “1 9” toggles the first, then stops at 9 and says the range.
    if (!n || *n < 1 || *n > files.size()) return say(L("No file %@: the files are 1 to %lld.", {word, files.size()}));
    draft.toggle(files[*n - 1].path);
  }
  showDraft(task->taskId, draft);
}

// Shared by subject and body. Exactly one of write's two arguments carries the text and the other
// is nullopt, so one command doesn't hand over a value for the other's field.
void reword(Commands& c, Words& words, bool subject) {
  const auto& task = c.task;
  auto text = rest(words);
  auto& drafts = c.port.model().tasksModel().commitDrafts;
  auto kept = drafts.find(task->taskId);
  if (kept == drafts.end()) return say(L("commit %@ first: it shows the commit to reword.", {task->taskId}));
  if (subject)
    kept->second.write(text, std::nullopt);
  else
    kept->second.write(std::nullopt, text);
  showDraft(task->taskId, kept->second);
}

void subject(Commands& c, Words& words) { reword(c, words, true); }
void body(Commands& c, Words& words) { reword(c, words, false); }

// First asks the model what the task's work offers. An existing pull request is opened in the
// browser at once, whatever words follow the task; otherwise a preview is fetched, and only “go”
// takes it further.
void pullRequest(Commands& c, Words& words) {
  auto& model = c.port.model();
  const auto& task = c.task;
  std::string go, way;
  words >> go >> way;
  auto& tasks = model.tasksModel();
  using O = VornKit::CommitOffer;
  auto offer = tasks.commitOffer(*task);
  if (const auto* view = std::get_if<O::viewPull>(&offer.value))
    return openAddressOnDesktop(view->url, L("Opening its pull request: %@", {view->url}));
  // Set when the offer names a folder and branch. Both the preview and the opening must then use
  // that pair instead of the task id, so that what is opened is what was previewed.
  const auto* branch = std::get_if<O::pullBranch>(&offer.value);
  const bool browser = way == "browser";
  // Captures nothing, so it can be copied into the preview's callback and handed on from there.
  // The address is said in either case, and opened as well when the browser is to finish the work.
  auto opened = [](auto done) {
    if (!done) return say(L("No pull request: %@", {done.error().errorDescription()}));
    if (done->browser) return openAddressOnDesktop(done->url, VornKit::CommitWords::opened(*done) + " " + done->url);
    say(VornKit::CommitWords::opened(*done) + " " + done->url);
  };
  // The branch is copied into the callback because the pointer above reaches into offer, a local
  // that may be gone when the preview arrives.
  auto previewed = [weak = model.weak_from_this(), id = task->taskId, go, browser, opened,
                    branch = branch ? std::optional(*branch) : std::nullopt](auto preview) {
    auto model = weak.lock();
    if (!model) return;
    if (!preview) return say(L("No pull request: %@", {preview.error().errorDescription()}));
    // Any state but ready ends here, even with “go”. The service's note explains it, or the bare
    // state when there is no note.
    if (preview->state != "ready")
      return say(
          L("No pull request: %@", {(preview->note ? VornShared::CoreWords::say(*preview->note) : preview->state)}));
    if (go == "go") {
      if (branch)
        return model->tasksModel().openPull(branch->folder, branch->branch, preview->title, preview->body, browser,
                                            opened);
      return model->tasksModel().openPull(id, preview->title, preview->body, browser, opened);
    }
    std::vector<Line> page{
        {"── " + L("Pull request of %@ from %@", {preview->project, preview->branch}), Line::Look::heading},
        {"  " + preview->title, Line::Look::name}};
    page.push_back({VornKit::CommitWords::commits(*preview) + " · " +
                    (preview->files == 1 ? L("1 file") : L("%lld files", {preview->files}))});
    for (const auto& commit : preview->commits) page.push_back({fmt::format("  {} {}", commit.short_, commit.subject)});
    page.push_back({VornKit::CommitWords::pushes(*preview)});
    if (preview->note) page.push_back({VornShared::CoreWords::say(*preview->note), Line::Look::quiet});
    // Without gh ready here only the browser can finish it, so that is the way offered.
    const auto push = VornKit::CommitWords::push(*preview);
    page.push_back({preview->gh == "ready"
                        ? L("pr %@ go: %@ (pr %@ go browser: open GitHub to finish it)", {id, push, id})
                        : L("pr %@ go browser: %@ (pr %@ go needs gh ready here)", {id, push, id}),
                    Line::Look::quiet});
    showPage(std::move(page));
  };
  if (branch) return tasks.pullPreview(branch->folder, branch->branch, previewed);
  tasks.pullPreview(task->taskId, previewed);
}

const Command kCommits[] = {
    {"commit", "<task> [go]", "the commit the service proposes for a finished task; go makes it", commit},
    {"tick", "<task> <file>…", "tick or untick files of the commit by number", tick},
    {"subject", "<task> <words>", "the commit's first line", subject},
    {"body", "<task> <words>", "the commit's description", body},
    {"pr", "<task> [go [browser]]", "preview a pull request of the task's work; go pushes and opens it", pullRequest},
};

}  // namespace

std::span<const Command> commitCommands() { return kCommits; }

}  // namespace VornApp
