// The parameter records of the app's request methods, each declared once
// for the record decoder (json/decode.h): its keys, which are required,
// which optional (absent or null: none) and which defaulted (absent: the
// member's initial value; null refused). `service::decode<WatchParams>`
// reads one from a request's params, from an object or from an array of
// the values in declaration order.
//
// A few records belong to the modules that use them (the talk book, tasks,
// reviews, the conductor, commits, agent setup); they are declared here,
// in their modules' namespaces, until those modules are built.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "json/decode.h"
#include "service/failure.h"
#include "service/source.h"
#include "settings/settings.h"
#include "settings/talk_level.h"

namespace setup_agents {

// An agent's command-line program, as agent setup names it.
enum class Kind { claude, codex, vibe, open_code, grok };
// These words are what the app sends, so a new enumerator needs a row here before a request can
// name it. The pointer argument is never read: its type alone selects this overload, and the
// json_record functions below are selected the same way.
inline auto json_enum(const Kind*) {
  return json::words<Kind>({{"claude", Kind::claude},
                            {"codex", Kind::codex},
                            {"vibe", Kind::vibe},
                            {"open_code", Kind::open_code},
                            {"grok", Kind::grok}});
}

}  // namespace setup_agents

namespace talk {

struct AgentRef {
  std::string name;
  std::optional<std::string> project;
};
// `json::field` takes its rule from the member's type: `project` is an optional, so absent and
// null both give none, while a plain member keeps its initial value when absent and refuses null.
// `inline` lets more than one source file include these definitions.
inline auto json_record(const AgentRef*) {
  return json::record("AgentRef", json::required("name", &AgentRef::name), json::field("project", &AgentRef::project));
}

// A sender and a receiver whose messages go without the person's approval.
struct Pair {
  AgentRef from;
  AgentRef to;
};
// Each side is read through AgentRef's own record, so
// {"from":{"name":"a"},"to":{"name":"b","project":"p"}} is a pair, and a side without a name is
// refused. The order matters: the reverse direction is a different pair.
inline auto json_record(const Pair*) {
  return json::record("Pair", json::required("from", &Pair::from), json::required("to", &Pair::to));
}

}  // namespace talk

namespace task {

struct Start {
  std::string folder;
  std::string prompt;
  // Plain text here, not setup_agents::Kind, so the record lets an unknown word through and a
  // check of it falls to the code that uses it.
  std::string agent_kind;
  std::optional<std::string> reuse;
  std::optional<std::string> model;
};
inline auto json_record(const Start*) {
  return json::record("Start", json::required("folder", &Start::folder), json::required("prompt", &Start::prompt),
                      json::required("agent_kind", &Start::agent_kind), json::field("reuse", &Start::reuse),
                      json::field("model", &Start::model));
}

}  // namespace task

namespace review {

// One comment of the person on a task's changes.
struct Comment {
  std::string path;
  std::string version;
  // Required by the record, so this 0 is just a starting value and doesn't stand for an absent
  // line.
  uint64_t line = 0;
  // An absent key means false, so the app needs to send it only when it is true.
  bool removed = false;
  std::string text;
};
inline auto json_record(const Comment*) {
  return json::record("Comment", json::required("path", &Comment::path), json::required("version", &Comment::version),
                      json::required("line", &Comment::line), json::field("removed", &Comment::removed),
                      json::required("text", &Comment::text));
}

}  // namespace review

namespace conductor {

// One planned part of a conductor run as the app sends it.
struct PartPlan {
  std::string title;
  std::string kind;
  std::string folder;
  std::string instruction;
  std::vector<uint64_t> after;
  std::optional<std::string> model;
  // Kept when the app leaves `where` out.
  std::string where = "mac";
};
// Two keys are enough: {"kind":"codex","folder":"/w"} gives an empty title and instruction, an
// empty `after`, no model and where "mac". Code that uses a plan must therefore expect an empty
// title or instruction.
inline auto json_record(const PartPlan*) {
  return json::record("PartPlan", json::field("title", &PartPlan::title), json::required("kind", &PartPlan::kind),
                      json::required("folder", &PartPlan::folder), json::field("instruction", &PartPlan::instruction),
                      json::field("after", &PartPlan::after), json::field("model", &PartPlan::model),
                      json::field("where", &PartPlan::where));
}

}  // namespace conductor

namespace commit {

// The commit the person confirmed.
struct Confirmed {
  // The record asks for the key and a list of strings, not for a list with something in it, so an
  // empty one has to be handled by the code that commits.
  std::vector<std::string> paths;
  std::string subject;
  std::string body;
  std::optional<std::string> new_branch;
};
// CommitParams' decoder reads this record from an object that also carries `task_id`, so a key of
// that name can't be added here with another meaning.
inline auto json_record(const Confirmed*) {
  return json::record("Confirmed", json::required("paths", &Confirmed::paths),
                      json::required("subject", &Confirmed::subject), json::field("body", &Confirmed::body),
                      json::field("new_branch", &Confirmed::new_branch));
}

}  // namespace commit

namespace service {

struct AgentSetupParams {
  // The key is required, so a request without it is refused and doesn't fall back to claude; the
  // value only keeps a default-made record defined.
  setup_agents::Kind kind = setup_agents::Kind::claude;
};
inline auto json_record(const AgentSetupParams*) {
  return json::record("AgentSetupParams", json::required("kind", &AgentSetupParams::kind));
}

struct WatchParams {
  std::string target;
  std::optional<std::string> instead_of;
};
inline auto json_record(const WatchParams*) {
  return json::record("WatchParams", json::required("target", &WatchParams::target),
                      json::field("instead_of", &WatchParams::instead_of));
}

struct TaskParams {
  std::string task_id;
};
inline auto json_record(const TaskParams*) {
  return json::record("TaskParams", json::required("task_id", &TaskParams::task_id));
}

struct AwayParams {
  // An absent `since` is refused and not read as 0, which would mean the start of 1970.
  uint64_t since = 0;  // whole seconds since the Unix epoch
};
inline auto json_record(const AwayParams*) {
  return json::record("AwayParams", json::required("since", &AwayParams::since));
}

struct TaskDiffParams {
  std::string task_id;
  std::string path;
};
// The order counts for the array form: ["t1","src/a.cpp"] is task t1 and path src/a.cpp. Both
// values are strings, so swapping the members would still decode, with the two exchanged. Keep the
// struct and this list in the same order, here and in the other records.
inline auto json_record(const TaskDiffParams*) {
  return json::record("TaskDiffParams", json::required("task_id", &TaskDiffParams::task_id),
                      json::required("path", &TaskDiffParams::path));
}

struct SnapshotParams {
  std::string task_id;
  std::string folder;
};
inline auto json_record(const SnapshotParams*) {
  return json::record("SnapshotParams", json::required("task_id", &SnapshotParams::task_id),
                      json::required("folder", &SnapshotParams::folder));
}

// `this_` is the key "this": what the person's "this" refers to.
struct PlanTaskParams {
  std::string text;
  std::optional<std::string> front;
  // Plain bools such as this one and `dropped` read as false when absent and refuse null, unlike
  // the optional members around them.
  bool front_is_file = false;
  // `this` is a C++ keyword, hence the underscore on the member; the key the app sends has none.
  std::optional<std::string> this_;
  bool dropped = false;
  std::optional<std::string> folder;
  std::optional<std::string> kind;
  std::optional<std::string> model;
};
// The quoted keys are the contract with the app. A member can be renamed freely, but changing a
// key makes old requests fail if it is required, or silently lose the value if it is optional.
inline auto json_record(const PlanTaskParams*) {
  return json::record(
      "PlanTaskParams", json::required("text", &PlanTaskParams::text), json::field("front", &PlanTaskParams::front),
      json::field("front_is_file", &PlanTaskParams::front_is_file), json::field("this", &PlanTaskParams::this_),
      json::field("dropped", &PlanTaskParams::dropped), json::field("folder", &PlanTaskParams::folder),
      json::field("kind", &PlanTaskParams::kind), json::field("model", &PlanTaskParams::model));
}

struct RouteTaskParams {
  std::string text;
  std::optional<std::string> this_;
};
inline auto json_record(const RouteTaskParams*) {
  return json::record("RouteTaskParams", json::required("text", &RouteTaskParams::text),
                      json::field("this", &RouteTaskParams::this_));
}

// `action` is checked by the handler: send, edit, decline or always.
struct DecideParams {
  // Required, so a request that forgets the message is refused and not taken for message 0.
  uint64_t message = 0;
  std::string action;
  std::optional<std::string> text;
  bool back = false;
  // A request that names no source counts as coming from the Mac; a phone's request has to say so.
  Source source = Source::mac;
  std::optional<std::string> device;
};
inline auto json_record(const DecideParams*) {
  return json::record("DecideParams", json::required("message", &DecideParams::message),
                      json::required("action", &DecideParams::action), json::field("text", &DecideParams::text),
                      json::field("back", &DecideParams::back), json::field("source", &DecideParams::source),
                      json::field("device", &DecideParams::device));
}

struct ThreadParams {
  std::string thread;
};
inline auto json_record(const ThreadParams*) {
  return json::record("ThreadParams", json::required("thread", &ThreadParams::thread));
}

// Both agents are given as plain strings, not as talk::AgentRef, so there is no separate key for a
// project.
struct TalkAskParams {
  std::string from;
  std::string to;
  std::string text;
};
inline auto json_record(const TalkAskParams*) {
  return json::record("TalkAskParams", json::required("from", &TalkAskParams::from),
                      json::required("to", &TalkAskParams::to), json::required("text", &TalkAskParams::text));
}

// Both keys are required, unlike in TargetParams, where the target and the text may be missing.
struct TypeParams {
  std::string target;
  std::string text;
};
inline auto json_record(const TypeParams*) {
  return json::record("TypeParams", json::required("target", &TypeParams::target),
                      json::required("text", &TypeParams::text));
}

// Nothing is required here: {} decodes to an empty target, key 0, no text, no question and source
// mac. Each handler must check for what it needs, as question_id() does for answers.
struct TargetParams {
  std::string target;
  // Holds 0 to 255. An absent key also gives 0, so a handler can't tell the two apart.
  uint8_t key = 0;
  std::optional<std::string> text;
  std::optional<std::string> question;
  Source source = Source::mac;

  // The question an answer names; an absent or empty one is refused.
  std::expected<std::string, Failure> question_id() const;
};
inline auto json_record(const TargetParams*) {
  return json::record("TargetParams", json::field("target", &TargetParams::target),
                      json::field("key", &TargetParams::key), json::field("text", &TargetParams::text),
                      json::field("question", &TargetParams::question), json::field("source", &TargetParams::source));
}

struct QuitParams {
  settings::OnQuit on_quit = settings::OnQuit::ask;
};
inline auto json_record(const QuitParams*) {
  return json::record("QuitParams", json::required("on_quit", &QuitParams::on_quit));
}

// Each side holds 0 to 65535. Both keys are required, but a 0 that was sent passes the record like
// another number.
struct SizeParams {
  uint16_t cols = 0;
  uint16_t rows = 0;
};
inline auto json_record(const SizeParams*) {
  return json::record("SizeParams", json::required("cols", &SizeParams::cols),
                      json::required("rows", &SizeParams::rows));
}

// An absent `text` gives an empty string, so a preview of nothing is a valid request; null is
// refused.
struct PreviewParams {
  std::string text;
};
inline auto json_record(const PreviewParams*) {
  return json::record("PreviewParams", json::field("text", &PreviewParams::text));
}

// The record refuses no request for a missing key, not even for a missing target or text, so the
// handler has to decide which combinations make sense. `name`, `directory` and `kind` keep "not
// given" apart from an empty string.
struct SendParams {
  std::string target;
  std::string text;
  // Absent means not confirmed; the app has to send true.
  bool confirm = false;
  std::optional<std::string> name;
  std::optional<std::string> directory;
  std::optional<std::string> kind;
};
inline auto json_record(const SendParams*) {
  return json::record("SendParams", json::field("target", &SendParams::target), json::field("text", &SendParams::text),
                      json::field("confirm", &SendParams::confirm), json::field("name", &SendParams::name),
                      json::field("directory", &SendParams::directory), json::field("kind", &SendParams::kind));
}

// `threshold_secs` tells three states apart: absent (refused by
// settings.set), null (never alert) and a number.
struct SettingsInput {
  // The outer optional tells whether the key was there, the inner one whether it held a number: {}
  // leaves the outer empty, null sets the outer with an empty inner, and 300 sets both. Test the
  // outer first, since reading the inner through an empty outer is undefined.
  std::optional<std::optional<uint64_t>> threshold_secs;
  // A plain bool, so an absent key and a sent false look the same to apply(); the optional bools
  // below keep them apart.
  bool never_send_to_model = false;
  std::optional<std::string> provider_key;
  std::optional<std::string> model;
  // None means that the app didn't send the setting, which is not the same as false. Testing the
  // optional itself tells whether it was given; its value has to be read separately.
  std::optional<bool> suggest_next_steps;
  std::optional<bool> agents_talk;
  std::optional<settings::TalkLevel> talk_level;
  std::optional<uint32_t> talk_turns;
  std::optional<uint32_t> talk_rate;
  std::optional<bool> start_without_asking;
  std::optional<bool> keep_agent_ready;
  std::optional<bool> explain;

  // Checks the input and writes settings.json, then the provider key.
  std::expected<void, Failure> apply() const;
};
inline auto json_record(const SettingsInput*) {
  using S = SettingsInput;
  return json::record("SettingsInput", json::field("threshold_secs", &S::threshold_secs),
                      json::field("never_send_to_model", &S::never_send_to_model),
                      json::field("provider_key", &S::provider_key), json::field("model", &S::model),
                      json::field("suggest_next_steps", &S::suggest_next_steps),
                      json::field("agents_talk", &S::agents_talk), json::field("talk_level", &S::talk_level),
                      json::field("talk_turns", &S::talk_turns), json::field("talk_rate", &S::talk_rate),
                      json::field("start_without_asking", &S::start_without_asking),
                      json::field("keep_agent_ready", &S::keep_agent_ready), json::field("explain", &S::explain));
}

// Commits, pull requests, reviews and the conductor.

struct TaskOnly {
  std::string task_id;
  // Left empty when absent, which doesn't begin with "fr" and so doesn't select the French texts.
  std::string lang;  // the app's language word; French texts when it begins with "fr"
};
inline auto json_record(const TaskOnly*) {
  return json::record("TaskOnly", json::required("task_id", &TaskOnly::task_id), json::field("lang", &TaskOnly::lang));
}

// `way` ("gh" or "browser") is checked by the handler.
struct TaskPull {
  std::string task_id;
  std::string title;
  // May be left out and is then empty, while the title must be sent.
  std::string body;
  std::string way;
};
inline auto json_record(const TaskPull*) {
  return json::record("TaskPull", json::required("task_id", &TaskPull::task_id),
                      json::required("title", &TaskPull::title), json::field("body", &TaskPull::body),
                      json::required("way", &TaskPull::way));
}

struct BranchOnly {
  std::string folder;
  std::string branch;
};
inline auto json_record(const BranchOnly*) {
  return json::record("BranchOnly", json::required("folder", &BranchOnly::folder),
                      json::required("branch", &BranchOnly::branch));
}

// Has the same title, body and `way` as TaskPull, but names the work by folder and branch in place
// of a task id. `way` is plain text to this record too, so an unknown word gets past the decoding.
struct BranchPull {
  std::string folder;
  std::string branch;
  std::string title;
  std::string body;
  std::string way;
};
inline auto json_record(const BranchPull*) {
  return json::record("BranchPull", json::required("folder", &BranchPull::folder),
                      json::required("branch", &BranchPull::branch), json::required("title", &BranchPull::title),
                      json::field("body", &BranchPull::body), json::required("way", &BranchPull::way));
}

// Read only from an object: `task_id` first, then the same object as the
// confirmed commit.
struct CommitParams {
  std::string task_id;
  commit::Confirmed confirmed;
};
// Declared in place of a json_record: the commit's keys lie flat beside `task_id`, whereas a
// record would look for them under a key of their own. A key added to commit::Confirmed is picked
// up here without a change.
json::Result<CommitParams> json_decode(const nlohmann::json& value, const CommitParams*);

struct ReviewParams {
  std::string task_id;
  // Each element is read through review::Comment's record, so one comment without its path,
  // version, line or text refuses the whole request.
  std::vector<review::Comment> comments;
  bool confirm = false;
};
inline auto json_record(const ReviewParams*) {
  return json::record("ReviewParams", json::required("task_id", &ReviewParams::task_id),
                      json::required("comments", &ReviewParams::comments),
                      json::field("confirm", &ReviewParams::confirm));
}

struct SplitParams {
  std::string goal;
  // Empty when absent, so code that uses it can't tell "no kinds given" from an empty list.
  std::vector<std::string> kinds;
  std::optional<std::string> this_;
};
inline auto json_record(const SplitParams*) {
  return json::record("SplitParams", json::required("goal", &SplitParams::goal),
                      json::field("kinds", &SplitParams::kinds), json::field("this", &SplitParams::this_));
}

struct RunParams {
  std::string run_id;
};
inline auto json_record(const RunParams*) {
  return json::record("RunParams", json::required("run_id", &RunParams::run_id));
}

struct PartParams {
  std::string run_id;
  // Required, so a request that forgets it is refused and not taken for part 0.
  uint64_t part = 0;  // the part's index in the run
};
inline auto json_record(const PartParams*) {
  return json::record("PartParams", json::required("run_id", &PartParams::run_id),
                      json::required("part", &PartParams::part));
}

// The counterpart of TaskDiffParams for a conductor run: the path comes with a root, as the run id
// alone doesn't say which folder is meant.
struct DiffParams {
  std::string run_id;
  std::string root;
  std::string path;
};
inline auto json_record(const DiffParams*) {
  return json::record("DiffParams", json::required("run_id", &DiffParams::run_id),
                      json::required("root", &DiffParams::root), json::required("path", &DiffParams::path));
}

struct StartParams {
  std::string goal;
  std::string name;
  // The key must be there, but an empty list passes the record. Each element goes through
  // conductor::PartPlan's record and gets its defaults.
  std::vector<conductor::PartPlan> parts;
  bool confirm = false;
};
inline auto json_record(const StartParams*) {
  return json::record("StartParams", json::required("goal", &StartParams::goal),
                      json::field("name", &StartParams::name), json::required("parts", &StartParams::parts),
                      json::field("confirm", &StartParams::confirm));
}

// Standing allowances and restoring a snapshot.

struct AllowParams {
  std::string target;
  // The id of the question the person saw. Service::allow_add uses it both to make the allowance
  // and to send the answer, so both concern the same question.
  std::string question;
  Source source = Source::mac;
};
inline auto json_record(const AllowParams*) {
  return json::record("AllowParams", json::required("target", &AllowParams::target),
                      json::required("question", &AllowParams::question), json::field("source", &AllowParams::source));
}

// Service::allow_reads unpacks this struct by position as [target, question]. Both members are
// strings, so reordering them would still compile and swap their meaning there.
struct ReadAsked {
  std::string target;
  std::string question;
};
inline auto json_record(const ReadAsked*) {
  return json::record("ReadAsked", json::required("target", &ReadAsked::target),
                      json::required("question", &ReadAsked::question));
}

struct ReadsParams {
  // An empty list passes the record and is refused by Service::allow_reads.
  std::vector<ReadAsked> questions;
  Source source = Source::mac;
};
inline auto json_record(const ReadsParams*) {
  return json::record("ReadsParams", json::required("questions", &ReadsParams::questions),
                      json::field("source", &ReadsParams::source));
}

struct RevokeParams {
  std::string id;
};
inline auto json_record(const RevokeParams*) {
  return json::record("RevokeParams", json::required("id", &RevokeParams::id));
}

struct RestoreParams {
  std::string task_id;
  // Empty when absent, so nothing is named to be undone anyway unless the app lists it.
  std::vector<std::string> undo_anyway;
};
inline auto json_record(const RestoreParams*) {
  return json::record("RestoreParams", json::required("task_id", &RestoreParams::task_id),
                      json::field("undo_anyway", &RestoreParams::undo_anyway));
}

}  // namespace service
