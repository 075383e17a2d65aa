// The app's cloud methods over a client paired with a room held in the
// test: what each asks of the cloud machine or the control service, what
// it answers, its refusals, and the language and cancelled transfers it
// leaves behind.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "base/json/write.h"
#include "api_keeper_home.h"
#include "client_fixture.h"
#include "cloud/api/methods.h"
#include "cloud/api/transfers.h"

namespace {

using namespace cloud_test;

// Most tests go through answer(), which plays the room while the method runs. Those that call
// cloud_method directly have nobody to carry room calls, so they suit only methods that finish
// without the room.
class CloudMethods : public PairedMac {
 protected:
  // The home is a static made on the first call, so later tests in the same process keep using
  // that folder and book.
  CloudMethods() { own_keeper_home(); }

  // The method's answer, carrying the room calls it makes to the room.
  cloud::client::CallResult answer(const std::string& method, const Json& params) {
    host_here(true);
    // cloud_method returns only when its room call has been answered, so it runs on a thread of
    // its own while this one carries the messages.
    auto reply = std::async(std::launch::async, [&] { return cloud::api::cloud_method(*client, method, params); });
    // Pumping goes on until the method has returned, since it may make several room calls one
    // after another. The outbox lock is held only for the check, so pump() runs without it.
    while (reply.wait_for(1ms) != std::future_status::ready)
      if (!client->outbox.lock()->empty()) pump();
    return reply.get();
  }

  // Gives null for a success, so a comparison with an expected failure simply fails; reading the
  // error of a result that holds a value is undefined behaviour.
  static Json error(const cloud::client::CallResult& result) {
    if (result) return nullptr;
    return Json{{"code", result.error().code}, {"message", result.error().message}};
  }
};

// The params are built anew, not passed through. Names the table doesn't know, such as "other",
// are dropped, and a missing project goes out as a null name. An api_key of 5 is left out, a
// "what" of 3 becomes "all", and a task without a kind gets "claude".
TEST_F(CloudMethods, RoomMethodsGetTheParamsTheTableNames) {
  struct Case {
    std::string method;
    Json params;
    std::string room_method;
    Json room_params;
  };
  std::vector<Case> cases{
      {"cloud.delete_project", {{"project", "site"}, {"other", 1}}, "projects.delete", {{"name", "site"}}},
      {"cloud.delete_project", Json::object(), "projects.delete", {{"name", nullptr}}},
      {"cloud.projects", {{"x", 1}}, "projects.list", Json::object()},
      // The room finds the project's folder before the host core hears of it.
      {"cloud.task_start",
       {{"project", "p"}, {"request", "Fix it"}},
       "task.start",
       {{"folder", "/workspace/p"}, {"prompt", "Fix it"}, {"agent_kind", "claude"}}},
      {"cloud.task_start",
       {{"project", "p"}, {"request", "Go"}, {"kind", "codex"}},
       "task.start",
       {{"folder", "/workspace/p"}, {"prompt", "Go"}, {"agent_kind", "codex"}}},
      {"cloud.sign_in", {{"kind", "codex"}, {"api_key", 5}}, "agents.sign_in", {{"kind", "codex"}}},
      {"cloud.sign_in",
       {{"kind", "claude"}, {"api_key", "sk-1"}},
       "agents.sign_in",
       {{"kind", "claude"}, {"api_key", "sk-1"}}},
      {"cloud.sign_in_input",
       {{"job", "j1"}, {"text", "4711"}},
       "agents.sign_in_input",
       {{"job", "j1"}, {"text", "4711"}}},
      {"cloud.sign_out", {{"kind", "claude"}, {"what", 3}}, "agents.sign_out", {{"kind", "claude"}, {"what", "all"}}},
      {"cloud.sign_out", {{"kind", "codex"}, {"what", "key"}}, "agents.sign_out", {{"kind", "codex"}, {"what", "key"}}},
      {"cloud.sign_in_cancel", {{"job", "j1"}}, "agents.sign_in_cancel", {{"job", "j1"}}},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that the single call counted below belongs to this one.
    core->calls.clear();
    auto got = answer(c.method, c.params);
    EXPECT_TRUE(got) << c.method << " " << error(got);
    ASSERT_EQ(core->calls.size(), 1u) << c.method;
    EXPECT_EQ(core->calls[0].method, c.room_method);
    EXPECT_EQ(core->calls[0].params, c.room_params) << c.method << " " << c.params;
  }
}

TEST_F(CloudMethods, AStartedTaskIsNamedWithTheCloudPrefix) {
  // The two scripted replies are used in order, one per call. The first has a task id, which gets
  // the prefix "cloud:"; the second has only "queued", so the task_id must be null and not a bare
  // prefix. Either way the room's whole reply is kept under "started".
  core->script("task.start", {Json{{"task_id", "t7"}, {"agent", "w1"}}, Json{{"queued", true}}});
  EXPECT_EQ(*answer("cloud.task_start", {{"project", "p"}}),
            (Json{{"task_id", "cloud:t7"}, {"started", {{"task_id", "t7"}, {"agent", "w1"}}}}));
  EXPECT_EQ(*answer("cloud.task_start", {{"project", "p"}}),
            (Json{{"task_id", nullptr}, {"started", {{"queued", true}}}}));
  // A refusal from the room keeps its code and message unchanged on the way to the app.
  core->fail("projects.list", "stale", "Try again.");
  EXPECT_EQ(error(answer("cloud.projects", Json::object())), (Json{{"code", "stale"}, {"message", "Try again."}}));
}

// Words must match exactly: "Delete" doesn't confirm and "Claude" is no known kind. An empty
// folder or project counts as none, and so does a list of paths without a single string in it. An
// unknown method is named in full in its refusal, even when nothing follows the dot.
TEST_F(CloudMethods, RefusalsReachNeitherTheCloudMachineNorTheControlService) {
  with_control();
  struct Case {
    std::string method;
    Json params;
    std::string code;
    std::string message;
  };
  std::vector<Case> cases{
      {"cloud.delete", Json::object(), "bad_request", "Deleting Di duver needs confirm: \"delete\"."},
      {"cloud.delete", {{"confirm", "Delete"}}, "bad_request", "Deleting Di duver needs confirm: \"delete\"."},
      {"cloud.sign_in", {{"kind", "Claude"}}, "bad_request", "Vorn Cloud runs Claude Code and Codex."},
      {"cloud.sign_in",
       {{"kind", "vibe"}, {"api_key", "sk-1"}},
       "bad_request",
       "Vorn Cloud runs Claude Code and Codex."},
      {"cloud.continue", {{"folder", ""}}, "no_such_folder", "The folder it came from isn't there any more."},
      {"cloud.send", {{"paths", Json::array()}}, "no_such_folder", "Name a folder or files to send."},
      {"cloud.send", {{"paths", {1, nullptr}}}, "no_such_folder", "Name a folder or files to send."},
      {"cloud.bring_back", {{"project", ""}}, "no_such_project", "That project isn't on Di duver any more."},
      {"cloud.mark", {{"target", "w1"}}, "busy", "Vorn is still starting. Try again in a moment."},
      {"cloud.leaving", Json::object(), "busy", "Vorn is still starting. Try again in a moment."},
      {"cloud.goodbye", {{"reason", "lid"}}, "busy", "Vorn is still starting. Try again in a moment."},
      {"cloud.nope", Json::object(), "unknown_method", "No method cloud.nope."},
      {"cloud.", Json::object(), "unknown_method", "No method cloud.."},
  };
  // Copied before the calls, because a refused send or bring-back must not leave a transfer record
  // behind.
  auto transfers = client->known.lock()->transfers;
  // Called directly, without a pump, so a message meant for the room would stay in the outbox,
  // where the check below would find it.
  for (const auto& c : cases)
    EXPECT_EQ(error(cloud::api::cloud_method(*client, c.method, c.params)),
              (Json{{"code", c.code}, {"message", c.message}}))
        << c.method << " " << c.params;
  EXPECT_TRUE(core->calls.empty());
  EXPECT_TRUE(client->outbox.lock()->empty());
  EXPECT_TRUE(control_standin->seen().empty());
  EXPECT_EQ(client->known.lock()->transfers, transfers);
  // The refused deletions must also leave the link to the machine in the vault.
  EXPECT_TRUE(vault->load().value()->machine);
}

TEST_F(CloudMethods, AMacWithoutALinkIsNotPaired) {
  // Saving a fresh vault over the paired one takes the link away, since a fresh one has no
  // machine.
  auto fresh = cloud::store::Vault::fresh();
  ASSERT_TRUE(fresh && vault->save(*fresh));
  // A paired Mac gets "busy" for cloud.mark in the test above; here the answer is "not_paired", so
  // the link is checked first. The send names a path, so it isn't refused for want of one.
  for (std::string method : {"cloud.mark", "cloud.add_phone", "cloud.send"}) {
    auto got = cloud::api::cloud_method(*client, method, {{"target", "w1"}, {"paths", {"/tmp"}}});
    EXPECT_EQ(error(got), (Json{{"code", "not_paired"}, {"message", "This Mac isn't paired with Di duver yet."}}))
        << method;
  }
  EXPECT_TRUE(client->known.lock()->transfers.empty());
}

TEST_F(CloudMethods, TheControlServiceMakesWakesAndDeletesTheMachine) {
  with_control();
  EXPECT_EQ(*answer("cloud.wake", Json::object()), (Json{{"state", "waking"}}));
  // With no machine on record, cloud.create has to make one; if there were one, it would answer
  // that machine's state, as the next test shows.
  control_standin->set_machine(nullptr);
  auto made = answer("cloud.create", {{"region", "eu"}, {"lang", "fr"}});
  ASSERT_TRUE(made) << error(made);
  EXPECT_EQ(*made, (Json{{"state", "starting"}}));
  auto seen = control_standin->seen();
  ASSERT_GE(seen.size(), 3u);
  // The first request seen is the wake, so the creation is the second and the fetch of the new
  // record the third.
  EXPECT_EQ(seen[1].path, "/v1/cloud/machine");
  auto body = Json::parse(seen[1].body);
  EXPECT_EQ(body["region"], "eu");
  EXPECT_EQ(body["lang"], "fr");
  // The service is given the public half of the key pair kept in this Mac's vault.
  EXPECT_EQ(body["pair_key"], vault->load().value()->key_pair()->public_b64());
  // Made, then the record fetched again.
  EXPECT_EQ(seen[2].method + " " + seen[2].path, "GET /v1/cloud/machine");
  EXPECT_EQ(client->known.lock()->machine["state"], "starting");

  // Filled in by hand so that the deletion has something to clear; otherwise the empty status
  // below would prove nothing.
  client->known.lock()->projects = {{{"name", "site"}}};
  client->known.lock()->host = {{"agents", {{"claude", {{"signed_in", true}}}}}};
  auto deleted = answer("cloud.delete", {{"confirm", "delete"}});
  ASSERT_TRUE(deleted) << error(deleted);
  // Deleting removes the link but keeps the vault's key pair, so the Mac is still the same one if
  // it pairs again.
  EXPECT_FALSE(vault->load().value()->machine);
  EXPECT_TRUE(vault->load().value()->key_pair());
  // What the machine had is gone with it.
  auto status = answer("cloud.status", Json::object());
  ASSERT_TRUE(status) << error(status);
  EXPECT_TRUE((*status)["projects"].empty()) << *status;
  EXPECT_TRUE((*status)["agents"].is_null()) << *status;
}

// Set up again on a machine already made, paired and up: the answer and
// the status are the machine's own, with no wait for the host's next report.
TEST_F(CloudMethods, MakingAMachineAlreadyThereAnswersItAsItIs) {
  with_control();
  control_standin->set_machine({{"state", "ready"}, {"region", "eu"}});
  ASSERT_EQ(control_standin->answer("POST", "/v1/cloud/host/ready", "", "{}").status, 200u);
  auto made = answer("cloud.create", Json::object());
  ASSERT_TRUE(made) << error(made);
  // A newly made machine answers "starting", as in the test before; this one was there already, so
  // its own state comes back.
  EXPECT_EQ(*made, (Json{{"state", "ready"}}));
  auto status = answer("cloud.status", Json::object());
  ASSERT_TRUE(status) << error(status);
  EXPECT_EQ((*status)["state"], "ready");
  EXPECT_EQ((*status)["region"], "eu");
  EXPECT_EQ((*status)["paired"], true);
}

TEST_F(CloudMethods, ControlRefusalsBecomeTheAppsFailures) {
  with_control();
  struct Case {
    std::string say;
    std::string code;
    std::string message;
  };
  // The word in the service's refusal chooses the app's sentence. A plain failure such as "500"
  // has no such word and becomes "refused".
  std::vector<Case> cases{
      {"over_hours", "over_hours", "Di duver has used its 300 hours this month."},
      {"no_machine", "no_machine", "You don't have Di duver yet."},
      {"500", "refused", "Vorn's service refused (refused)."},
  };
  for (const auto& c : cases) {
    control_standin->script("/v1/cloud/machine/wake", c.say);
    EXPECT_EQ(error(answer("cloud.wake", Json::object())), (Json{{"code", c.code}, {"message", c.message}})) << c.say;
  }
  // Status 0 comes with a refusal that has no HTTP status. The code is the part before the colon,
  // and the message quotes the whole text.
  EXPECT_EQ(
      cloud::api::control_refusal({0, "unreachable: connection refused"}),
      cloud::client::CallError("unreachable", "Vorn's service can't be reached (unreachable: connection refused)."));
  // The word decides whatever the status: "over_hours" comes with 402 here, "no_machine" with 0.
  EXPECT_EQ(cloud::api::control_refusal({402, "over_hours"}).code, "over_hours");
  EXPECT_EQ(cloud::api::control_refusal({0, "no_machine"}).code, "no_machine");
}

TEST_F(CloudMethods, AControlServiceThatCantBeReachedIsUnreachable) {
  // A client of its own, because its control service must be an address on this machine where no
  // service is expected to listen. It shares the fixture's vault, so it is paired all the same and
  // gets as far as the call.
  cloud::client::Client alone(
      std::make_unique<SharedVault>(vault),
      cloud::client::Options{.clock = &clock,
                             .control = [] { return cloud::control::Control::for_mac("http://127.0.0.1:9", "tok"); }});
  auto got = cloud::api::cloud_method(alone, "cloud.wake", Json::object());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "unreachable");
  // Only the start is compared, since the text in the brackets is the reason of the failed
  // connection and can differ between systems.
  EXPECT_TRUE(got.error().message.starts_with("Vorn's service can't be reached (")) << got.error().message;
}

// Background polling must not look like a person at the app, so a status with looking false and
// the marks leave looked_at empty. A status with looking true sets it, and so does another method,
// even an unknown one.
TEST_F(CloudMethods, OnlyLookingStampsTheStatusAndTheMarksNever) {
  EXPECT_TRUE(cloud::api::cloud_method(*client, "cloud.status", {{"looking", false}}));
  EXPECT_TRUE(cloud::api::cloud_method(*client, "cloud.marks", Json::object()));
  EXPECT_FALSE(client->known.lock()->looked_at);
  EXPECT_TRUE(cloud::api::cloud_method(*client, "cloud.status", {{"looking", true}}));
  EXPECT_TRUE(client->known.lock()->looked_at);
  // Emptied again, so that the stamp found below can come only from the next call.
  client->known.lock()->looked_at.reset();
  (void)cloud::api::cloud_method(*client, "cloud.nope", Json::object());
  EXPECT_TRUE(client->known.lock()->looked_at);
}

// The cases build on each other: a word that isn't exactly "en" or "fr" leaves the language of the
// case before. So "FR" keeps "en", while "EN" after "fr" keeps "fr".
TEST_F(CloudMethods, OnlyExactLanguageWordsChangeTheLanguage) {
  struct Case {
    Json lang;
    std::string after;
  };
  // The first case sets "en" whatever an earlier test left behind, and the last one puts it back
  // for the tests that follow.
  std::vector<Case> cases{{"en", "en"}, {"FR", "en"},     {"de", "en"}, {1, "en"},
                          {"fr", "fr"}, {"French", "fr"}, {"EN", "fr"}, {"en", "en"}};
  for (const auto& c : cases) {
    (void)cloud::api::cloud_method(*client, "cloud.status", {{"lang", c.lang}});
    EXPECT_EQ(*cloud::api::language().lock(), c.after) << c.lang;
  }
}

TEST_F(CloudMethods, ACancelIsAnsweredAtOnceAndKept) {
  // No transfer "ab12" exists and nobody carries messages here, so the answer is made without
  // asking the room or finding a record.
  EXPECT_EQ(*cloud::api::cloud_method(*client, "cloud.cancel_transfer", {{"transfer_id", "ab12"}}),
            (Json{{"transfer_id", "ab12"}, {"phase", "failed"}, {"error", {{"code", "cancelled"}}}}));
  // An id that isn't a string is read as the empty string, and that is also what is kept among the
  // cancelled ones.
  EXPECT_EQ(cloud::api::cloud_method(*client, "cloud.cancel_transfer", {{"transfer_id", 7}})->at("transfer_id"), "");
  auto cancelled = *cloud::api::cancelled().lock();
  EXPECT_TRUE(cancelled.contains("ab12"));
  EXPECT_TRUE(cancelled.contains(""));
}

TEST_F(CloudMethods, ABringBackTheCloudMachineRefusesIsRecordedAsFailed) {
  // The room refuses the transfer itself, so the request goes out and the failure has to be
  // recorded afterwards.
  core->fail("transfer.send", "no_such_project", "That project isn't on Di duver any more.");
  auto got = answer("cloud.bring_back", {{"project", "site"}, {"task_id", "t1"}});
  EXPECT_EQ(error(got), (Json{{"code", "no_such_project"}, {"message", "That project isn't on Di duver any more."}}));
  ASSERT_EQ(core->calls.size(), 1u);
  auto sent = core->calls[0].params;
  EXPECT_EQ(sent["project"], "site");
  EXPECT_EQ(sent["task_id"], "t1");
  // A param the app left out is still sent, as null.
  EXPECT_TRUE(sent["request_id"].is_null());
  ASSERT_TRUE(sent["job"].is_string());
  // The Mac makes up the 32-character job id and uses the same one as transfer_id in its own
  // record, so both sides know the transfer by one name.
  EXPECT_EQ(sent["job"].get<std::string>().size(), 32u);
  auto transfers = client->known.lock()->transfers;
  // The record stays after the refusal, with phase "failed" and the room's code, so the app can
  // still show what became of the request.
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0]["transfer_id"], sent["job"]);
  EXPECT_EQ(transfers[0]["direction"], "to_mac");
  EXPECT_EQ(transfers[0]["phase"], "failed");
  EXPECT_EQ(transfers[0]["error"]["code"], "no_such_project");

  // A mark whose away the cloud machine won't end starts nothing.
  core->calls.clear();
  // With a mark_id the away is ended first. When that is refused, transfer.send is never called,
  // which the single call below shows.
  core->fail("moved.end", "no_such_mark", "No such mark.");
  EXPECT_EQ(error(answer("cloud.bring_back", {{"project", "site"}, {"mark_id", "m1"}}))["code"], "no_such_mark");
  ASSERT_EQ(core->calls.size(), 1u);
  EXPECT_EQ(core->calls[0].method, "moved.end");
  EXPECT_EQ(core->calls[0].params, (Json{{"mark_id", "m1"}}));
}

TEST_F(CloudMethods, TheStatusIsBuiltFromWhatIsHeld) {
  // A fresh Mac: nothing known, no link.
  auto original = link();
  auto fresh = cloud::store::Vault::fresh();
  ASSERT_TRUE(fresh && vault->save(*fresh));
  auto first = cloud::api::status(*client);
  // Marks and aways are taken out so that the rest can be compared as one text. A field added to
  // the status or renamed in it fails this comparison.
  first.erase("marks");
  first.erase("away");
  EXPECT_EQ(json::wire(first),
            R"({"agents":null,"bring_back_asked":[],"connected":false,"devices":null,"ends":null,"hours":null,)"
            R"("paired":false,"pairing_problem":null,"projects":null,"region":null,"sign_in":null,"state":"none",)"
            R"("transfers":[],"version":null,"waiting_for":null})");

  struct Case {
    Json machine;
    bool unreachable;
    bool linked;
    std::string state;
    Json waiting_for = nullptr;
  };
  const Json invited = {{"state", "ready"}, {"pairing", {{"pair_id", "p1"}}}};
  // A state on record wins over unreachable, which shows only when there is no record. Without a
  // link, "ready" turns into "not_paired", waiting for "pairing" if the record has one and for
  // "invitation" if not. A state of "none" stays as it is, and one that isn't a string, such as 3,
  // is read as "none".
  std::vector<Case> cases{
      {nullptr, true, true, "unreachable"},
      {{{"state", "ready"}}, true, true, "ready"},
      {{{"state", "ready"}}, false, false, "not_paired", "invitation"},
      {invited, false, false, "not_paired", "pairing"},
      {invited, false, true, "ready"},
      {{{"state", "none"}}, false, false, "none"},
      {{{"state", 3}}, false, false, "none"},
      {{{"state", "asleep"}}, false, true, "asleep"},
  };
  for (const auto& c : cases) {
    // A new vault for each case, so that a link saved for an earlier one doesn't carry over.
    auto keep = cloud::store::Vault::fresh();
    if (c.linked) keep->machine = original;
    ASSERT_TRUE(vault->save(*keep));
    {
      // The block gives the lock back before status() reads the same state.
      auto known = client->known.lock();
      known->machine = c.machine;
      known->unreachable = c.unreachable;
    }
    auto status = cloud::api::status(*client);
    EXPECT_EQ(status["state"], c.state) << c.machine;
    EXPECT_EQ(status["waiting_for"], c.waiting_for) << c.machine;
  }
  // Why the last pairing attempt ended shows until the Mac is paired.
  client->known.lock()->pairing_problem = "That invitation has expired. Vorn makes a new one.";
  // The last case in the table left the vault linked, so the problem is held but not shown; the
  // same text appears once the unlinked vault is saved.
  EXPECT_EQ(cloud::api::status(*client)["pairing_problem"], Json(nullptr));
  auto unlinked = cloud::store::Vault::fresh();
  ASSERT_TRUE(vault->save(*unlinked));
  EXPECT_EQ(cloud::api::status(*client)["pairing_problem"], "That invitation has expired. Vorn makes a new one.");
}

TEST_F(CloudMethods, TheStatusCopiesTheKnownStateByteForByte) {
  {
    auto known = client->known.lock();
    known->machine = Json{{"state", "ready"}, {"region", "eu"}, {"version", "1.4"}, {"ends", {{"at", 5}}}};
    known->hours = Json{{"used", 12}, {"limit", 300}};
    // The host's report has projects and a sign_in of its own that differ from the held ones, to
    // show which source wins: the held project list is used, and the report's sign_in isn't shown
    // at all.
    known->host = Json{{"agents", {{"claude", {{"state", "signed_in"}}}}},
                       {"devices", {{{"device_id", "p1"}}}},
                       {"projects", {"old"}},
                       {"sign_in", {1}}};
    known->projects = {Json{{"name", "site"}}};
    known->transfers = {Json{{"transfer_id", "j1"}, {"phase", "waiting"}}};
    known->backs = {Json{{"request_id", "r1"}, {"project", "site"}}};
    // A connection alone isn't enough: with the host away, the status must say connected is false.
    known->connected = true;
    known->host_here = false;
  }
  auto status = cloud::api::status(*client);
  EXPECT_TRUE(status["marks"].is_array());
  EXPECT_TRUE(status["away"].is_object());
  status.erase("marks");
  status.erase("away");
  EXPECT_EQ(
      json::wire(status),
      R"({"agents":{"claude":{"state":"signed_in"}},"bring_back_asked":[{"project":"site","request_id":"r1"}],)"
      R"("connected":false,"devices":[{"device_id":"p1"}],"ends":{"at":5},"hours":{"limit":300,"used":12},)"
      R"("paired":true,"pairing_problem":null,"projects":[{"name":"site"}],"region":"eu","sign_in":null,)"
      R"("state":"ready","transfers":[{"phase":"waiting","transfer_id":"j1"}],"version":"1.4","waiting_for":null})");

  // With the held list empty, the status falls back on the projects in the host's report, here
  // "old".
  client->known.lock()->projects.clear();
  client->known.lock()->host_here = true;
  // A running sign-in reaches the status through this event, not through the host's report.
  client->on_event("sign_in", Json{{"job", "s1"}});
  status = cloud::api::status(*client);
  EXPECT_EQ(status["projects"], (Json{"old"}));
  EXPECT_EQ(status["connected"], true);
  EXPECT_EQ(status["sign_in"], (Json{{"job", "s1"}}));
}

}  // namespace
