// Where one undo of a task stands, and the texts of every step: the
// service is asked what would be put back, the person chooses when others
// changed files too, and the service restores.
#pragma once

#include "vornshared/models/task.h"
#include "vornshared/models/undo.h"

#include <string>
#include <variant>
#include <vector>

namespace VornKit {

struct UndoPhase {
  struct ready {
    bool operator==(const ready&) const = default;
  };
  struct checking {
    bool operator==(const checking&) const = default;
  };
  // Only the agent's changes would be put back.
  struct confirming {
    bool operator==(const confirming&) const = default;
  };
  struct othersChanged {
    VornShared::UndoPlan plan;
    bool operator==(const othersChanged&) const = default;
  };
  struct undoing {
    bool operator==(const undoing&) const = default;
  };
  struct done {
    VornShared::Restored restored;
    std::vector<std::string> kept;  // the paths the person chose to keep
    bool operator==(const done&) const = default;
  };
  struct failed {
    std::string text;
    bool operator==(const failed&) const = default;
  };
  std::variant<ready, checking, confirming, othersChanged, undoing, done, failed> value;
  bool operator==(const UndoPhase&) const = default;
};

namespace UndoWords {

const std::string& button();
const std::string& off();
const std::string& whileWorking();
const std::string& unreachable();
const std::string& keepMine();
const std::string& undoAnyway();
std::string confirm(const VornShared::TaskRecap& recap);
std::string done(const VornShared::Restored& restored, const std::vector<std::string>& kept);
std::string alsoChanged(const VornShared::UndoPlan& plan);
std::string others(const VornShared::UndoPlan& plan);
std::string change(const VornShared::FolderChange& change, bool alsoByYou);
std::string cannot(const VornShared::Restored::CannotUndo& cannot);

}  // namespace UndoWords
}  // namespace VornKit
