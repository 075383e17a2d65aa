// Commits and pull requests through git and gh (namespace `commit`): the
// runner (`commit::run`, run.h) that every git and gh command goes through;
// a folder's project, its busy states and the classification of a task's
// files (project.h); GitHub remotes (remote.h); the wording (words.h); the
// "commit marks" store with a task's git facts and a branch's state
// (marks.h); the commit preview (preview.h) and the commit (commit.h); pull
// requests (pull.h).
//
// Every call runs its git and gh commands one after the other on the
// caller's thread, each under a time limit. The only shared state is the
// commit marks, behind the "commit marks" lock, held only to copy or store
// a mark and never while a command runs.
//
//   commit::note_start(task_id, folder);                      // as the task starts
//   auto facts = commit::facts(task_id, folder, changes);     // the recap's `git`
//   auto shown = commit::preview(folder, changes, commit::before_of(task_id), told);
#pragma once

#include "git/commit.h"
#include "git/marks.h"
#include "git/preview.h"
#include "git/project.h"
#include "git/pull.h"
#include "git/remote.h"
#include "git/run.h"
#include "git/words.h"
