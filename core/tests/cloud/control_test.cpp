// The control service's client against the control stand-in: the requests
// each operation sends, how answers and failures read, and the stand-in's
// machine record with its invitation.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/control/control.h"
#include "control_standin.h"
#include "support/temp_tree.h"
#include "transfer/service/service.h"
#include "transfer_standin.h"

namespace {

using Json = nlohmann::json;
using cloud::control::Control;

// Gives each test its own in-process server with a known machine record, and aims real clients at
// it over plain HTTP. A client signs either as the Mac, with "tok", or as the machine, with
// "mtok". Tests check both ends: the value or refusal the client returns, and the request the
// server noted, read through seen(). The server's record is the state that steps of one test
// share, so in the longer tests the order of calls is part of what is checked.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two tokens differ so that a request signed for the wrong side can be told apart.
    auto made = services::control::Standin::start({.tls = false, .token = "tok", .machine_token = "mtok"});
    ASSERT_TRUE(made) << made.error();
    standin = std::move(*made);
    standin->serve_in_background();
    // With a record in place from the start, a GET succeeds without a create() before it.
    standin->set_machine({{"state", "running"}, {"hours", {{"used", 3}}}});
  }

  Control mac() const { return Control::for_mac(standin->url(), "tok"); }

  std::unique_ptr<services::control::Standin> standin;
};

TEST_F(ControlTest, EachOperationSendsItsMethodPathAndBody) {
  struct Case {
    std::function<cloud::control::Answer(const Control&)> run;
    std::string method;
    std::string path;
    Json body;
  };
  auto host = *Control::for_machine(env::Fixed{{"VORN_AI_URL", standin->url()}, {"VORN_MACHINE_TOKEN", "mtok"}});
  // A region that isn't given is sent as an explicit null and not left out.
  std::vector<Case> cases{
      {[](const Control& c) { return c.create("pk", std::nullopt, "fr"); },
       "POST",
       "/v1/cloud/machine",
       {{"pair_key", "pk"}, {"region", nullptr}, {"lang", "fr"}}},
      {[](const Control& c) { return c.wake(); }, "POST", "/v1/cloud/machine/wake", Json::object()},
      {[](const Control& c) { return c.paired("p1"); }, "POST", "/v1/cloud/machine/paired", {{"pair_id", "p1"}}},
      {[](const Control& c) {
         // The caller passes just the device and the marks; the reason "button" is added by the
         // client.
         return c.machine_away("d1", {"m1", "m2"});
       },
       "POST",
       "/v1/cloud/machine/away",
       {{"reason", "button"}, {"device_id", "d1"}, {"marks", {"m1", "m2"}}}},
      {[](const Control& c) { return c.delete_machine(); }, "DELETE", "/v1/cloud/machine", {{"confirm", "delete"}}},
  };
  for (const auto& c : cases) {
    auto got = c.run(mac());
    // The streamed message is evaluated when the check fails, so error() isn't touched on a value.
    EXPECT_TRUE(got) << c.path << ": " << got.error().text();
    auto seen = standin->seen().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.path, c.path);
    // Comparing parsed JSON keeps key order and spacing out of the test.
    EXPECT_EQ(Json::parse(seen.body), c.body) << c.path;
    EXPECT_EQ(seen.authorization, "Bearer tok");
  }
  // The negative idle_since must go out as it is, neither clamped to 0 nor dropped.
  std::vector<Case> host_cases{
      {[](const Control& c) { return c.ready("r1", "1.0", true, "start"); },
       "POST",
       "/v1/cloud/host/ready",
       {{"room", "r1"}, {"version", "1.0"}, {"cold", true}, {"reason", "start"}}},
      {[](const Control& c) { return c.idle(-5, 2, 1); },
       "POST",
       "/v1/cloud/host/idle",
       {{"idle_since", -5}, {"agents", 2}, {"questions", 1}}},
  };
  for (const auto& c : host_cases) {
    auto got = c.run(host);
    EXPECT_TRUE(got) << c.path << ": " << got.error().text();
    auto seen = standin->seen().back();
    EXPECT_EQ(seen.path, c.path);
    EXPECT_EQ(Json::parse(seen.body), c.body) << c.path;
    EXPECT_EQ(seen.authorization, "Machine mtok");
  }
}

// Three slashes are added to show that the whole run is trimmed, not just one. Otherwise the path
// would reach the server as "////v1/cloud/machine".
TEST_F(ControlTest, TrailingSlashesGiveTheSameAddresses) {
  auto slashed = Control::for_mac(standin->url() + "///", "tok");
  EXPECT_EQ(slashed.base(), standin->url());
  ASSERT_TRUE(slashed.request("GET", "/v1/cloud/machine"));
  EXPECT_EQ(standin->seen().back().path, "/v1/cloud/machine");
}

TEST_F(ControlTest, AnswersAndRefusalsRead) {
  EXPECT_EQ(mac().request("GET", "/v1/cloud/machine").value(), standin->machine());

  standin->script("/v1/cloud/machine", "no_machine");
  auto missing = mac().request("GET", "/v1/cloud/machine");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (cloud::control::Refused{404, "no_machine"}));
  EXPECT_EQ(missing.error().text(), "no_machine (404)");

  // A scripted 500 keeps its status and reads as the general code "refused", where the 404 above
  // kept its own code.
  standin->script("/v1/cloud/machine", "500");
  EXPECT_EQ(mac().request("GET", "/v1/cloud/machine").error(), (cloud::control::Refused{500, "refused"}));

  // A success whose body isn't JSON is a null value and no error, so a caller must check the type
  // before using at(), which throws on null.
  standin->script("/v1/cloud/machine", "not_json");
  auto odd = mac().request("GET", "/v1/cloud/machine");
  ASSERT_TRUE(odd);
  EXPECT_TRUE(odd->is_null());

  auto wrong = Control::for_mac(standin->url(), "other").request("GET", "/v1/cloud/machine");
  EXPECT_EQ(wrong.error(), (cloud::control::Refused{401, "unauthorized"}));
}

TEST_F(ControlTest, NoAnswerIsUnreachable) {
  std::string url = standin->url();
  standin.reset();
  auto got = Control::for_mac(url, "tok").wake();
  ASSERT_FALSE(got);
  // Status 0 means no HTTP answer came at all, and text() shows it like any other status, as "
  // (0)".
  EXPECT_EQ(got.error().status, 0);
  EXPECT_TRUE(got.error().message.starts_with("unreachable: ")) << got.error().message;
  EXPECT_TRUE(got.error().text().ends_with(" (0)"));
}

TEST_F(ControlTest, TlsChecksTheStandinsCertificate) {
  auto made = services::control::Standin::start({.token = "tok"});
  ASSERT_TRUE(made) << made.error();
  (*made)->serve_in_background();
  (*made)->set_machine({{"state", "asleep"}});
  snapshot_test::TempDir tree;
  auto pem = tree.path() / "cert.pem";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the client reads the file.
  std::ofstream(pem) << (*made)->certificate_pem();
  auto trusted = Control::for_mac((*made)->url(), "tok", pem).wake();
  EXPECT_TRUE(trusted) << trusted.error().text();
  // A failed certificate check looks like a server that can't be reached, not like a refusal with
  // a status.
  auto untrusted = Control::for_mac((*made)->url(), "tok").wake();
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().message.starts_with("unreachable: "));
}

// An empty variable counts as a missing one. No request is sent here, so nothing needs to listen
// at the address; the trailing slash is there to see it trimmed from base().
TEST(ControlForMachine, NeedsBothAddressAndToken) {
  struct Case {
    env::Fixed env;
    bool made;
  };
  std::vector<Case> cases;
  cases.push_back({env::Fixed{{"VORN_AI_URL", "http://127.0.0.1:9/"}, {"VORN_MACHINE_TOKEN", "m"}}, true});
  cases.push_back({env::Fixed{{"VORN_AI_URL", "http://127.0.0.1:9/"}, {"VORN_MACHINE_TOKEN", ""}}, false});
  cases.push_back({env::Fixed{{"VORN_AI_URL", "http://127.0.0.1:9/"}}, false});
  cases.push_back({env::Fixed{{"VORN_AI_URL", ""}, {"VORN_MACHINE_TOKEN", "m"}}, false});
  for (const auto& c : cases) {
    auto control = Control::for_machine(c.env);
    EXPECT_EQ(control.has_value(), c.made);
    if (control) {
      EXPECT_EQ(control->base(), "http://127.0.0.1:9");
    }
  }
}

// Follows one pairing through the record: the Mac's key goes in with create(), the host gets it
// with its ready answer and posts an invitation, and the Mac reads that invitation until it says
// it is paired.
TEST_F(ControlTest, TheRecordTakesTheHostsInvitationUntilTheMacIsPaired) {
  auto host = *Control::for_machine(env::Fixed{{"VORN_AI_URL", standin->url()}, {"VORN_MACHINE_TOKEN", "mtok"}});
  ASSERT_TRUE(mac().create("mac-key", "eu", "en"));
  // The answer is a temporary, so auto takes a copy of "pair" before it goes.
  auto pair = host.ready("r1", "1.0", true, "start")->at("pair");
  EXPECT_EQ(pair.at("key"), "mac-key");
  // The invitation must carry the pair_id handed out just above, which is also the id that
  // paired() later confirms.
  Json invitation{{"pair_id", pair.at("pair_id")}, {"host_key", "k"}, {"enc", "e"}, {"ct", "c"}};
  ASSERT_TRUE(host.request("POST", "/v1/cloud/host/pairing", invitation));
  EXPECT_EQ(mac().request("GET", "/v1/cloud/machine")->at("pairing"), invitation);
  // Once the invitation is in, a further ready answer no longer asks for one.
  EXPECT_FALSE(host.ready("r1", "1.0", false, "beat")->contains("pair"));
  ASSERT_TRUE(mac().paired(pair.at("pair_id").get<std::string>()));
  EXPECT_FALSE(mac().request("GET", "/v1/cloud/machine")->contains("pairing"));
  ASSERT_TRUE(mac().delete_machine());
  EXPECT_EQ(mac().request("GET", "/v1/cloud/machine").error().status, 404);
}

// An away the Mac starts is listed in the host's ready answers until the host reports it started.
// The list holds just id and reason; the device and marks are read from the away's own address.
TEST_F(ControlTest, TheHostTakesTheMacsAwayFromItsReadyAnswer) {
  auto host = *Control::for_machine(env::Fixed{{"VORN_AI_URL", standin->url()}, {"VORN_MACHINE_TOKEN", "mtok"}});
  auto away = mac().machine_away("d1", {"m1"});
  ASSERT_TRUE(away) << away.error().text();
  auto id = away->at("away_id").get<std::string>();
  auto ready = host.ready("r1", "1.0", false, "beat");
  ASSERT_TRUE(ready);
  // The outer braces make an array and the inner ones an object, so this is a list with one away.
  EXPECT_EQ(ready->at("away"), (Json{{{"away_id", id}, {"reason", "button"}}}));
  auto record = host.request("GET", "/v1/cloud/host/away/" + id);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->at("device_id"), "d1");
  // With braces, a lone string becomes the one-element array ["m1"], not a string.
  EXPECT_EQ(record->at("marks"), (Json{"m1"}));
  ASSERT_TRUE(host.request("POST", "/v1/cloud/host/away/" + id, Json{{"state", "started"}}));
  EXPECT_TRUE(host.ready("r1", "1.0", false, "beat")->at("away").empty());
  EXPECT_EQ(host.request("GET", "/v1/cloud/host/away/nope").error(), (cloud::control::Refused{404, "no_away"}));
  // The Mac's own token doesn't open the host's paths, even for an away that this Mac started.
  EXPECT_EQ(mac().request("GET", "/v1/cloud/host/away/" + id).error().status, 401);
}

// The away keeps the leaving Mac's plan and the newest finished change set
// of each slot, as the host reads them; another Mac's plan and unfinished
// uploads stay out.
TEST_F(ControlTest, AnAwayKeepsThePlanAndChangeSetsTheMacUploaded) {
  auto made = services::transfer::Standin::start({.tls = false});
  ASSERT_TRUE(made) << made.error();
  auto transfer = std::move(*made);
  transfer->serve_in_background();
  // The callback holds a bare pointer to a local that goes before the fixture's standin, so
  // requests that need the objects must be made within this test.
  standin->objects_from([t = transfer.get()] { return t->objects(); });
  transfer::service::Service uploads(transfer->url(), true, [] { return transfer::Result<std::string>("Bearer x"); });
  // Creates an upload and marks it done when asked. Returns its transfer id for later comparison,
  // or an empty string when the slot wasn't given.
  auto finished = [&](const std::string& slot, const std::string& kind, bool done) {
    auto slots = uploads.create_object(slot, kind, 4);
    EXPECT_TRUE(slots) << slot;
    if (slots && done) {
      EXPECT_TRUE(uploads.object_done(slots->transfer_id)) << slot;
    }
    return slots ? slots->transfer_id : std::string();
  };
  // Five uploads, two of which should survive: the plan whose slot ends in the leaving device's id
  // d1, and the second of the two finished sets for s1. The earlier s1 set, the unfinished s2 and
  // the plan of d2 must not appear.
  auto plan = finished("plan:d1", "plan", true);
  finished("s1", "changes", true);
  auto newest = finished("s1", "changes", true);
  finished("s2", "changes", false);
  finished("plan:d2", "plan", true);

  auto host = *Control::for_machine(env::Fixed{{"VORN_AI_URL", standin->url()}, {"VORN_MACHINE_TOKEN", "mtok"}});
  auto away = mac().machine_away("d1", {"m1"});
  ASSERT_TRUE(away) << away.error().text();
  auto record = host.request("GET", "/v1/cloud/host/away/" + away->at("away_id").get<std::string>());
  ASSERT_TRUE(record);
  // Reads the plan with the parser of the transfer service, so the record must hold slots in the
  // form that parser takes.
  auto plan_slots = transfer::service::object_slots(record->at("plan"));
  ASSERT_TRUE(plan_slots) << record->dump();
  EXPECT_EQ(plan_slots->transfer_id, plan);
  ASSERT_EQ(record->at("changes").size(), 1u) << record->dump();
  EXPECT_EQ(record->at("changes")[0].at("slot"), "s1");
  EXPECT_EQ(record->at("changes")[0].at("object_id"), newest);
}

}  // namespace
