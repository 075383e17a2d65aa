#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/room/room.h"
#include "support/room_fixture.h"

namespace {

using Json = nlohmann::json;

class CloudRoomPhone : public support::RoomTest {
 protected:
  CloudRoomPhone() {
    room->facts.projects = {Json{{"name", "shop"}}, Json{{"name", "api"}}};
    room->facts.agents = Json{{"claude", {{"state", "signed_in"}}}, {"codex", {{"state", "signed_out"}}}};
  }

  Json task(Json body, bool sign = true) {
    Json full{{"request_id", "r1"},           {"project", "shop"}, {"kind", "claude"}, {"request", "Fix the cart"},
              {"device_id", phone.device_id}, {"signed_at", 1000}};
    if (body.is_object()) full.update(body);
    auto message = phone.message("task_start", full);
    if (sign) message = phone.signed_message(message, room->identity.room, cloud::wire::task_signature_bytes);
    return outcome_of(phone, deliver(phone, message));
  }

  cloud::room::Outs back(Json body) {
    Json full{{"request_id", "b1"},
              {"project", "shop"},
              {"task_id", "t9"},
              {"device_id", phone.device_id},
              {"signed_at", 1000}};
    if (body.is_object()) full.update(body);
    auto message =
        phone.signed_message(phone.message("bring_back", full), room->identity.room, cloud::wire::back_signature_bytes);
    return deliver(phone, message);
  }

  Json sent(const char* label) { return Json{{"question_id", "r1"}, {"result", "sent"}, {"label", label}}; }
  Json refused(const char* label) { return Json{{"question_id", "r1"}, {"result", "refused"}, {"label", label}}; }
};

TEST_F(CloudRoomPhone, ASignedTaskStartsInItsProjectFolder) {
  EXPECT_EQ(task({{"request", "Fix\nthe  cart "}}), sent("Started on Di duver."));
  ASSERT_EQ(core->calls.size(), 1u);
  EXPECT_EQ(core->calls[0].method, "task.start");
  EXPECT_EQ(
      core->calls[0].params,
      Json({{"folder", cloud::room::workspace() + "/shop"}, {"prompt", "Fix\nthe  cart "}, {"agent_kind", "claude"}}));
}

TEST_F(CloudRoomPhone, TaskStartsThatFailTheirChecksNeverReachTheHost) {
  const char* face = "That task wasn't confirmed with Face ID. Nothing was started.";
  const char* words = "That task's words can't be sent. Nothing was started.";
  struct Case {
    const char* what;
    Json body;
    bool sign;
    const char* label;
  } cases[] = {
      {"unsigned", Json::object(), false, face},
      {"another phone's id", {{"device_id", mac.device_id}}, true, face},
      {"blank", {{"request", " \n "}}, true, words},
      {"2001 characters", {{"request", std::string(2001, 'a')}}, true, words},
      {"a tab", {{"request", "fix\tit"}}, true, words},
      {"a carriage return", {{"request", "fix\rit"}}, true, words},
      {"a C1 control", {{"request", "fix\u0085it"}}, true, words},
      {"another kind", {{"kind", "gemini"}}, true, "Vorn Cloud runs Claude Code and Codex. Nothing was started."},
      {"unknown project", {{"project", "gone"}}, true, "That project isn't on Di duver any more."},
      {"codex signed out", {{"kind", "codex"}}, true, "Codex isn't signed in on Di duver. Nothing was started."},
  };
  for (const auto& c : cases) EXPECT_EQ(task(c.body, c.sign), refused(c.label)) << c.what;
  EXPECT_TRUE(core->calls.empty());

  room->facts.agents = Json{{"claude", {{"state", "signed_out"}}}};
  EXPECT_EQ(task({}), refused("Claude Code isn't signed in on Di duver. Nothing was started."));
  EXPECT_EQ(task({{"kind", "codex"}}), sent("Started on Di duver.")) << "no entry for Codex: it goes ahead";
}

TEST_F(CloudRoomPhone, TwoThousandCharactersAreAccepted) {
  EXPECT_EQ(task({{"request", std::string(1999, 'a') + "\xc3\xa9"}}), sent("Started on Di duver."));
}

TEST_F(CloudRoomPhone, AProjectNameThatLeavesTheWorkspaceIsRefused) {
  room->facts.projects.push_back(Json{{"name", "../x"}});
  EXPECT_EQ(task({{"project", "../x"}}), refused("That project's name can't be used on Di duver."));
  EXPECT_TRUE(core->calls.empty());
}

TEST_F(CloudRoomPhone, AHostFailureIsThePhonesLabel) {
  core->fail("task.start", "busy", "Di duver is busy.");
  EXPECT_EQ(task({}), refused("Di duver is busy."));
}

TEST_F(CloudRoomPhone, ASignedTaskSentAgainUnderItsOldSeqIsDropped) {
  Json full{{"request_id", "r1"},           {"project", "shop"}, {"kind", "claude"}, {"request", "go"},
            {"device_id", phone.device_id}, {"signed_at", 1}};
  auto message =
      phone.signed_message(phone.message("task_start", full), room->identity.room, cloud::wire::task_signature_bytes);
  EXPECT_EQ(deliver(phone, message).size(), 1u);
  EXPECT_TRUE(deliver(phone, message).empty());
  EXPECT_EQ(core->calls.size(), 1u);
}

TEST_F(CloudRoomPhone, BringBackWaitsForTheMacsOnceARequest) {
  auto outs = back({});
  auto to_mac = opened(mac, outs);
  ASSERT_EQ(to_mac.size(), 1u);
  Json request{
      {"request_id", "b1"}, {"project", "shop"}, {"task_id", "t9"}, {"asked_at", now}, {"device_name", "Phone"}};
  EXPECT_EQ(to_mac[0].body, Json({{"event", "bring_back"}, {"data", request}}));
  auto outcome = opened(phone, outs);
  ASSERT_EQ(outcome.size(), 1u);
  EXPECT_EQ(
      outcome[0].body["outcomes"][0],
      Json({{"question_id", "b1"}, {"result", "sent"}, {"label", "It comes back when your Mac is next online."}}));
  ASSERT_EQ(room->identity.back.size(), 1u);

  now += 60;
  outs = back({});
  EXPECT_EQ(room->identity.back.size(), 1u) << "the same request id adds nothing";
  EXPECT_EQ(opened(mac, outs).size(), 1u) << "the Macs are told again";
  EXPECT_EQ(opened(mac, outs)[0].body["data"]["asked_at"], now - 60);

  back({{"request_id", "b2"}, {"project", "api"}, {"task_id", 5}});
  EXPECT_EQ(room->identity.back.size(), 2u);
  EXPECT_FALSE(room->identity.back[1].task_id);
}

TEST_F(CloudRoomPhone, BringBackRefusals) {
  auto outs = back({{"project", "gone"}});
  EXPECT_EQ(outcome_of(phone, outs)["label"], "That project isn't on Di duver any more.");
  outs = back({{"device_id", mac.device_id}});
  EXPECT_EQ(outcome_of(phone, outs)["label"], "That wasn't confirmed with Face ID. Nothing was sent.");
  EXPECT_TRUE(room->identity.back.empty());
}

TEST_F(CloudRoomPhone, BackDoneForgetsTheProjectsRequests) {
  room->identity.back = {
      {"a", "shop", std::nullopt, 1, "P"}, {"b", "api", std::nullopt, 1, "P"}, {"c", "shop", "t", 1, "P"}};
  room->back_done("nothing");
  EXPECT_FALSE(room->dirty) << "nothing removed costs no save";
  room->back_done("shop");
  EXPECT_TRUE(room->dirty);
  ASSERT_EQ(room->identity.back.size(), 1u);
  EXPECT_EQ(room->identity.back[0].request_id, "b");
}

TEST_F(CloudRoomPhone, SignInStepsCallTheHost) {
  struct Case {
    const char* type;
    Json body;
    const char* method;
    Json params;
    const char* label;
  } cases[] = {
      {"sign_in", {{"kind", "codex"}}, "agents.sign_in", {{"kind", "codex"}}, "Opening the sign-in\u2026"},
      {"sign_in_input",
       {{"job", "j1"}, {"text", "1234"}},
       "agents.sign_in_input",
       {{"job", "j1"}, {"text", "1234"}},
       "Checking the code\u2026"},
      {"sign_in_input", Json::object(), "agents.sign_in_input", {{"job", ""}, {"text", ""}}, "Checking the code\u2026"},
      {"sign_in_cancel", Json::object(), "agents.sign_in_cancel", {{"job", ""}}, "Sign-in cancelled."},
  };
  for (const auto& c : cases) {
    Json body = c.body;
    body["request_id"] = "r1";
    body["device_id"] = phone.device_id;
    core->calls.clear();
    EXPECT_EQ(outcome_of(phone, deliver(phone, phone.message(c.type, body))), sent(c.label)) << c.type;
    ASSERT_EQ(core->calls.size(), 1u);
    EXPECT_EQ(core->calls[0].method, c.method);
    EXPECT_EQ(core->calls[0].params, c.params);
  }
}

TEST_F(CloudRoomPhone, SignInRefusals) {
  auto refusal = [&](const char* type, Json body) {
    body["request_id"] = "r1";
    body["device_id"] = body.value("device_id", phone.device_id);
    return outcome_of(phone, deliver(phone, phone.message(type, body)));
  };
  EXPECT_EQ(refusal("sign_in_cancel", {{"device_id", "x"}}), refused("That sign-in has ended. Start it again."));
  EXPECT_EQ(refusal("sign_in", {{"kind", "grok"}}), refused("Vorn Cloud runs Claude Code and Codex."));
  EXPECT_TRUE(core->calls.empty());
  core->fail("agents.sign_in_input", "no_job", "That sign-in is over.");
  EXPECT_EQ(refusal("sign_in_input", {{"job", "j"}}), refused("That sign-in is over."));
}

TEST_F(CloudRoomPhone, DiffsOnlyOfTheTasksListedChanges) {
  core->answer("task.changes", Json{{"changes", {{{"path", "src/a.c"}, {"how", "edited"}}}}});
  core->answer("task.diff", Json{{"state", "lines"},
                                 {"added", 2},
                                 {"removed", 1},
                                 {"truncated", false},
                                 {"hunks", Json::array()},
                                 {"task_id", "other"},
                                 {"path", "/real/src/a.c"}});
  auto diff = [&](Json body) {
    body["device_id"] = body.value("device_id", phone.device_id);
    return deliver(phone, phone.message("diff_request", body));
  };
  auto m = only(phone, diff({{"task_id", "t1"}, {"path", "src/a.c"}}));
  EXPECT_EQ(m.type, "diff");
  EXPECT_EQ(m.body, Json({{"state", "lines"},
                          {"added", 2},
                          {"removed", 1},
                          {"truncated", false},
                          {"hunks", Json::array()},
                          {"task_id", "t1"},
                          {"path", "src/a.c"}}));
  EXPECT_EQ(core->methods(), (std::vector<std::string>{"task.changes", "task.diff"}));
  EXPECT_EQ(core->calls[0].params, Json({{"task_id", "t1"}}));
  EXPECT_EQ(core->calls[1].params, Json({{"task_id", "t1"}, {"path", "src/a.c"}}));

  core->calls.clear();
  m = only(phone, diff({{"task_id", "t1"}, {"path", "/etc/passwd"}}));
  EXPECT_EQ(m.body, Json({{"state", "refused"},
                          {"said", "That file isn't one of the task's changes. Nothing was sent."},
                          {"task_id", "t1"},
                          {"path", "/etc/passwd"}}));
  EXPECT_EQ(core->methods(), (std::vector<std::string>{"task.changes"}));

  EXPECT_TRUE(diff({{"task_id", "t1"}, {"path", "src/a.c"}, {"device_id", "x"}}).empty());

  core->fail("task.diff", "gone", "That task is gone.");
  m = only(phone, diff({{"task_id", "t1"}, {"path", "src/a.c"}}));
  EXPECT_EQ(m.body,
            Json({{"state", "refused"}, {"said", "That task is gone."}, {"task_id", "t1"}, {"path", "src/a.c"}}));

  core->answer("task.diff", Json("not an object"));
  m = only(phone, diff({{"task_id", "t1"}, {"path", "src/a.c"}}));
  EXPECT_EQ(m.body, Json({{"state", "refused"}, {"task_id", "t1"}, {"path", "src/a.c"}}));
}

}  // namespace
