/*
 * Checks the pairing side of the relay: the messages that add, refuse, revoke and rekey a device,
 * the invite link, the code compared on both sides, and the hash the relay is given. An invite is
 * written by text() and read by parse(); from its fields come the relay's address, its expiry and,
 * together with the phone's key, the compare code. The helpers build the parts of a valid invite,
 * and the tables then change one thing at a time.
 */
#include "common/base64.h"
#include "relay_corpus.h"
#include "vornshared/relay/pairing_invite.h"
#include "vornshared/relay/relay_message.h"

#include <gtest/gtest.h>

using namespace VornShared;

namespace {

std::string bytesOf(std::string_view base64Text) { return base64::decode(base64Text).value(); }

// 32 distinct bytes whose standard base64 holds "+" and "/".
std::string keyBytes() {
  // From the third byte on the sum passes 255 and the cast keeps its low byte: the key starts
  // 0xf8, 0xff, 0x06, which is "+P8G" in standard base64. Without such characters the tests
  // couldn't tell the two base64 alphabets apart.
  std::string key;
  for (int i = 0; i < 32; ++i) key += static_cast<char>(0xf8 + i * 7);
  return key;
}

constexpr const char* room = "0123456789abcdef0123456789abcdef";

std::string inviteText(std::string_view query) { return "vorn-pair:v1?" + std::string(query); }

std::string macParam() {
  PairingInvite invite{room, keyBytes(), "c", "r", std::nullopt};
  std::string text = invite.text();
  // Cuts the value out of a written invite, so it has the form text() gives it. The 5 skips
  // "&mac=", which relies on mac not being the first parameter.
  auto at = text.find("&mac=") + 5;
  return text.substr(at, text.find('&', at) - at);
}

}  // namespace

TEST(PairingMessages, WriteTheirKeysAndReadBack) {
  // push_token and mac_name are unset in these rows and so leave no key, and the reason wrongCode
  // travels as "wrong_code".
  struct Case {
    RelayMessage message;
    const char* want;
  } cases[] = {
      {{1, 10, PairRequest{"otc", "Pocket", "aGs=", "c2s=", std::nullopt}},
       R"({"device_name":"Pocket","hpke_key":"aGs=","otc":"otc","sent_at":10,"seq":1,"signing_key":"c2s=","type":"pair_request"})"},
      {{2, 11, PairOK{"d1", "t1", std::nullopt}},
       R"({"device_id":"d1","device_token":"t1","sent_at":11,"seq":2,"type":"pair_ok"})"},
      {{3, 12, PairRefused{PairRefused::Reason::wrongCode, "That isn't the code."}},
       R"({"message":"That isn't the code.","reason":"wrong_code","sent_at":12,"seq":3,"type":"pair_refused"})"},
      {{4, 13, Revoke{"d1", "removed"}},
       R"({"device_id":"d1","reason":"removed","sent_at":13,"seq":4,"type":"revoke"})"},
      {{5, 14, Rekey{"d1", "the room moved", "a2V5", "r2"}},
       R"({"device_id":"d1","mac_key":"a2V5","reason":"the room moved","room":"r2","sent_at":14,"seq":5,"type":"rekey"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message.json(), c.want);
    auto back = RelayMessage::from(c.want);
    ASSERT_TRUE(back) << c.want;
    EXPECT_EQ(*back, c.message);
  }
}

TEST(PairingMessages, ReadAsTheirRecordsSay) {
  // device_kind has no member in PairRequest, yet it is let through and dropped. That is an
  // exception to the strict reading of phone kinds: "room", at the end of this test, is refused.
  auto withKind = RelayMessage::from(
      R"({"type":"pair_request","seq":1,"sent_at":1,"otc":"o","device_name":"n","hpke_key":"h","signing_key":"s","push_token":"p","device_kind":"phone"})");
  ASSERT_TRUE(withKind);
  EXPECT_EQ(withKind->body, RelayMessage::Body(PairRequest{"o", "n", "h", "s", "p"}));

  // For an optional member null reads the same as a missing key.
  auto nullName = RelayMessage::from(
      R"({"type":"pair_ok","seq":2,"sent_at":1,"device_id":"d","device_token":"t","mac_name":null})");
  ASSERT_TRUE(nullName);
  EXPECT_EQ(nullName->body, RelayMessage::Body(PairOK{"d", "t", std::nullopt}));

  // The reason must be one of the known words in its exact case. A missing key fails even where it
  // only explains, like the reason of a revoke.
  const char* unreadable[] = {
      R"({"type":"pair_refused","seq":1,"sent_at":1,"reason":"Wrong_Code","message":"m"})",
      R"({"type":"pair_refused","seq":1,"sent_at":1,"reason":"busy","message":"m"})",
      R"({"type":"rekey","seq":1,"sent_at":1,"device_id":"d","reason":"r","mac_key":"k"})",
      R"({"type":"revoke","seq":1,"sent_at":1,"device_id":"d"})",
      R"({"type":"pair_ok","seq":1,"sent_at":1,"device_id":"d","device_token":7})",
  };
  for (const char* text : unreadable) {
    auto read = RelayMessage::from(text);
    ASSERT_FALSE(read) << text;
    EXPECT_TRUE(std::holds_alternative<DecodeError>(read.error().value)) << text;
  }
  auto extra = RelayMessage::from(
      R"({"type":"pair_request","seq":1,"sent_at":1,"otc":"o","device_name":"n","hpke_key":"h","signing_key":"s","room":"r"})");
  ASSERT_FALSE(extra);
  EXPECT_EQ(std::get<RelayProtocolError>(extra.error().value),
            (RelayProtocolError{RelayProtocolError::Case::notAllowedFromPhone, "room"}));
}

TEST(PairingInvite, WritesAndParsesBack) {
  PairingInvite without{room, keyBytes(), "otc-1", "relay.example:8443/base", std::nullopt};
  PairingInvite with = without;
  with.expires = -1700000000;
  EXPECT_EQ(without.text().find("&exp="), std::string::npos);
  EXPECT_TRUE(with.text().ends_with("&exp=-1700000000"));
  // 32 bytes are 256 bits, which at 6 bits a character take 43 characters without padding.
  EXPECT_EQ(macParam().size(), 43u);
  EXPECT_EQ(macParam().find_first_of("+/="), std::string::npos);
  for (const auto& invite : {without, with}) {
    auto back = PairingInvite::parse(invite.text());
    ASSERT_TRUE(back) << invite.text();
    EXPECT_EQ(*back, invite);
  }
  // Standard base64 with its padding is read as well as the form text() writes, and the "+" in it
  // must not turn into a space.
  auto padded = PairingInvite::parse(
      inviteText(std::string("room=") + room + "&mac=" + base64::encode(keyBytes()) + "&otc=o&relay=r"));
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->macKey, keyBytes());
}

TEST(PairingInvite, ParseTable) {
  std::string mac = "&mac=" + macParam();
  std::string good = std::string("room=") + room + mac + "&otc=o&relay=r";
  std::string key31 = base64::encode(keyBytes().substr(0, 31)), key33 = base64::encode(keyBytes() + "x");
  struct Case {
    std::string text;
    bool parses;
    // Rows that leave this out expect an invite without an expiry. That includes those whose exp
    // is empty, a word, "+-42" or one past the int64 range: a bad exp doesn't fail the parse, it
    // is just not taken.
    std::optional<std::int64_t> expires = std::nullopt;
  } cases[] = {
      {"  " + inviteText(good) + "\n", true},
      {"VORN-PAIR:v1?" + good, false},
      {"vorn-pair:v2?" + good, false},
      {inviteText(std::string("room=") + room + "&otc=o&relay=r"), false},
      {inviteText(std::string("room=") + room + mac + "&relay=r"), false},
      {inviteText(std::string("room=") + room + mac + "&otc=o"), false},
      {inviteText(mac.substr(1) + "&otc=o&relay=r"), false},
      {inviteText("room=other&" + good), true},
      {inviteText(good + "&room"), false},
      {inviteText(std::string("room=") + room + "&mac=" + key31 + "&otc=o&relay=r"), false},
      {inviteText(std::string("room=") + room + "&mac=" + key33 + "&otc=o&relay=r"), false},
      {inviteText(std::string("room=") + room + "&mac=%%%&otc=o&relay=r"), false},
      {inviteText(std::string("room=") + room + "&mac=!!&otc=o&relay=r"), false},
      {inviteText(good + "&exp="), true},
      {inviteText(good + "&exp=soon"), true},
      {inviteText(good + "&exp=9223372036854775808"), true},
      {inviteText(good + "&exp=+42"), true, 42},
      {inviteText(good + "&exp=-42"), true, -42},
      {inviteText(good + "&exp=+-42"), true},
      {inviteText(good + "&exp=9223372036854775807"), true, 9223372036854775807},
      {inviteText(good + "&other=1"), true},
      {"vorn-pair:v1?#r7.0.0.1:8080/r", false},  // an empty query before a fragment
      {"vorn-pair:v1?", false},
  };
  // Space around the text is trimmed, but scheme and version must match exactly. A repeated name
  // takes its last value: "room=other" before the good room does no harm, while a bare "room"
  // after it replaces it and fails the parse. A key of 31 or 33 bytes fails as surely as one that
  // isn't base64, and unknown names are ignored.
  for (const auto& c : cases) {
    auto invite = PairingInvite::parse(c.text);
    EXPECT_EQ(invite.has_value(), c.parses) << c.text;
    if (invite) {
      EXPECT_EQ(invite->room, room) << c.text;
      EXPECT_EQ(invite->expires, c.expires) << c.text;
    }
  }
}

// Nothing beyond the form is checked: a room the relay named, and an empty
// room, code or relay, are taken as they come.
TEST(PairingInvite, TakesAnyRoomCodeAndRelay) {
  std::string mac = "&mac=" + macParam();
  struct Case {
    std::string query;
    std::string room, otc, relay;
  } cases[] = {
      {"room=Room-A_1" + mac + "&otc=o&relay=r", "Room-A_1", "o", "r"},
      {"room=0123456789ABCDEF0123456789ABCDEF" + mac + "&otc=o&relay=r", "0123456789ABCDEF0123456789ABCDEF", "o", "r"},
      {"room=" + mac + "&otc=o&relay=r", "", "o", "r"},
      {std::string("room=") + room + mac + "&otc=&relay=r", room, "", "r"},
      {std::string("room=") + room + mac + "&otc=o&relay=", room, "o", ""},
  };
  for (const auto& c : cases) {
    auto invite = PairingInvite::parse(inviteText(c.query));
    ASSERT_TRUE(invite) << c.query;
    EXPECT_EQ(invite->room, c.room) << c.query;
    EXPECT_EQ(invite->otc, c.otc) << c.query;
    EXPECT_EQ(invite->relay, c.relay) << c.query;
    // Writing the invite and parsing it again must also keep the empty values, so text() can't
    // leave their names out.
    EXPECT_EQ(PairingInvite::parse(invite->text()), invite) << c.query;
  }
}

TEST(PairingInvite, ValuesArePercentDecodedAndPlusStays) {
  // This isn't form decoding: %2F becomes "/" and %3A becomes ":", but "+" stays a plus.
  auto invite = PairingInvite::parse(
      inviteText(std::string("room=") + room + "&mac=" + macParam() + "&otc=a+b%2Fc&relay=relay.example%3A443/x"));
  ASSERT_TRUE(invite);
  EXPECT_EQ(invite->otc, "a+b/c");
  EXPECT_EQ(invite->relay, "relay.example:443/x");
}

TEST(PairingInvite, ExpiresAtItsSecond) {
  PairingInvite invite{room, keyBytes(), "o", "r", 100};
  // The second itself is already too late: with expires at 100, 99 is still good and 100 isn't.
  // Without an expiry no time is too late, not even the largest int64.
  EXPECT_TRUE(invite.expired(100));
  EXPECT_TRUE(invite.expired(101));
  EXPECT_FALSE(invite.expired(99));
  invite.expires.reset();
  for (std::int64_t now :
       {std::numeric_limits<std::int64_t>::min(), std::int64_t{0}, std::numeric_limits<std::int64_t>::max()})
    EXPECT_FALSE(invite.expired(now));
}

TEST(PairingInvite, RelayURLIsPlainOnlyForThisMachine) {
  struct Case {
    const char* relay;
    std::optional<std::string> want;
  } cases[] = {
      {"localhost:8080", "http://localhost:8080"},
      {"127.0.0.1:9/relay", "http://127.0.0.1:9/relay"},
      {"[::1]:443", "http://[::1]:443"},
      {"localhost", "http://localhost"},
      {"localhost.example", "https://localhost.example"},
      {"127.0.0.1.example", "https://127.0.0.1.example"},
      {"127.0.0.10", "https://127.0.0.10"},
      {"relay.vorn.example/base", "https://relay.vorn.example/base"},
      {"10.0.0.1:80", "https://10.0.0.1:80"},
      {"user@relay.example", std::nullopt},
      {"relay.example/?q=1", std::nullopt},
      {"relay.example/#top", std::nullopt},
      {"relay example", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    PairingInvite invite{room, keyBytes(), "o", c.relay, std::nullopt};
    EXPECT_EQ(invite.relayURL(), c.want) << c.relay;
  }
}

TEST(PairingInvite, CompareCodeIsTheCloudRoomsForTheSameKeys) {
  auto corpus = relayCorpus("phone.json")["invite"];
  auto invite = PairingInvite::parse(corpus["link"].get<std::string>());
  ASSERT_TRUE(invite);
  EXPECT_EQ(invite->macKey, bytesOf(corpus["mac_key"].get<std::string>()));
  EXPECT_EQ(invite->room, corpus["room"].get<std::string>());
  EXPECT_EQ(invite->expires, 1700003600);
  // The order of arguments counts: the Mac's key first, then the phone's, then the room. Both
  // sides have to pass them alike to arrive at the same code.
  std::string code =
      PairingInvite::compareCode(invite->macKey, bytesOf(corpus["phone_key"].get<std::string>()), invite->room);
  EXPECT_EQ(code, corpus["compare_code"].get<std::string>());
  // Either key swapped, or another room, gives another code.
  EXPECT_NE(PairingInvite::compareCode(bytesOf(corpus["phone_key"].get<std::string>()), invite->macKey, invite->room),
            code);
  EXPECT_NE(PairingInvite::compareCode(invite->macKey, bytesOf(corpus["phone_key"].get<std::string>()), "r2"), code);
}

TEST(PairingInvite, CompareCodeKeepsItsLeadingZeros) {
  // About one key in ten gives a number under 100000; each must still be six digits.
  int small = 0;
  // The keys are 32 equal bytes with the values 0 to 199, so every run sees the same codes.
  for (int i = 0; i < 200; ++i) {
    std::string code = PairingInvite::compareCode(std::string(32, static_cast<char>(i)), keyBytes(), room);
    ASSERT_EQ(code.size(), 6u) << code;
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    small += code[0] == '0';
  }
  // Shows that the loop did meet a code with a leading zero; otherwise the size check above would
  // prove nothing about padding.
  EXPECT_GT(small, 0);
}

TEST(RelayHash, IsLowerCaseHexOfSHA256) {
  // Empty input has a digest of its own and isn't treated as a special case.
  EXPECT_EQ(RelayHash::of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(RelayHash::of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
