// The app's decoding of the replies around tasks (plans, routes, the task
// list, changes and diffs, commit and pull-request previews, undo plans)
// and what it makes of them: a plan, a commit draft and its params, the
// commit action offered and the sentences shown.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vornkit/tasks/commit_words.h"
#include "vornkit/tasks/task_plan.h"
#include "vornkit/tasks/this_item.h"
#include "vornkit/tasks/undo_words.h"
#include "vornshared/models/commit.h"
#include "vornshared/models/task_follow.h"
#include "vornshared/models/task_plan.h"
#include "vornshared/models/undo.h"

namespace {

template <class T>
void decodes(const VornShared::Json& value) {
  (void)VornShared::decode<T>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)VornKit::This::said(text);
  auto value = VornShared::Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return 0;
  decodes<VornShared::TaskChanges>(value);
  decodes<VornShared::TaskFileDiff>(value);
  decodes<VornShared::VoiceWords>(value);
  decodes<VornShared::FolderChanges>(value);
  decodes<VornShared::WhyNot>(value);
  decodes<VornShared::PullDone>(value);
  if (auto planned = VornShared::decode<VornShared::TaskPlanned>(value)) {
    auto plan = VornKit::TaskPlan::from("fix this", *planned, VornKit::This{"/src/a/b.txt", false}, "/src/a/c.txt");
    (void)plan.goesTo();
    (void)plan.modelName();
    (void)plan.title("/src");
    plan.change("/src/b", "grok", std::optional<std::string>("m"));
  }
  if (auto route = VornShared::decode<VornShared::TaskRoute>(value))
    (void)VornKit::TaskPlan::from("fix", *route, std::nullopt);
  if (auto list = VornShared::decode<VornShared::TaskList>(value))
    for (const auto& recap : list->tasks) {
      (void)VornKit::CommitOffer::of(recap, std::nullopt, "/home/me");
      (void)VornKit::UndoWords::confirm(recap);
    }
  if (auto preview = VornShared::decode<VornShared::CommitPreview>(value)) {
    auto draft = VornKit::CommitDraft::init(*preview);
    for (const auto& file : preview->files) {
      draft.toggle(file.path);
      (void)VornKit::CommitWords::state(file);
    }
    (void)draft.canCommit();
    (void)VornShared::Json(draft.params("t1")).dump(-1, ' ', false, VornShared::Json::error_handler_t::replace);
    (void)VornKit::CommitWords::branch(draft);
    (void)VornKit::CommitWords::already(preview->already);
  }
  if (auto pull = VornShared::decode<VornShared::PullPreview>(value)) {
    (void)VornKit::CommitWords::pushes(*pull);
    (void)VornKit::CommitWords::commits(*pull);
  }
  if (auto done = VornShared::decode<VornShared::CommitDone>(value)) (void)VornKit::CommitWords::committed(*done);
  if (auto plan = VornShared::decode<VornShared::UndoPlan>(value)) {
    (void)plan->alsoChanged();
    (void)VornKit::UndoWords::others(*plan);
    (void)VornKit::UndoWords::alsoChanged(*plan);
  }
  if (auto restored = VornShared::decode<VornShared::Restored>(value)) {
    (void)VornKit::UndoWords::done(*restored, restored->restored);
    for (const auto& cannot : restored->cannotUndo) (void)VornKit::UndoWords::cannot(cannot);
  }
  return 0;
}
