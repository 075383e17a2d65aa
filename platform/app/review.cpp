/*
 * Runs the commands that write, list, take back and send comments on the lines of a task's diff.
 * Writing one goes from the typed words through the file's path to a freshly read diff, where the
 * line must be found before the model gets the comment with that diff's version. Taking one back
 * needs the path but reads no diff. The path and diff callbacks hold the model weakly, and results
 * are told through `say` or shown as a page.
 */
#include "review.h"

#include "tasks.h"

#include "vornkit/app_model/app_model.h"
#include "vornshared/words/words.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

namespace VornApp {

using VornShared::L;

using VornKit::AppModel;
using VornKit::ReviewSpot;
namespace ReviewWords = VornKit::ReviewWords;

namespace {

// "12" is line 12 of the file after the task; "-12" line 12 before it, removed.
std::optional<std::pair<std::int64_t, bool>> lineWord(const std::string& word) {
  // The sign is cut off before the number is read and lives on as the flag: "-12" gives {12,
  // true}, "12" gives {12, false}. A word that is no number gives none, and the callers then ask
  // which line was meant.
  const bool removed = word.starts_with('-');
  auto n = VornApp::number(removed ? std::string_view(word).substr(1) : std::string_view(word));
  if (!n) return std::nullopt;
  return std::pair{static_cast<std::int64_t>(*n), removed};
}

// The file's diff freshly read, the spot on it and the version it was read at.
void atLine(AppModel& model, const std::string& task, const std::string& file, const std::string& line,
            std::function<void(const ReviewSpot&, const std::string& version)> then) {
  // Checked before anything is looked up, so a mistyped line costs no path lookup or diff read.
  auto wanted = lineWord(line);
  if (!wanted) return say(L("Which line? Its number after the task, or -<number> for a removed line."));
  changedPath(model, task, file,
              [weak = model.weak_from_this(), task, wanted = *wanted, then](const std::string& path) {
                // The model may be gone when the path or the diff arrives; the command then ends
                // with nothing said.
                auto model = weak.lock();
                if (!model) return;
                model->tasksModel().taskDiff(task, path, [weak, task, wanted, then](auto diff) {
                  auto model = weak.lock();
                  if (!model) return;
                  if (!diff) return say(L("No diff: %@", {diff.error().errorDescription()}));
                  // The model gets the fresh diff before the line is looked for, so what it
                  // reports as dropped is told even when the line then isn't found.
                  if (auto dropped = model->tasksModel().reviewRead(*diff, task)) say(ReviewWords::dropped(dropped));
                  if (!diff->version || diff->state != "lines")
                    return say(L("This file's diff has no lines to comment on."));
                  for (const auto& hunk : diff->hunks)
                    for (const auto& each : hunk.lines)
                      if (auto spot = ReviewSpot::of(each, diff->path);
                          spot && spot->line == wanted.first && spot->removed == wanted.second)
                        return then(*spot, *diff->version);
                  say(L("Line %@%@ isn't in the diff of %@.", {wanted.second ? "-" : "", wanted.first, diff->path}));
                });
              });
}

void comment(Commands& c, Words& words) {
  auto& model = c.port.model();
  const auto& task = c.task;
  std::string file, line;
  words >> file >> line;
  auto text = rest(words);
  atLine(
      model, task->taskId, file, line,
      [weak = model.weak_from_this(), id = task->taskId, text](auto spot, auto version) {
        auto model = weak.lock();
        if (!model) return;
        auto& tasks = model->tasksModel();
        if (text.empty()) {
          // No words yet: the comment at that line is open until words come or it is stopped.
          tasks.reviewEditing.set(VornKit::ReviewEditing{id, spot});
          return say(L("Commenting on %@: comment %@ … <words> saves it, stop stops.", {ReviewWords::place(spot), id}));
        }
        // Passes on the version of the diff the line was just found in, not one read earlier.
        tasks.comment(text, spot, version, id);
        say(L("Comment on %@ · %@.", {ReviewWords::place(spot), ReviewWords::count(tasks.comments(id).size())}));
      });
}

// Builds the spot from the typed number alone; the line isn't looked up in the diff, so a number
// without a comment shows only in the count below.
void uncomment(Commands& c, Words& words) {
  auto& model = c.port.model();
  const auto& task = c.task;
  std::string file, line;
  words >> file >> line;
  auto wanted = lineWord(line);
  if (!wanted) return say(L("Which line? Its number after the task, or -<number> for a removed line."));
  changedPath(model, task->taskId, file,
              [weak = model.weak_from_this(), id = task->taskId, wanted = *wanted](auto path) {
                auto model = weak.lock();
                if (!model) return;
                auto& tasks = model->tasksModel();
                ReviewSpot spot{path, wanted.first, wanted.second};
                // The count before and after tells whether anything was taken back: 3 and still 3
                // means no comment was at that spot, 3 and then 2 means it went.
                auto before = tasks.comments(id).size();
                tasks.uncomment(spot, id);
                if (tasks.comments(id).size() == before) return say(L("No comment on %@.", {ReviewWords::place(spot)}));
                say(L("Took back the comment on %@.", {ReviewWords::place(spot)}));
              });
}

void comments(Commands& c, Words&) {
  auto& model = c.port.model();
  const auto& task = c.task;
  auto list = model.tasksModel().comments(task->taskId);
  if (list.empty()) return say(L("No comments on %@.", {task->taskId}));
  std::vector<Line> page{
      {fmt::format("── {} on {}", ReviewWords::count(list.size()), task->taskId), Line::Look::heading}};
  for (const auto& each : list) page.push_back({fmt::format("  {}  {}", ReviewWords::place(each.spot), each.words)});
  page.push_back({fmt::format("review {}: {}", task->taskId, ReviewWords::sendTo(task->agent)), Line::Look::quiet});
  showPage(std::move(page));
}

// Only the exact word "yes" confirms; anything else, or nothing, sends without confirming, and the
// outcome may then ask for it.
void review(Commands& c, Words& words) {
  auto& model = c.port.model();
  const auto& task = c.task;
  std::string yes;
  words >> yes;
  model.tasksModel().sendReview(
      task->taskId, task->agent, yes == "yes", [id = task->taskId](VornKit::ReviewOutcome got) {
        if (got.outcome == "sent") return;  // the model tells it
        if (got.outcome == "empty") return say(L("No comments on %@ to send.", {id}));
        if (got.outcome == "changed") return say(ReviewWords::changed(got.paths.value_or(std::vector<std::string>{})));
        // For the outcomes not handled above, the message that came with the result is preferred;
        // without one the bare outcome word is shown. needs_confirm also gets the command that
        // confirms.
        std::string said = got.message ? VornShared::CoreWords::say(*got.message) : L("Not sent: %@.", {got.outcome});
        if (got.outcome == "needs_confirm") said += L(" review %@ yes sends it all the same.", {id});
        say(said);
      });
}

void stop(Commands& c, Words&) {
  say(L(c.port.model().tasksModel().stopCommenting() ? "Stopped commenting." : "No comment is being written."));
}

const Command kReview[] = {
    {"comment", "<task> <file> <line> [words]", "comment on a line of a task's diff (-<line>: a removed line)",
     comment},
    {"uncomment", "<task> <file> <line>", "take a comment back", uncomment},
    {"comments", "<task>", "the comments on a task, not yet sent", comments},
    {"review", "<task> [yes]", "send the task's comments to its agent (yes: even while it works)", review},
    {"stop", "", "stop writing the open comment", stop},
};

}  // namespace

// The span points into the static table, so it stays valid as long as the program runs.
std::span<const Command> reviewCommands() { return kReview; }

}  // namespace VornApp
