/*
 * Checks the calls a paired Mac can make to a room, and the helpers that cut large results down
 * and carry out ticked answers. The room turns away names it doesn't list, answers device calls
 * itself and passes others to a fake core, some with changed parameters. Adding or removing a
 * device also changes the room's identity and produces operations and messages for other parties,
 * in an order the tests pin. The helpers are called directly and need no paired devices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/room/room.h"
#include "support/room_fixture.h"

namespace {

using cloud::room::CallError;
using cloud::room::Op;
using cloud::room::Send;
using Json = nlohmann::json;

class CloudRoomMethods : public support::RoomTest {
 protected:
  // The result message the calling Mac gets for one call.
  cloud::wire::Message call(const std::string& method, Json params, const std::string& call_id = "c1") {
    Json body{{"call_id", call_id}, {"method", method}, {"params", std::move(params)}};
    auto m = only(mac, deliver(mac, mac.message("call", body)));
    EXPECT_EQ(m.type, "result");
    EXPECT_EQ(m.body["call_id"], call_id);
    return m;
  }
  // For calls that have to fail. Only an EXPECT fits in a function that returns a value; after a
  // call that succeeded the error is null, so the caller's comparison fails as well.
  Json error_of(const std::string& method, Json params) {
    auto m = call(method, std::move(params));
    EXPECT_EQ(m.body["ok"], false);
    return m.body["error"];
  }

  // A phone's keys as a Mac hands them over.
  Json phone_params(const support::RoomParty& p) {
    auto d = p.device();
    return {{"hpke_key", d.hpke_key}, {"signing_key", *d.signing_key}, {"device_name", "Ana's iPhone"}};
  }
};

TEST_F(CloudRoomMethods, MethodsOutsideTheListAreUnknown) {
  // Names are compared exactly: another case, a trailing space or just the first half isn't known.
  // The null makes a call with no method key at all.
  for (const Json& method : {Json("Host.info"), Json("host.info "), Json("inbox"), Json(3), Json(nullptr)}) {
    Json body{{"call_id", "c1"}, {"params", nullptr}};
    if (!method.is_null()) body["method"] = method;
    auto m = only(mac, deliver(mac, mac.message("call", body)));
    EXPECT_EQ(m.body,
              Json({{"call_id", "c1"},
                    {"ok", false},
                    {"error", {{"code", "unknown_method"}, {"message", "Di duver doesn't know that. Update Vorn."}}}}))
        << method.dump();
  }
  EXPECT_TRUE(core->calls.empty());
}

TEST_F(CloudRoomMethods, EveryListedMethodIsKnown) {
  // A method added to the list or taken from it has to change this number too.
  EXPECT_EQ(cloud::room::methods.size(), 34u);
  for (auto method : cloud::room::methods) {
    auto m = call(std::string(method), Json::object());
    EXPECT_NE(m.body.value("error", Json::object()).value("code", ""), "unknown_method") << method;
  }
}

TEST_F(CloudRoomMethods, ACallFromAPhoneGetsNoReply) {
  // Built by hand with the phone's next seq, so that its kind is the one thing out of place.
  cloud::wire::Message call{"call", ++phone.seq, 1, {{"call_id", "c"}, {"method", "host.info"}}};
  // A phone's "call" isn't one of its kinds: nothing at all.
  EXPECT_TRUE(deliver(phone, call).empty());
  EXPECT_TRUE(core->calls.empty());
}

TEST_F(CloudRoomMethods, PassedOnMethodsReachTheCoreUnchangedAndAnswerBack) {
  core->answer("inbox.list", Json{{"entries", Json::array()}});
  // The extra key x arrives at the core as it was sent, so parameters of a passed-on call aren't
  // filtered.
  auto m = call("inbox.list", {{"x", 1}});
  EXPECT_EQ(m.body, Json({{"call_id", "c1"}, {"ok", true}, {"result", {{"entries", Json::array()}}}}));
  ASSERT_EQ(core->calls.size(), 1u);
  EXPECT_EQ(core->calls[0].method, "inbox.list");
  EXPECT_EQ(core->calls[0].params, Json({{"x", 1}}));

  core->fail("agent.type", "gone", "That agent has stopped.");
  EXPECT_EQ(error_of("agent.type", {{"target", "t"}}),
            Json({{"code", "gone"}, {"message", "That agent has stopped."}}));
}

TEST_F(CloudRoomMethods, TaskStartTakesThePlainProjectNameIntoTheWorkspace) {
  // project is replaced by a folder below the workspace, so shop becomes that path plus /shop. The
  // spaces and line break in the prompt stay.
  call("task.start", {{"project", "shop"}, {"prompt", "  fix\nit "}});
  ASSERT_EQ(core->calls.size(), 1u);
  EXPECT_EQ(core->calls[0].params, Json({{"folder", cloud::room::workspace() + "/shop"}, {"prompt", "  fix\nit "}}));
  // A project that isn't text is left for the core to judge; only text is turned into a folder.
  call("task.start", {{"project", 7}});
  EXPECT_EQ(core->calls[1].params, Json({{"project", 7}}));
}

TEST_F(CloudRoomMethods, TaskStartRefusesAProjectThatIsntOneFolderName) {
  // The name is joined to a path, so a slash, a leading dot, nothing at all or a NUL inside is
  // turned down before that. The length given for the last one keeps the text from ending at its
  // NUL.
  for (const std::string& project : std::vector<std::string>{"../x", "", ".hidden", "a/b", std::string("a\0b", 3)}) {
    auto before = room->identity;
    room->dirty = false;
    auto error = error_of("task.start", {{"project", project}, {"prompt", "go"}});
    EXPECT_EQ(error["code"], "bad_request") << project;
    EXPECT_EQ(error["message"], "That project's name can't be used on Di duver.");
    before.seq = room->identity.seq;  // only the reply's seq moves
    before.devices = room->identity.devices;
    EXPECT_EQ(room->identity, before);
  }
  EXPECT_TRUE(core->calls.empty());
}

TEST(CloudRoomTaskParams, WorkspaceComesFromTheEnvironmentWhenUsable) {
  // Unset, empty and a byte that can't occur in UTF-8 give /workspace; only usable text takes its
  // place.
  struct Case {
    std::optional<std::string> set;
    std::string folder;
  } cases[] = {{std::nullopt, "/workspace/p"}, {"", "/workspace/p"}, {"/srv/w", "/srv/w/p"}, {"\xff", "/workspace/p"}};
  for (const auto& c : cases) {
    env::Fixed given;
    if (c.set) given.set("VORN_WORKSPACE", *c.set);
    auto params = cloud::room::task_params(Json{{"project", "p"}}, given);
    ASSERT_TRUE(params);
    EXPECT_EQ(*params, Json({{"folder", c.folder}}));
  }
  // Parameters without a project come back as they were, even when they aren't an object.
  EXPECT_EQ(*cloud::room::task_params(Json("text")), Json("text"));
  EXPECT_EQ(*cloud::room::task_params(Json{{"prompt", "x"}}), Json({{"prompt", "x"}}));
}

TEST_F(CloudRoomMethods, TransferCallsCarryTheCallingMac) {
  call("transfer.send", nullptr);
  // The claimed from_device is overwritten with the id of the Mac that made the call, so a caller
  // can't speak for another device.
  call("transfer.receive", {{"job", "j"}, {"from_device", "someone else"}});
  call("transfer.done", {{"job", "j"}});
  ASSERT_EQ(core->calls.size(), 3u);
  EXPECT_EQ(core->calls[0].params, nullptr);
  EXPECT_EQ(core->calls[1].params, Json({{"job", "j"}, {"from_device", mac.device_id}}));
  EXPECT_EQ(core->calls[2].params, Json({{"job", "j"}, {"from_device", mac.device_id}}));
}

TEST_F(CloudRoomMethods, DevicesAddPairsThePhoneTheMacHandsOver) {
  auto newcomer = support::RoomParty::make("", "phone");
  auto params = phone_params(newcomer);
  params["push_token"] = "apns-token";
  auto m = call("devices.add", params);
  ASSERT_EQ(m.body["ok"], true);
  ASSERT_EQ(room->identity.devices.size(), 3u);
  const auto added = room->identity.devices.back();
  EXPECT_EQ(m.body["result"]["device_id"], added.device_id);
  EXPECT_EQ(added.kind, "phone");
  EXPECT_EQ(added.name, "Ana's iPhone");
  EXPECT_EQ(added.signing_key, params["signing_key"].get<std::string>());
  EXPECT_EQ(added.via, mac.device_id);
  EXPECT_TRUE(room->dirty);

  // The reply to the Mac carries a sealed envelope for the phone, which the Mac can pass on; it
  // lasts 86400 seconds, one day.
  auto envelope = ::json::decode<cloud::seal::Envelope>(m.body["result"]["envelope"]);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->to, added.device_id);
  EXPECT_EQ(envelope->ttl_s, 86400u);
  // The room chose the id and the envelope is addressed to it, so the newcomer takes it on before
  // opening.
  newcomer.device_id = added.device_id;
  auto ok = newcomer.open(Send{*envelope, std::nullopt}, host());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->type, "pair_ok");
  // The phone gets the token itself, while the room's record and the op below hold its SHA-256.
  EXPECT_EQ(cloud::seal::sha256_hex(ok->body.value("device_token", "")), added.token_hash);

  // queued holds what goes out apart from the reply: first the op that registers the phone, then
  // the report for the Mac.
  ASSERT_EQ(room->queued.size(), 2u);
  EXPECT_EQ(std::get<Op>(room->queued[0]).op, Json({{"op", "add_device"},
                                                    {"device_id", added.device_id},
                                                    {"token_hash", added.token_hash},
                                                    {"push_token", "apns-token"},
                                                    {"kind", "phone"}}));
  // The Mac hears of the phone in the machine's report at once.
  auto told = mac.open(std::get<Send>(room->queued[1]), host());
  ASSERT_TRUE(told);
  EXPECT_EQ(told->type, "event");
  EXPECT_EQ(told->body["event"], "host");
  const auto& devices = told->body["data"]["devices"];
  EXPECT_TRUE(std::ranges::any_of(devices, [&](const Json& d) { return d["device_id"] == added.device_id; }))
      << devices;
}

TEST_F(CloudRoomMethods, DevicesAddRefusesKeysThatDontRead) {
  auto p = support::RoomParty::make("", "phone");
  auto good = phone_params(p);
  auto short_key = good;
  // Four base64 letters decode to three bytes: readable, but too short for a key.
  short_key["signing_key"] = "AAAA";
  Json cases[] = {
      {{"signing_key", good["signing_key"]}},
      {{"hpke_key", "not a key"}, {"signing_key", good["signing_key"]}},
      {{"hpke_key", good["hpke_key"]}},
      short_key,
      {{"hpke_key", good["hpke_key"]}, {"signing_key", 5}},
  };
  auto before = room->devices_list();
  for (const auto& params : cases) {
    EXPECT_EQ(error_of("devices.add", params),
              Json({{"code", "bad_request"}, {"message", "That phone's keys couldn't be read."}}))
        << params.dump();
  }
  EXPECT_EQ(room->devices_list(), before);
  EXPECT_TRUE(room->queued.empty());
}

TEST_F(CloudRoomMethods, AtMostFivePhonesUnlessTheSamePhoneComesAgain) {
  std::vector<support::RoomParty> phones;
  // The fixture has a phone already, so four more make five and the next one is over the limit.
  for (int i = 0; i < 4; ++i) {
    phones.push_back(support::RoomParty::make("", "phone"));
    ASSERT_EQ(call("devices.add", phone_params(phones.back())).body["ok"], true) << i;
  }
  EXPECT_EQ(room->phones(), 5u);
  auto sixth = support::RoomParty::make("", "phone");
  EXPECT_EQ(error_of("devices.add", phone_params(sixth)),
            Json({{"code", "full"}, {"message", "Di duver already has 5 phones."}}));
  EXPECT_EQ(room->phones(), 5u);

  // The same keys replace the old record, so the count stays at five and the limit doesn't stand
  // in the way. The name is left out and falls back to iPhone.
  auto again = phone_params(phones[1]);
  again.erase("device_name");
  // The Mac and the fixture's phone hold places 0 and 1, so phones[1] is at 3.
  auto old_id = room->identity.devices[3].device_id;
  ASSERT_EQ(call("devices.add", again).body["ok"], true);
  EXPECT_EQ(room->phones(), 5u);
  EXPECT_FALSE(room->identity.device(old_id)) << "the old record of the phone goes";
  EXPECT_EQ(room->identity.devices.back().name, "iPhone");
}

TEST_F(CloudRoomMethods, DevicesListShowsEveryDevice) {
  // Written straight into the records to see both values show up in the list. No device brought
  // the Mac in, so its via is null.
  room->identity.device(phone.device_id)->via = mac.device_id;
  room->identity.device(mac.device_id)->last_seen = 42;
  auto m = call("devices.list", {{"ignored", true}});
  EXPECT_EQ(
      m.body["result"],
      Json(
          {{"devices",
            {{{"device_id", mac.device_id}, {"kind", "mac"}, {"name", "Work Mac"}, {"last_seen", 42}, {"via", nullptr}},
             {{"device_id", phone.device_id},
              {"kind", "phone"},
              {"name", "Phone"},
              {"last_seen", 0},
              {"via", mac.device_id}}}}}));
  EXPECT_TRUE(core->calls.empty());
}

TEST_F(CloudRoomMethods, DevicesRemoveRevokesRepliesAndRekeys) {
  // Kept aside because the removal gives the room a new id, and the messages below still open with
  // the key from before.
  auto old_room = room->identity.room;
  auto old_keys = room->keys.public_key();
  Json body{{"call_id", "rm"}, {"method", "devices.remove"}, {"params", {{"device_id", phone.device_id}}}};
  auto outs = deliver(mac, mac.message("call", body));
  // The order matters: the phone is told first, then the op removes it, the Mac gets its reply,
  // and last comes the rekey that names the new room.
  ASSERT_EQ(outs.size(), 4u);
  auto revoke = phone.open(outs[0], old_keys);
  ASSERT_TRUE(revoke);
  EXPECT_EQ(revoke->type, "revoke");
  EXPECT_EQ(revoke->body, Json({{"device_id", phone.device_id}, {"reason", "removed on the Mac"}}));
  EXPECT_EQ(std::get<Op>(outs[1]).op, Json({{"op", "remove_device"}, {"device_id", phone.device_id}}));
  auto reply = mac.open(outs[2], old_keys);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, Json({{"call_id", "rm"}, {"ok", true}, {"result", {{"removed", phone.device_id}}}}));
  auto rekey = mac.open(outs[3], old_keys);
  ASSERT_TRUE(rekey);
  EXPECT_EQ(rekey->type, "rekey");
  EXPECT_EQ(rekey->body["room"], room->identity.room);
  EXPECT_NE(room->identity.room, old_room);
  EXPECT_FALSE(room->identity.device(phone.device_id));
  EXPECT_TRUE(room->readd_all);

  // The removed phone's envelopes for the old room are ignored.
  EXPECT_TRUE(room->on_envelope(phone.envelope(phone.message("here"), old_room, old_keys)).empty());
}

TEST_F(CloudRoomMethods, DevicesRemoveOfAnUnknownIdChangesNothing) {
  auto devices = room->identity.devices;
  auto id = room->identity.room;
  EXPECT_EQ(error_of("devices.remove", {{"device_id", "nobody"}}),
            Json({{"code", "no_such_device"}, {"message", "That device isn't paired with Di duver."}}));
  EXPECT_EQ(error_of("devices.remove", nullptr)["code"], "no_such_device");
  // A removal that finds nobody mustn't start a rekey, which would move the remaining devices for
  // nothing.
  EXPECT_EQ(room->identity.room, id);
  EXPECT_EQ(room->identity.devices.size(), devices.size());
}

TEST(CloudRoomFitted, LargeResultsKeepTheirTail) {
  // 30480 characters in 30481 bytes. Keeping the last 20480 drops the 9999 a's and one z, and the
  // two-byte letter counts as one.
  std::string text = std::string(9999, 'a') + std::string(20480, 'z') + "\xc3\xa9";
  Json value{{"text", text}, {"pad", std::string(20000, 'p')}};
  auto fitted = cloud::room::fitted(value);
  EXPECT_EQ(fitted["text"], std::string(20479, 'z') + "\xc3\xa9") << "the last 20480 characters, not bytes";
  EXPECT_EQ(fitted["truncated"], true);
  EXPECT_EQ(fitted["pad"], value["pad"]);

  Json bulk{{"other", std::string(50000, 'o')}, {"chat", 5}};
  EXPECT_EQ(cloud::room::fitted(bulk), bulk) << "no text or list under the four keys";
  // The short list has nothing to drop and stays whole, but the result is marked truncated all the
  // same because the value is too large.
  Json bulk_list{{"other", std::string(50000, 'o')}, {"entries", Json::array({1, 2})}};
  auto kept = cloud::room::fitted(bulk_list);
  EXPECT_EQ(kept["entries"], Json::array({1, 2}));
  EXPECT_EQ(kept["truncated"], true);

  Json small{{"text", "short"}};
  EXPECT_EQ(cloud::room::fitted(small), small);
}

TEST(CloudRoomFitted, LongListsLoseTheirOldestElements) {
  Json entries = Json::array();
  // Each element is about 1000 characters. With quotes, commas and brackets the last 40 come to
  // 40121 bytes, and a 41st would make 41124, over the 40960 allowed.
  for (int i = 0; i < 100; ++i) entries.push_back(std::to_string(i) + std::string(998, 'e'));
  auto fitted = cloud::room::fitted(Json{{"entries", entries}});
  auto kept = fitted["entries"];
  EXPECT_LE(kept.dump().size(), 40960u);
  EXPECT_GT(Json::array({entries[100 - kept.size() - 1]}).dump().size() + kept.dump().size(), 40960u)
      << "no more dropped than needed";
  EXPECT_EQ(kept.back(), entries.back());
  EXPECT_EQ(fitted["truncated"], true);
}

TEST(CloudRoomSeveral, TogglesWhatDiffersThenTypesAndSubmits) {
  support::FakeCore core;
  // The first entry belongs to another pane and has to be passed over. For t1, 1 and 3 are ticked
  // and 2 and 3 are wanted, so 1 and 2 are toggled and 3 is left alone.
  core.answer("inbox.list", Json{{"entries",
                                  {{{"target", "other"}, {"question", {{"choices", Json::array()}}}},
                                   {{"target", "t1"},
                                    {"question",
                                     {{"choices",
                                       {{{"key", 1}, {"ticked", true}},
                                        {{"key", 2}, {"ticked", false}},
                                        {{"key", 3}, {"ticked", true}}}}}}}}}});
  core.answer("inbox.submit", Json{{"done", true}});
  cloud::room::Offered offered{"t1",
                               {{"choices",
                                 {{{"key", 1}, {"takes", "tick"}},
                                  {{"key", 2}, {"takes", "tick"}},
                                  {{"key", 3}, {"takes", "tick"}},
                                  {{"key", 4}, {"takes", "text"}}}}},
                               0};
  auto result = cloud::room::Room::several(core, offered, "q1", {2, 3}, 4, "more");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, Json({{"done", true}}));
  ASSERT_EQ(core.methods(),
            (std::vector<std::string>{"inbox.list", "inbox.toggle", "inbox.toggle", "inbox.answer", "inbox.submit"}));
  EXPECT_EQ(core.calls[0].params, Json::object());
  EXPECT_EQ(core.calls[1].params, Json({{"target", "t1"}, {"question", "q1"}, {"key", 1}, {"source", "phone"}}));
  EXPECT_EQ(core.calls[2].params["key"], 2);
  EXPECT_EQ(core.calls[3].params,
            Json({{"target", "t1"}, {"question", "q1"}, {"key", 4}, {"text", "more"}, {"source", "phone"}}));
  EXPECT_EQ(core.calls[4].params, Json({{"target", "t1"}, {"question", "q1"}, {"source", "phone"}}));
}

TEST(CloudRoomSeveral, TheFirstFailingCallEndsIt) {
  support::FakeCore core;
  // Both choices are wanted, but the first toggle fails: no second one is tried, nothing is
  // submitted, and the caller gets the core's own error.
  core.fail("inbox.toggle", "stale", "Gone.");
  cloud::room::Offered offered{
      "t1", {{"choices", {{{"key", 1}, {"takes", "tick"}}, {{"key", 2}, {"takes", "tick"}}}}}, 0};
  auto result = cloud::room::Room::several(core, offered, "q1", {1, 2}, 0, std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), CallError("stale", "Gone."));
  EXPECT_EQ(core.methods(), (std::vector<std::string>{"inbox.list", "inbox.toggle"}));
}

}  // namespace
