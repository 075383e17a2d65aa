// The code words of the service's failures, as the reply's
// {"error": {"code", "message"}} carries them: the service sends them and
// the app tells them apart by them. A task's commit and pull-request
// previews carry the same words in their "code" when they refuse or note
// something; the agents' socket answers with them too.
#pragma once

#include <string_view>

namespace failure_code {

// An answer would land on text the person left unsent in the terminal.
inline constexpr std::string_view answer_has_draft = "answer_has_draft";
// A typed answer is longer than a question's field takes.
inline constexpr std::string_view answer_too_long = "answer_too_long";
// The question was answered already; nothing more was sent.
inline constexpr std::string_view answered = "answered";
// A request's parameters are missing or of the wrong type.
inline constexpr std::string_view bad_params = "bad_params";
// A request line isn't a request: not JSON, or over the size limit.
inline constexpr std::string_view bad_request = "bad_request";
// Too many connections at once, or the one doing it is already at it.
inline constexpr std::string_view busy = "busy";
// The agent runs outside Vorn's terminals; answer it there.
inline constexpr std::string_view elsewhere = "elsewhere";
// A typed answer is blank.
inline constexpr std::string_view empty_answer = "empty_answer";
// Vorn couldn't install or remove an agent kind's hook.
inline constexpr std::string_view hook_failed = "hook_failed";
// The keychain didn't store or give back a secret.
inline constexpr std::string_view keychain_failed = "keychain_failed";
// The option is a key press, not a number to send.
inline constexpr std::string_view needs_key = "needs_key";
// The answer has to be typed in the agent's terminal.
inline constexpr std::string_view needs_typing = "needs_typing";
// Only an agent in Vorn's terminals may do that.
inline constexpr std::string_view no_agent = "no_agent";
// A standing allowance needs a plain yes among the question's options.
inline constexpr std::string_view no_plain_yes = "no_plain_yes";
// The named agent isn't in the inbox.
inline constexpr std::string_view no_such_agent = "no_such_agent";
// The standing allowance was taken back already, or its agent stopped.
inline constexpr std::string_view no_such_allowance = "no_such_allowance";
// The question doesn't offer that option.
inline constexpr std::string_view no_such_option = "no_such_option";
// The router found no agent or folder for the words.
inline constexpr std::string_view no_suggestions = "no_suggestions";
// The agent is no longer waiting on the read it was asked to allow.
inline constexpr std::string_view not_a_read = "not_a_read";
// A standing allowance covers only a request to run or change something.
inline constexpr std::string_view not_a_request = "not_a_request";
// The caller may not do that: not the app that started the service, or an
// unknown agent token.
inline constexpr std::string_view not_allowed = "not_allowed";
// The method is listed but not built into this version yet.
inline constexpr std::string_view not_built_yet = "not_built_yet";
// That can't be done from the phone.
inline constexpr std::string_view not_from_phone = "not_from_phone";
// The agent isn't working, so there's nothing to stop.
inline constexpr std::string_view not_working = "not_working";
// The agent isn't waiting on a question.
inline constexpr std::string_view nothing_to_answer = "nothing_to_answer";
// The pane server refused or couldn't be reached.
inline constexpr std::string_view panex_failed = "panex_failed";
// A standing allowance isn't given for a request known by its prompt alone.
inline constexpr std::string_view prompt_only = "prompt_only";
// The question on screen isn't the one the answer was for.
inline constexpr std::string_view question_changed = "question_changed";
// A standing allowance isn't given for a risky question.
inline constexpr std::string_view risky = "risky";
// The settings couldn't be read or written.
inline constexpr std::string_view settings_failed = "settings_failed";
// A choice in the settings wasn't saved.
inline constexpr std::string_view settings_not_saved = "settings_not_saved";
// An agent kind's install or sign-in couldn't start.
inline constexpr std::string_view setup_failed = "setup_failed";
// The question takes several answers: tick them, then submit.
inline constexpr std::string_view several_answers = "several_answers";
// The question's id isn't the one on screen any more.
inline constexpr std::string_view stale = "stale";
// Submit was pressed but the question didn't move on.
inline constexpr std::string_view submit_not_shown = "submit_not_shown";
// Agents talking is off in the settings.
inline constexpr std::string_view talk_off = "talk_off";
// The talk book or the agent refused the message.
inline constexpr std::string_view talk_refused = "talk_refused";
// An option was pressed but its tick didn't change on screen.
inline constexpr std::string_view tick_not_shown = "tick_not_shown";
// Typed text didn't show in the question's field.
inline constexpr std::string_view typing_not_shown = "typing_not_shown";
// The method isn't in the service's table.
inline constexpr std::string_view unknown_method = "unknown_method";
// The model isn't one of the listed ones.
inline constexpr std::string_view unknown_model = "unknown_model";
// A standing allowance isn't given while the question's rating is unsure.
inline constexpr std::string_view unsure = "unsure";

// The task's folder is unusable for it (outside the home folder for a pull
// request, or failing the folder checks).
inline constexpr std::string_view bad_folder = "bad_folder";
// The review comments can't be made into a message for the task's agent.
inline constexpr std::string_view bad_review = "bad_review";
// The conductor's hands refused a step.
inline constexpr std::string_view conductor_refused = "conductor_refused";
// No task or snapshot has that id.
inline constexpr std::string_view not_built = "not_built";
// Vorn has no task with that id for a commit.
inline constexpr std::string_view no_task = "no_task";
// The task isn't finished, so there's nothing to commit for yet.
inline constexpr std::string_view not_done = "not_done";
// The agents' socket has no tool of that name.
inline constexpr std::string_view unknown_tool = "unknown_tool";

// The folder isn't in a git project.
inline constexpr std::string_view not_git = "not_git";
// Git is in the middle of a merge, a rebase, a cherry-pick or a revert.
inline constexpr std::string_view merging = "merging";
inline constexpr std::string_view rebasing = "rebasing";
inline constexpr std::string_view cherry_picking = "cherry_picking";
inline constexpr std::string_view reverting = "reverting";
// Another git command holds the index lock.
inline constexpr std::string_view locked = "locked";
// The project has files with merge conflicts.
inline constexpr std::string_view conflicts = "conflicts";
// The task changed more files than a commit takes.
inline constexpr std::string_view too_many = "too_many";
// A git command failed or couldn't run.
inline constexpr std::string_view git_failed = "git_failed";
// The project isn't on a branch (a detached HEAD).
inline constexpr std::string_view detached = "detached";
// The branch to open a pull request for isn't there any more.
inline constexpr std::string_view no_branch = "no_branch";
// The branch is the project's main one; a pull request needs another.
inline constexpr std::string_view on_default = "on_default";
// The name given can't be a branch's.
inline constexpr std::string_view bad_branch = "bad_branch";
// A branch of the chosen name exists already.
inline constexpr std::string_view branch_taken = "branch_taken";
// The commit's first line is empty.
inline constexpr std::string_view no_subject = "no_subject";
// No file is ticked to commit.
inline constexpr std::string_view no_files = "no_files";
// Git doesn't know the person's name and email.
inline constexpr std::string_view no_identity = "no_identity";
// Git didn't commit.
inline constexpr std::string_view commit_failed = "commit_failed";
// Nothing left to commit, or the branch has nothing its base hasn't.
inline constexpr std::string_view nothing = "nothing";
// Which files changed, or which were the person's before the task, is
// unknown; on the app side also a refusal that came without a code word.
inline constexpr std::string_view unknown = "unknown";
inline constexpr std::string_view before_unknown = "before_unknown";
// The pull request's title is empty.
inline constexpr std::string_view no_title = "no_title";
// A pull request is open for the branch already.
inline constexpr std::string_view open_already = "open_already";
// GitHub's gh isn't installed, or isn't signed in.
inline constexpr std::string_view gh_missing = "gh_missing";
inline constexpr std::string_view gh_signed_out = "gh_signed_out";
// gh couldn't run, or didn't open the pull request.
inline constexpr std::string_view gh_failed = "gh_failed";
// A push refused by a protected branch, by commits the remote has that this
// machine doesn't, by signing in, by no connection, or for another reason.
inline constexpr std::string_view push_protected = "push_protected";
inline constexpr std::string_view push_rejected = "push_rejected";
inline constexpr std::string_view push_auth = "push_auth";
inline constexpr std::string_view push_offline = "push_offline";
inline constexpr std::string_view push_failed = "push_failed";

// The cloud machine's host. A project named in a call isn't a folder of
// its workspace; the Mac asking isn't paired with it; a file of its data
// folder couldn't be written; the local service, or the cloud machine a
// Mac calls, refused without a code.
inline constexpr std::string_view no_such_project = "no_such_project";
inline constexpr std::string_view not_paired = "not_paired";
inline constexpr std::string_view io_failed = "io_failed";
inline constexpr std::string_view refused = "refused";
// Signing an agent in on the cloud machine: its program isn't there, the
// sign-in didn't start or finish, an API key that isn't one, a sign-in
// that has ended, a code typed back incomplete or refused, one that waited
// too long, or cancelled.
inline constexpr std::string_view not_installed = "not_installed";
inline constexpr std::string_view sign_in_failed = "sign_in_failed";
inline constexpr std::string_view bad_key = "bad_key";
inline constexpr std::string_view no_sign_in = "no_sign_in";
inline constexpr std::string_view wrong_code = "wrong_code";
inline constexpr std::string_view code_refused = "code_refused";
inline constexpr std::string_view expired = "expired";
inline constexpr std::string_view cancelled = "cancelled";

// The app's own: a phone's request that can't be done here, answer it on
// the Mac; and a service that couldn't be reached or understood.
inline constexpr std::string_view not_here = "not_here";
inline constexpr std::string_view unreachable = "unreachable";

// The Mac's cloud calls (besides `not_paired` and `refused` above): the
// cloud machine isn't in its room and is being woken.
inline constexpr std::string_view asleep = "asleep";

// The marks keeper's refusals: the agent can't keep going on the cloud
// machine (not Claude Code or Codex in Vorn's terminals), eight are marked
// already, the agent is on the cloud machine now, and no marked agent
// would leave.
inline constexpr std::string_view not_markable = "not_markable";
inline constexpr std::string_view too_many_marks = "too_many_marks";
inline constexpr std::string_view moved = "moved";
inline constexpr std::string_view no_marks = "no_marks";

// The app's cloud methods and transfers: a folder that is gone, the
// transfer service out of reach, the cloud machine's month of hours used
// up, no cloud machine yet, no plan for a move yet, and a move already
// under way.
inline constexpr std::string_view no_such_folder = "no_such_folder";
inline constexpr std::string_view network = "network";
inline constexpr std::string_view over_hours = "over_hours";
inline constexpr std::string_view no_machine = "no_machine";
inline constexpr std::string_view no_plan = "no_plan";
inline constexpr std::string_view under_way = "under_way";

}  // namespace failure_code
