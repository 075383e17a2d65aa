/*
 * Feeds request lines to a service and compares the reply lines byte for byte. A line is first
 * parsed, then its secret is checked, and only then is its method looked up, so each stage has its
 * own error code. The secret is tested on its own as well: it is set once, compared whole and
 * waited for while it is on its way. The last test turns params into a typed record, where each
 * failure becomes "bad_params" with the parser's message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/json/read.h"
#include "service/method.h"
#include "service/service.h"
#include "service/request.h"

namespace {

// 64 characters long, which the comparisons further down rely on when they cut it to 63 or set 64
// zeros against it.
const std::string kServiceSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Without a secret the service still gets the object that would hold it, only never set. The inbox
// and the other shared parts start empty.
service::Service make_service(bool with_secret) {
  auto secret = std::make_shared<service::Secret>();
  if (with_secret) secret->set(kServiceSecret);
  return service::Service(locks::shared<inbox::Inbox>("inbox lock"), panex::Flockets{},
                          locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"), secret,
                          locks::shared<talk::Talk>("talk lock"));
}

// The secret goes last so that the given fields keep their columns in the error messages. `fields`
// can't be empty, or the object would begin with a comma.
std::string with_secret(const std::string& fields) { return "{" + fields + ",\"secret\":\"" + kServiceSecret + "\"}"; }

TEST(ServiceRespond, Envelopes) {
  auto service = make_service(true);
  // Lines that don't parse as a request get an empty id, even when one was written; refused and
  // unknown ones get their own id back. The columns can be counted: in `{"id":"1","id"` the second
  // key ends at 14, and with the 64-character secret the object ends at 99, so after a blank the
  // extra `{` is at 101.
  struct Case {
    std::string line, reply;
  } cases[] = {
      {"hello", R"({"error":{"code":"bad_request","message":"expected value at line 1 column 1"},"id":""})"},
      {R"({"id":"7","method":"inbox.list"})",
       R"({"error":{"code":"not_allowed","message":"Only the Vorn app that started this service can do that."},"id":"7"})"},
      {R"({"id":"7","method":"inbox.list","secret":"0123"})",
       R"({"error":{"code":"not_allowed","message":"Only the Vorn app that started this service can do that."},"id":"7"})"},
      {with_secret(R"("method":"setup.status")"),
       R"({"id":"","result":{"message":"Getting Vorn's terminals ready…","note":null,"reason":null,"state":"working"}})"},
      {with_secret(R"("id":7,"method":"setup.status")"),
       R"({"error":{"code":"bad_request","message":"invalid type: integer `7`, expected a string"},"id":""})"},
      {with_secret(R"("id":"1")"), R"({"error":{"code":"bad_request","message":"missing field `method`"},"id":""})"},
      {with_secret(R"("id":"1","id":"2","method":"x")"),
       R"({"error":{"code":"bad_request","message":"duplicate field `id` at line 1 column 14"},"id":""})"},
      {with_secret(R"("id":"1","method":"Setup.status","params":{"any":[1]})"),
       R"({"error":{"code":"unknown_method","message":"no method Setup.status"},"id":"1"})"},
      {with_secret(R"("id":"1","method":"")"),
       R"({"error":{"code":"unknown_method","message":"no method "},"id":"1"})"},
      {with_secret(R"("id":"a\"b","method":"x","extra":true)") + "  \n",
       R"({"error":{"code":"unknown_method","message":"no method x"},"id":"a\"b"})"},
      {with_secret(R"("id":"1","method":"x")") + " {}",
       R"({"error":{"code":"bad_request","message":"trailing characters at line 1 column 101"},"id":""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(service.respond(c.line), c.reply) << c.line;
}

// A method that writes its own result goes out as the envelope of its value.
TEST(ServiceRespond, TheListingIsTheEnvelopeOfItsValue) {
  auto service = make_service(true);
  // The inbox is empty, so no waiting time can differ between the two calls and the texts can be
  // compared whole.
  EXPECT_EQ(service.respond(with_secret(R"("id":"4","method":"inbox.list")")),
            service::envelope("4", service.dispatch("inbox.list", nlohmann::json::object())));
}

TEST(ServiceRespond, WithoutASecretEverythingIsRefused) {
  auto service = make_service(false);
  // The request carries a well-formed secret, but there is none to match it against. It is refused
  // like a wrong one and keeps its id.
  auto reply = json::parse(service.respond(with_secret(R"("id":"3","method":"setup.status")")));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["error"]["code"], "not_allowed");
  EXPECT_EQ((*reply)["id"], "3");
}

TEST(ServiceSecret, SetOnceAndComparedWhole) {
  service::Secret secret;
  // Before anything is set, even the empty text must not match.
  EXPECT_FALSE(secret.matches(""));
  EXPECT_TRUE(secret.set(kServiceSecret));
  // The second call reports false and leaves the first secret in force, as the next line shows.
  EXPECT_FALSE(secret.set("another secret of thirty-two bytes!!"));
  EXPECT_TRUE(secret.matches(kServiceSecret));
  // One character short, one too many, and the right length with other content: comparing only a
  // prefix or only the length would let one of these through.
  EXPECT_FALSE(secret.matches(kServiceSecret.substr(0, 63)));
  EXPECT_FALSE(secret.matches(kServiceSecret + "0"));
  EXPECT_FALSE(secret.matches(std::string(64, '0')));
}

// The app writes its secret and calls at once: a request that comes
// while the line is still being read waits for it.
TEST(ServiceSecret, ARequestWaitsForTheSecretOnItsWay) {
  service::Secret secret;
  // Has to come before the question is asked: it is what tells `matches` that a secret is on its
  // way and worth waiting for.
  secret.expect();
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    secret.set(kServiceSecret);
  });
  EXPECT_TRUE(secret.matches(kServiceSecret));
  reader.join();

  service::Secret never;
  never.expect();
  never.settle();  // standard input ended without a secret
  // Settling ends the wait at once. If it didn't, the limit of an hour would make the test visibly
  // hang.
  EXPECT_FALSE(never.matches(kServiceSecret, std::chrono::hours(1)));
}

// Blanks and line ends are trimmed before the length is counted, and 32 is the least accepted.
// Three blanks, 31 letters and three blanks make 37 characters but still count as 31.
TEST(ServiceSecret, FirstLineRule) {
  struct Case {
    std::string line;
    std::optional<std::string> secret;
  } cases[] = {
      {std::string(32, 'a') + "\n", std::string(32, 'a')},
      {"  " + std::string(32, 'b') + " \r\n", std::string(32, 'b')},
      {std::string(31, 'c') + "\n", std::nullopt},
      {"   " + std::string(31, 'c') + "   \n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(service::secret_from_line(c.line), c.secret) << c.line;
}

struct Answer {
  service::Source source = service::Source::mac;
  std::string target;
};
// The pointer is never read; its type alone picks this overload. A `field` may be missing and
// keeps the member's default, a `required` one may not. The name given here is the one in
// "expected struct Answer".
inline auto json_record(const Answer*) {
  return json::record("Answer", json::field("source", &Answer::source), json::required("target", &Answer::target));
}

TEST(ServiceDecode, ParamsFailuresAreBadParams) {
  struct Case {
    nlohmann::json params;
    std::string message;
  } cases[] = {
      {nullptr, "invalid type: null, expected struct Answer"},
      {{{"source", "phone"}}, "missing field `target`"},
      {{{"source", "laptop"}, {"target", "a"}}, "unknown variant `laptop`, expected one of `mac`, `phone`, `voice`"},
  };
  for (const auto& c : cases) {
    auto got = service::decode<Answer>(c.params);
    ASSERT_FALSE(got) << c.params;
    EXPECT_EQ(got.error(), (service::Failure{"bad_params", c.message}));
  }
  // A variant may also be written as an object with its name as the key and null as the value.
  auto ok = service::decode<Answer>({{"source", {{"voice", nullptr}}}, {"target", "a"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->source, service::Source::voice);
  EXPECT_EQ(service::decode<Answer>({{"target", "a"}})->source, service::Source::mac);
}

}  // namespace
