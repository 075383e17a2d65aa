/*
 * Builds the texts shown around undoing a task, from button labels to the sentence that sums up a
 * restore. Fixed labels are looked up once and handed out by reference, while texts with names or
 * counts are made anew on each call. Singular and plural are separate whole sentences, chosen here
 * by count, so each can be translated on its own.
 */
#include "vornkit/tasks/undo_words.h"

#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <filesystem>

namespace VornKit {
namespace UndoWords {

using VornShared::L;

namespace {

const std::string& once(const char* key) {
  // Looked up on first use and kept: the six fixed texts never change in a run.
  static std::map<std::string, std::string, std::less<>> texts;
  auto found = texts.find(key);
  if (found == texts.end()) found = texts.emplace(key, L(key)).first;
  return found->second;
}

std::string folderName(const std::string& folder) {
  auto path = std::filesystem::path(folder);
  // "/a/b/" ends in an empty file name; its parent path is "/a/b", which gives "b".
  if (!path.has_filename()) path = path.parent_path();
  return path.filename().string();
}

}  // namespace

const std::string& button() { return once("Undo"); }
const std::string& off() { return once("No undo"); }
const std::string& whileWorking() { return once("Undo is ready once the task is done."); }
const std::string& unreachable() { return once("Vorn couldn't reach its core to undo."); }
const std::string& keepMine() { return once("Keep mine"); }
const std::string& undoAnyway() { return once("Undo anyway"); }

std::string confirm(const VornShared::TaskRecap& recap) {
  auto name = folderName(recap.folder);
  if (recap.changed == 1) return L("Put back 1 change in %@?", {name});
  if (recap.changed > 1) return L("Put back %lld changes in %@?", {recap.changed, name});
  // Reached when no change is counted, so the question names the folder without a number.
  return L("Put %@ back as it was?", {name});
}

std::string done(const VornShared::Restored& restored, const std::vector<std::string>& kept) {
  // One path is named, several are counted. With none, the text depends on whether the person kept
  // changes of their own. Three restored and "a.txt" kept give "Put back 3 changes. Kept your
  // change to a.txt."
  std::string first = restored.restored.size() == 1 ? L("Put back %@.", {restored.restored.front()})
                      : restored.restored.size() > 1
                          ? L("Put back %lld changes.", {static_cast<std::int64_t>(restored.restored.size())})
                      : !kept.empty() ? L("Nothing of the agent's to put back.")
                                      : L("Nothing had changed in the folder.");
  // The first sentence goes in as an argument, so a translation decides where it stands.
  if (kept.size() == 1) return L("%@ Kept your change to %@.", {first, kept.front()});
  if (kept.size() > 1) return L("%@ Kept your %lld changes.", {first, static_cast<std::int64_t>(kept.size())});
  return first;
}

std::string alsoChanged(const VornShared::UndoPlan& plan) {
  // An empty list would get the plural text, so this is meant for plans with at least one such
  // change.
  if (plan.alsoByYou.size() == 1)
    return L(
        "The agent changed this, and it was changed again after. Undo puts it back as it was before the task, "
        "your change too:");
  return L(
      "The agent changed these, and they were changed again after. Undo puts them back as they were before the "
      "task, your changes too:");
}

std::string others(const VornShared::UndoPlan& plan) {
  // Tested before the count: without the agent's record, no change can be said to be someone
  // else's.
  if (!plan.recordFound)
    return L("Vorn can't find the agent's record of what it changed, so it can't tell its changes from yours:");
  if (plan.byOthers.size() == 1) return L("This changed while the agent worked, but not by the agent:");
  return L("These %lld changed while the agent worked, but not by the agent:",
           {static_cast<std::int64_t>(plan.byOthers.size())});
}

std::string change(const VornShared::FolderChange& change, bool alsoByYou) {
  // Gives the path, a comma and the kind of change as its raw value, which isn't looked up for
  // translation here; only the suffix is.
  std::string out = change.path + ", " + std::string(VornShared::rawValue(change.change));
  if (alsoByYou) out += L(" · also changed by you");
  return out;
}

std::string cannot(const VornShared::Restored::CannotUndo& cannot) {
  return L("Not undone: %@. %@", {cannot.what, VornShared::CoreWords::say(cannot.why)});
}

}  // namespace UndoWords
}  // namespace VornKit
