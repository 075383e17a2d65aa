/*
 * Decodes small JSON texts into request records and pins both outcomes: the exact failure text,
 * and the field values when decoding succeeds. Failures run through one table of cases, where a
 * record's name looks up a type-erased decoder; successes go through a helper that returns the
 * typed record for checks field by field. The two halves need reading together, because a null
 * that one field refuses counts as absent for another. The tests share nothing that changes, so
 * their order does not matter. A new record needs a decoder entry before a failure case can name
 * it.
 */
#include "service/agent_requests.h"
#include "service/agents_requests.h"
#include "service/allow_requests.h"
#include "service/away_requests.h"
#include "service/conductor_requests.h"
#include "service/git_requests.h"
#include "service/hooks_requests.h"
#include "service/inbox_answer.h"
#include "service/inbox_form.h"
#include "service/inbox_list.h"
#include "service/inbox_reads.h"
#include "service/quit_requests.h"
#include "service/router_requests.h"
#include "service/settings_requests.h"
#include "service/setup_requests.h"
#include "service/snapshot_requests.h"
#include "service/spend_requests.h"
#include "service/talk_requests.h"
#include "service/task_commit.h"
#include "service/task_requests.h"
#include "service/task_route.h"
#include "service/terminal_requests.h"
#include "service/voice_requests.h"
#include "router_ask/routing.h"
#include "task_start/plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/json/read.h"
#include "service/method.h"

namespace {

using Json = nlohmann::json;

// Text that is not JSON is reported with its content, and the caller goes on with a null value.
// The check has to be an EXPECT, since gtest's ASSERT macros work only in functions that return
// void.
Json parsed_params(const char* text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Json();
}

// A failed decode is recorded together with the input and the failure message, then a
// value-initialized T is returned, so T must be default constructible. The calling test keeps
// running, and its later expectations then judge that blank record: after a failure here, read the
// first message and not the ones that follow it.
template <class T>
T good(const char* text) {
  auto got = service::decode<T>(parsed_params(text));
  EXPECT_TRUE(got) << text << ": " << (got ? "" : got.error().message);
  return got ? *got : T{};
}

// The failure message of decoding `text` as the named record, or "" when it decodes.
using Decoder = std::function<std::string(const Json&)>;

// Hides T behind one signature so that decoders of different records fit in a single map. The
// check on the code sits here, which means a table case has to give the message alone, yet still
// fails if a record reports its error under another code.
template <class T>
Decoder decoder() {
  return [](const Json& params) -> std::string {
    auto got = service::decode<T>(params);
    if (got) return "";
    EXPECT_EQ(got.error().code, "bad_params");
    return got.error().message;
  };
}

// Built on the first call and kept until the process ends, so the returned reference and iterators
// into the map stay valid. The key is just the name that cases use for lookup; it need not be the
// type's own name, as "SendParams" shows by decoding router::Sending.
const std::map<std::string, Decoder>& decoders() {
  static const std::map<std::string, Decoder> all = {
      {"AgentSetupParams", decoder<service::AgentSetupParams>()},
      {"WatchParams", decoder<service::WatchParams>()},
      {"TaskParams", decoder<service::TaskParams>()},
      {"AwayParams", decoder<service::AwayParams>()},
      {"TaskDiffParams", decoder<service::TaskDiffParams>()},
      {"SnapshotParams", decoder<service::SnapshotParams>()},
      {"PlanTaskParams", decoder<task_start::PlanTaskParams>()},
      {"RouteTaskParams", decoder<service::RouteTaskParams>()},
      {"DecideParams", decoder<service::DecideParams>()},
      {"ThreadParams", decoder<service::ThreadParams>()},
      {"TalkAskParams", decoder<service::TalkAskParams>()},
      {"TypeParams", decoder<service::TypeParams>()},
      {"TargetParams", decoder<service::TargetParams>()},
      {"QuitParams", decoder<service::QuitParams>()},
      {"SizeParams", decoder<service::SizeParams>()},
      {"PreviewParams", decoder<service::PreviewParams>()},
      {"SendParams", decoder<router::Sending>()},
      {"SettingsInput", decoder<service::SettingsInput>()},
      {"TaskOnly", decoder<service::TaskOnly>()},
      {"TaskPull", decoder<service::TaskPull>()},
      {"BranchOnly", decoder<service::BranchOnly>()},
      {"BranchPull", decoder<service::BranchPull>()},
      {"CommitParams", decoder<service::CommitParams>()},
      {"ReviewParams", decoder<service::ReviewParams>()},
      {"SplitParams", decoder<service::SplitParams>()},
      {"RunParams", decoder<service::RunParams>()},
      {"PartParams", decoder<service::PartParams>()},
      {"DiffParams", decoder<service::DiffParams>()},
      {"StartParams", decoder<service::StartParams>()},
      {"AllowParams", decoder<service::AllowParams>()},
      {"ReadsParams", decoder<service::ReadsParams>()},
      {"RevokeParams", decoder<service::RevokeParams>()},
      {"RestoreParams", decoder<service::RestoreParams>()},
      {"Pair", decoder<talk::Pair>()},
      {"Start", decoder<task::Start>()},
  };
  return all;
}

// The tail shared by the messages about an unknown source. Where it is joined to a literal, the
// left side is wrapped in std::string, because two C strings cannot be added with +.
constexpr const char* kSources = "expected one of `mac`, `phone`, `voice`";

// Messages are compared whole, so wording, backticks and the choice of which error comes first are
// all fixed here. That choice follows the key order of the parsed object and not the text: in
// {"target":5,"instead_of":7} the key instead_of sorts before target, so the 7 is reported.
// CommitParams departs from this: for {"task_id":1,"paths":7} the 1 is reported although paths
// sorts first, because task_id is read before the rest. It also refuses the array form that other
// records accept.
TEST(ServiceParams, FailureTexts) {
  // Each row holds a record name, the params as JSON text and the full expected message. For
  // numbers, the kind of error depends on what is wrong: 256 for a u8, 65536 for a u16 and -1 for
  // a u64 are whole numbers out of range and give "invalid value", while 1.5 or "1" are not whole
  // numbers at all and give "invalid type". Errors inside nested records surface with the inner
  // record's wording, as when a part without a folder yields "missing field `folder`".
  struct Case {
    const char* record;
    const char* params;
    // A std::string and not a C string, since some rows build their text by joining kSources. In
    // array rows the number of elements in the message counts all fields, including those that may
    // be left out: an empty array for WatchParams says "with 2 elements", though one element is
    // enough to decode it. Too many elements give a different text: six values for the five fields
    // of TargetParams answer "invalid length 6, expected fewer elements in array".
    std::string error;
  } cases[] = {
      // The whole value of the wrong shape names the record.
      {"WatchParams", "null", "invalid type: null, expected struct WatchParams"},
      {"TargetParams", R"("a")", "invalid type: string \"a\", expected struct TargetParams"},
      {"SettingsInput", "30", "invalid type: integer `30`, expected struct SettingsInput"},
      {"RunParams", "true", "invalid type: boolean `true`, expected struct RunParams"},
      {"CommitParams", R"(["t"])", "invalid type: sequence, expected struct CommitParams"},
      {"CommitParams", "null", "invalid type: null, expected struct CommitParams"},
      // Missing keys: the first in declared order is named.
      {"WatchParams", R"({"instead_of":null})", "missing field `target`"},
      {"SizeParams", R"({"cols":80})", "missing field `rows`"},
      {"DecideParams", R"({"back":true})", "missing field `message`"},
      {"AgentSetupParams", "{}", "missing field `kind`"},
      {"TaskDiffParams", R"({"task_id":"t"})", "missing field `path`"},
      {"SnapshotParams", R"({"folder":"f"})", "missing field `task_id`"},
      {"TalkAskParams", R"({"from":"a","to":"b"})", "missing field `text`"},
      {"TypeParams", R"({"target":"a"})", "missing field `text`"},
      {"PlanTaskParams", R"({"front":"x"})", "missing field `text`"},
      {"TaskPull", R"({"task_id":"t","title":"x"})", "missing field `way`"},
      {"BranchPull", R"({"folder":"f","branch":"b","way":"gh"})", "missing field `title`"},
      {"ReviewParams", R"({"task_id":"t"})", "missing field `comments`"},
      {"DiffParams", R"({"run_id":"r","root":"x"})", "missing field `path`"},
      {"StartParams", R"({"goal":"g"})", "missing field `parts`"},
      {"ReadsParams", "{}", "missing field `questions`"},
      {"Start", R"({"folder":"f","prompt":"p"})", "missing field `agent_kind`"},
      {"Pair", R"({"from":{"name":"a"}})", "missing field `to`"},
      {"CommitParams", R"({"paths":[],"subject":"s"})", "missing field `task_id`"},
      {"CommitParams", R"({"task_id":"t","subject":"s"})", "missing field `paths`"},
      {"CommitParams", R"({"task_id":"t"})", "missing field `paths`"},
      // Wrong types; keys are judged in byte order and a bad value wins over a missing key.
      {"WatchParams", R"({"target":5,"instead_of":7})", "invalid type: integer `7`, expected a string"},
      {"RestoreParams", R"({"undo_anyway":{}})", "invalid type: map, expected a sequence"},
      {"TaskParams", R"({"task_id":7})", "invalid type: integer `7`, expected a string"},
      {"RevokeParams", R"({"id":7})", "invalid type: integer `7`, expected a string"},
      {"BranchOnly", R"({"folder":"f","branch":3})", "invalid type: integer `3`, expected a string"},
      {"RouteTaskParams", R"({"text":"x","this":3})", "invalid type: integer `3`, expected a string"},
      {"PlanTaskParams", R"({"text":"t","front_is_file":null})", "invalid type: null, expected a boolean"},
      {"TaskOnly", R"({"task_id":"t","lang":null})", "invalid type: null, expected a string"},
      {"PreviewParams", R"({"text":null})", "invalid type: null, expected a string"},
      {"SendParams", R"({"confirm":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {"SettingsInput", R"({"threshold_secs":30,"never_send_to_model":null})",
       "invalid type: null, expected a boolean"},
      {"SettingsInput", R"({"explain":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {"SplitParams", R"({"goal":"g","kinds":null})", "invalid type: null, expected a sequence"},
      {"SplitParams", R"({"goal":"g","kinds":["codex",1]})", "invalid type: integer `1`, expected a string"},
      {"CommitParams", R"({"task_id":1,"paths":7})", "invalid type: integer `1`, expected a string"},
      {"CommitParams", R"({"task_id":"t","paths":["a",2],"subject":"s"})",
       "invalid type: integer `2`, expected a string"},
      {"Pair", R"({"from":"a","to":"b"})", "invalid type: string \"a\", expected struct AgentRef"},
      {"StartParams", R"({"goal":"g","parts":[5]})", "invalid type: integer `5`, expected struct PartPlan"},
      {"StartParams", R"({"goal":"g","parts":[{"kind":"codex"}]})", "missing field `folder`"},
      {"StartParams", R"({"goal":"g","parts":[{"kind":"codex","folder":"f","after":[-1]}]})",
       "invalid value: integer `-1`, expected u64"},
      {"ReviewParams", R"({"task_id":"t","comments":[1]})", "invalid type: integer `1`, expected struct Comment"},
      {"ReviewParams", R"({"task_id":"t","comments":[{"path":"a","version":"v","line":1,"removed":null,"text":"x"}]})",
       "invalid type: null, expected a boolean"},
      // Whole numbers and their widths.
      {"TargetParams", R"({"key":256})", "invalid value: integer `256`, expected u8"},
      {"TargetParams", R"({"key":-1})", "invalid value: integer `-1`, expected u8"},
      {"SizeParams", R"({"cols":65536,"rows":1})", "invalid value: integer `65536`, expected u16"},
      {"SettingsInput", R"({"talk_turns":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {"SettingsInput", R"({"threshold_secs":-1})", "invalid value: integer `-1`, expected u64"},
      {"AwayParams", R"({"since":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {"AwayParams", R"({"since":"1"})", "invalid type: string \"1\", expected u64"},
      {"DecideParams", R"({"message":-2,"action":"send"})", "invalid value: integer `-2`, expected u64"},
      {"PartParams", R"({"run_id":"r","part":-1})", "invalid value: integer `-1`, expected u64"},
      {"PartParams", R"({"run_id":"r","part":1.5})", "invalid type: floating point `1.5`, expected u64"},
      // Words, matched with case, also in their one-key object form.
      {"TargetParams", R"({"source":"watch"})", std::string("unknown variant `watch`, ") + kSources},
      {"TargetParams", R"({"source":{"watch":null}})", std::string("unknown variant `watch`, ") + kSources},
      {"TargetParams", R"({"source":null})", "invalid type: null, expected string or map"},
      {"TargetParams", R"({"source":{"mac":null,"phone":null}})", "invalid value: map, expected map with a single key"},
      {"AllowParams", R"({"target":"a","question":"q","source":"watch"})",
       std::string("unknown variant `watch`, ") + kSources},
      {"ReadsParams", R"({"questions":[],"source":"Mac"})", std::string("unknown variant `Mac`, ") + kSources},
      {"DecideParams", R"({"message":1,"action":"send","source":7})",
       "invalid type: integer `7`, expected string or map"},
      {"QuitParams", R"({"on_quit":"Keep"})", "unknown variant `Keep`, expected one of `ask`, `keep`, `stop`"},
      {"AgentSetupParams", R"({"kind":"open-code"})",
       "unknown variant `open-code`, expected one of `claude`, `codex`, `vibe`, `opencode`, `open_code`, `grok`"},
      {"SettingsInput", R"({"talk_level":"sometimes"})",
       "unknown variant `sometimes`, expected one of `ask_every_time`, `questions_freely`, `everything_freely`"},
      // The array form.
      {"WatchParams", "[]", "invalid length 0, expected struct WatchParams with 2 elements"},
      {"WatchParams", R"(["a","b","c"])", "invalid length 3, expected fewer elements in array"},
      {"SizeParams", "[80]", "invalid length 1, expected struct SizeParams with 2 elements"},
      {"ThreadParams", "[]", "invalid length 0, expected struct ThreadParams with 1 elements"},
      {"TargetParams", R"(["a",1,null,null,"mac",6])", "invalid length 6, expected fewer elements in array"},
      {"SettingsInput", "[null,null]", "invalid type: null, expected a boolean"},
      {"ReadsParams", R"({"questions":[["a"]]})", "invalid length 1, expected struct ReadAsked with 2 elements"},
      {"TaskPull", R"(["t","title"])", "invalid length 2, expected struct TaskPull with 4 elements"},
      {"StartParams", R"(["g"])", "invalid length 1, expected struct StartParams with 4 elements"},
  };
  // A wrong message does not end the loop, so one run lists all the rows whose text has changed,
  // each with its record and params.
  for (const auto& c : cases) {
    auto decode = decoders().find(c.record);
    // Must stop the test: a misspelled record name gives the end iterator, and the next line would
    // dereference it.
    ASSERT_NE(decode, decoders().end()) << c.record;
    EXPECT_EQ(decode->second(parsed_params(c.params)), c.error) << c.record << " " << c.params;
  }
}

// A question is optional for decoding but not for answering. The record decodes without one, and
// the refusal comes later, from question_id(), so code that handles an answer has to call that
// method and not read the field directly.
TEST(ServiceParams, TargetDefaultsAndQuestion) {
  auto empty = good<service::TargetParams>("{}");
  EXPECT_EQ(empty.target, "");
  EXPECT_EQ(empty.key, 0);
  EXPECT_FALSE(empty.text);
  EXPECT_FALSE(empty.question);
  EXPECT_EQ(empty.source, service::Source::mac);
  // The whole Failure is compared, code and sentence alike, so rewording the sentence means
  // changing this expectation too.
  auto refused = empty.question_id();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (service::Failure{"bad_params", "An answer must name the question it answers."}));
  EXPECT_FALSE(good<service::TargetParams>(R"({"question":""})").question_id());

  // Covers several allowances at once: 255 is the largest u8 and one below the refused 256, a null
  // text counts as absent, the source is given as an object with one key, and the unknown key
  // "other" is ignored.
  auto full = good<service::TargetParams>(
      R"({"target":"ada","key":255,"text":null,"question":"r-q3","source":{"phone":null},"other":[1]})");
  EXPECT_EQ(full.target, "ada");
  EXPECT_EQ(full.key, 255);
  EXPECT_FALSE(full.text);
  EXPECT_EQ(full.question_id().value(), "r-q3");
  EXPECT_EQ(full.source, service::Source::phone);
}

// Arrays carry no keys, so position alone decides which field a value lands in. Reordering the
// fields of a record would silently change what such params mean, and these expectations would
// catch it.
TEST(ServiceParams, ArrayFormInDeclaredOrder) {
  auto target = good<service::TargetParams>(R"(["ada",2,"yes","q1","voice"])");
  EXPECT_EQ(target.target, "ada");
  EXPECT_EQ(target.key, 2);
  EXPECT_EQ(target.text, "yes");
  EXPECT_EQ(target.question, "q1");
  EXPECT_EQ(target.source, service::Source::voice);

  // The array may stop early when the remaining fields can be absent: one element fills target and
  // leaves instead_of empty.
  auto watch = good<service::WatchParams>(R"(["ada"])");
  EXPECT_EQ(watch.target, "ada");
  EXPECT_FALSE(watch.instead_of);

  // The null keeps the place of name, the fourth field, so that "/w" lands in directory, the
  // fifth. Without it "/w" would be taken as the name. The kind is left out.
  auto send = good<router::Sending>(R"(["bo","hi",true,null,"/w"])");
  EXPECT_EQ(send.text, "hi");
  EXPECT_TRUE(send.confirm);
  EXPECT_FALSE(send.name);
  EXPECT_EQ(send.directory, "/w");
  EXPECT_FALSE(send.kind);

  // The two forms can be mixed: here the outer record is an object and its entry an array of
  // target and question.
  auto reads = good<service::ReadsParams>(R"({"questions":[["a","q1"]]})");
  ASSERT_EQ(reads.questions.size(), 1u);
  EXPECT_EQ(reads.questions[0].target, "a");
  EXPECT_EQ(reads.questions[0].question, "q1");
  EXPECT_EQ(reads.source, service::Source::mac);

  // Arrays nest as well. The outer values are goal, name, parts and confirm; the inner ones are
  // title, kind and folder. The part stops after three values, so where falls back to "mac".
  auto start = good<service::StartParams>(R"(["g","n",[["t","codex","/f"]],true])");
  ASSERT_EQ(start.parts.size(), 1u);
  EXPECT_EQ(start.parts[0].folder, "/f");
  EXPECT_EQ(start.parts[0].where, "mac");
  EXPECT_TRUE(start.confirm);
}

// Fixes which fields may be missing and what they hold then. Changing a default breaks callers
// that leave the key out, so these values are part of the interface.
TEST(ServiceParams, DefaultsOfOtherRecords) {
  auto watch = good<service::WatchParams>(R"({"target":"a","extra":1})");
  EXPECT_EQ(watch.target, "a");
  EXPECT_FALSE(watch.instead_of);

  // The JSON key "this" is stored in this_, because the plain word is reserved in C++. A null
  // front counts as absent, whereas front_is_file may be left out but refuses null, as the failure
  // table shows.
  auto plan = good<task_start::PlanTaskParams>(R"({"text":"fix it","front":null,"this":"/p"})");
  EXPECT_FALSE(plan.front);
  EXPECT_FALSE(plan.front_is_file);
  EXPECT_FALSE(plan.dropped);
  EXPECT_EQ(plan.this_, "/p");

  auto decide = good<service::DecideParams>(R"({"message":4,"action":"edit","text":"t"})");
  EXPECT_EQ(decide.message, 4u);
  EXPECT_FALSE(decide.back);
  EXPECT_EQ(decide.source, service::Source::mac);
  EXPECT_FALSE(decide.device);

  auto send = good<router::Sending>("{}");
  EXPECT_EQ(send.target, "");
  EXPECT_EQ(send.text, "");
  EXPECT_FALSE(send.confirm);

  EXPECT_EQ(good<service::PreviewParams>("{}").text, "");
  // A word may also be written as an object whose single key is the word and whose value is null;
  // {"keep":null} means the same as "keep".
  EXPECT_EQ(good<service::QuitParams>(R"({"on_quit":{"keep":null}})").on_quit, settings::OnQuit::keep);
  // Both spellings, with and without the underscore, give the same kind. The hyphenated
  // "open-code" is refused in the failure table.
  EXPECT_EQ(good<service::AgentSetupParams>(R"({"kind":"open_code"})").kind, setup_agents::Kind::open_code);
  EXPECT_EQ(good<service::AgentSetupParams>(R"({"kind":"opencode"})").kind, setup_agents::Kind::open_code);
  // The largest u64, 2^64 - 1. A double cannot hold it exactly, so this fails if the number passes
  // through floating point on its way.
  EXPECT_EQ(good<service::AwayParams>(R"({"since":18446744073709551615})").since, UINT64_MAX);

  auto only = good<service::TaskOnly>(R"({"task_id":"t1"})");
  EXPECT_EQ(only.lang, "");
  auto pull = good<service::TaskPull>(R"({"task_id":"t","title":"x","way":"gh"})");
  EXPECT_EQ(pull.body, "");
  // Leaving kinds out gives an empty list, but a null in its place is an error.
  auto split = good<service::SplitParams>(R"({"goal":"g"})");
  EXPECT_TRUE(split.kinds.empty());
  EXPECT_FALSE(split.this_);
  auto start = good<service::StartParams>(R"({"goal":"g","parts":[]})");
  EXPECT_EQ(start.name, "");
  EXPECT_FALSE(start.confirm);
  EXPECT_TRUE(start.parts.empty());
  EXPECT_TRUE(good<service::RestoreParams>(R"({"task_id":"t1"})").undo_anyway.empty());
  EXPECT_EQ(good<service::AllowParams>(R"({"target":"a","question":"q"})").source, service::Source::mac);

  // A part given as an object needs neither title nor instruction nor model. The numbers in after
  // are kept in the order given.
  auto part = good<service::StartParams>(R"({"goal":"g","parts":[{"kind":"codex","folder":"/f","after":[1,2]}]})");
  ASSERT_EQ(part.parts.size(), 1u);
  EXPECT_EQ(part.parts[0].title, "");
  EXPECT_EQ(part.parts[0].instruction, "");
  // The parentheses are needed: the preprocessor does not treat braces as grouping, and the comma
  // in {1, 2} would split the macro's arguments.
  EXPECT_EQ(part.parts[0].after, (std::vector<uint64_t>{1, 2}));
  EXPECT_FALSE(part.parts[0].model);
  EXPECT_EQ(part.parts[0].where, "mac");

  // Without the key, removed is false; the same comment with "removed":null is refused in the
  // failure table.
  auto review = good<service::ReviewParams>(
      R"({"task_id":"t","comments":[{"path":"a.c","version":"v1","line":3,"text":"why?"}]})");
  ASSERT_EQ(review.comments.size(), 1u);
  EXPECT_EQ(review.comments[0].line, 3u);
  EXPECT_FALSE(review.comments[0].removed);
  EXPECT_FALSE(review.confirm);

  // A null project and a missing one both leave it empty, so {"name":"a"} would be the same agent
  // reference.
  auto pair = good<talk::Pair>(R"({"from":{"name":"a","project":null},"to":{"name":"b","project":"p"}})");
  EXPECT_EQ(pair.from.name, "a");
  EXPECT_FALSE(pair.from.project);
  EXPECT_EQ(pair.to.project, "p");

  auto task = good<task::Start>(R"({"folder":"/f","prompt":"p","agent_kind":"codex","reuse":null})");
  EXPECT_EQ(task.agent_kind, "codex");
  EXPECT_FALSE(task.reuse);
  EXPECT_FALSE(task.model);
}

// The params are one flat object, but they fill two levels: task_id goes into the record itself,
// the other keys into its confirmed member.
TEST(ServiceParams, CommitReadsItsOwnKeyThenTheConfirmedCommit) {
  // An empty list of paths passes decoding, while leaving the key out is an error. A null
  // new_branch counts as absent.
  auto plain = good<service::CommitParams>(R"({"task_id":"t","paths":[],"subject":"s","new_branch":null})");
  EXPECT_EQ(plain.task_id, "t");
  EXPECT_TRUE(plain.confirmed.paths.empty());
  EXPECT_EQ(plain.confirmed.subject, "s");
  EXPECT_EQ(plain.confirmed.body, "");
  EXPECT_FALSE(plain.confirmed.new_branch);

  auto full = good<service::CommitParams>(
      R"({"task_id":"t","paths":["a","b"],"subject":"s","body":"more","new_branch":"vorn/x","other":1})");
  EXPECT_EQ(full.confirmed.paths, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(full.confirmed.body, "more");
  EXPECT_EQ(full.confirmed.new_branch, "vorn/x");
}

// For threshold_secs there are three states to keep apart: key absent, key present with null, and
// a number. The field is therefore an optional inside an optional, and flattening it would merge
// the first two.
TEST(ServiceParams, SettingsInputTellsAbsentFromNull) {
  auto none = good<service::SettingsInput>("{}");
  EXPECT_FALSE(none.threshold_secs);
  EXPECT_FALSE(none.never_send_to_model);
  EXPECT_FALSE(none.provider_key);
  EXPECT_FALSE(none.model);
  EXPECT_FALSE(none.suggest_next_steps);
  EXPECT_FALSE(none.agents_talk);
  EXPECT_FALSE(none.talk_level);
  EXPECT_FALSE(none.talk_turns);
  EXPECT_FALSE(none.talk_rate);
  EXPECT_FALSE(none.start_without_asking);
  EXPECT_FALSE(none.keep_agent_ready);
  EXPECT_FALSE(none.explain);

  auto never = good<service::SettingsInput>(R"({"threshold_secs":null,"talk_turns":null,"model":null})");
  // The outer optional must be set before the next line looks inside it. Set outside and empty
  // inside is how an explicit null arrives.
  ASSERT_TRUE(never.threshold_secs);
  EXPECT_FALSE(*never.threshold_secs);
  // These fields make no such distinction: null leaves them unset, just like a missing key.
  EXPECT_FALSE(never.talk_turns);
  EXPECT_FALSE(never.model);

  auto all = good<service::SettingsInput>(
      R"({"threshold_secs":0,"never_send_to_model":true,"provider_key":"","model":" m ","suggest_next_steps":true,
          "agents_talk":false,"talk_level":{"everything_freely":null},"talk_turns":4294967295,"talk_rate":0,
          "start_without_asking":true,"keep_agent_ready":false,"explain":true})");
  // The expected value is the inner optional holding 0, which shows that zero is neither null nor
  // absent.
  EXPECT_EQ(all.threshold_secs, std::optional<uint64_t>{0});
  EXPECT_TRUE(all.never_send_to_model);
  EXPECT_EQ(all.provider_key, "");
  // Surrounding spaces survive decoding, so any trimming has to happen later.
  EXPECT_EQ(all.model, " m ");
  EXPECT_EQ(all.suggest_next_steps, true);
  // Compared by value on purpose: for an optional, a truth test would ask whether it is set and
  // not whether it holds false.
  EXPECT_EQ(all.agents_talk, false);
  EXPECT_EQ(all.talk_level, settings::TalkLevel::everything_freely);
  // The largest u32; one more, 4294967296, is refused in the failure table.
  EXPECT_EQ(all.talk_turns, 4294967295u);
  EXPECT_EQ(all.talk_rate, 0u);
  EXPECT_EQ(all.start_without_asking, true);
  EXPECT_EQ(all.keep_agent_ready, false);
  EXPECT_EQ(all.explain, true);
}

}  // namespace
