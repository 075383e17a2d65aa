/*
 * Checks the client that talks to the service over a Unix socket, one line of JSON per request and
 * reply. Most tests put a scripted server on the fixture's socket, make calls, then compare the
 * results with the requests and connections the server counted. Together they pin down when a
 * connection is kept, dropped or opened anew, and when a request may be sent again. The rest cover
 * the secret, the decoding of results, the error texts and where the socket lies. Those that set a
 * main bundle change state shared by the process, so it is cleared afterwards.
 */
#include "vornshared/client/core_client.h"
#include "vornshared/client/kept_call.h"

#include "common/private_dir.h"
#include "scripted_server.h"
#include "temp_folder.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/models/setup.h"
#include "vornshared/runtime/bundle.h"
#include "main_bundle.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>

using namespace VornShared;
using VornSharedTest::ScriptedServer;
using VornSharedTest::TempFolder;
using Json = nlohmann::json;

namespace {

// Short enough that a missing reply ends a test at once.
constexpr double kQuick = 0.02;
// Long enough for a reply from a loaded machine or a sanitizer build: for a
// client that must see one call time out and the next one answered.
constexpr double kMargin = 1;

struct CoreClientTest : ::testing::Test {
  TempFolder folder;
  // Declared after `folder`, whose path it is built from. It hides the system call of the same
  // name, which is why that is written `::socket` further down.
  std::string socket = folder.path() + "/wendle.sock";

  // Clears the main bundle that some tests set, so that the next test doesn't inherit it.
  void TearDown() override { VornSharedTest::MainBundle::use(nullptr); }
};

// Answers with the request's own method name, so a result shows which request it belongs to.
ScriptedServer::Reply echoMethod(const Json& request, int) {
  return {ScriptedServer::result(request, request["method"])};
}

}  // namespace

TEST_F(CoreClientTest, SendsNumberedRequestsOnOneConnection) {
  ScriptedServer server(socket, echoMethod);
  CoreClient client(socket, 1);
  EXPECT_EQ(client.call<std::string>("setup.status"), "setup.status");
  // A raw call returns the result as JSON text, so a string keeps its quotes.
  EXPECT_EQ(client.callRaw("inbox.list", {{"app_notifies", true}}), "\"inbox.list\"");
  EXPECT_TRUE(client.send("quit.check").has_value());

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // Ids are strings counted from 1, and a call without params still sends an empty object.
  EXPECT_EQ(requests[0], (Json{{"id", "1"}, {"method", "setup.status"}, {"params", Json::object()}}));
  EXPECT_EQ(requests[1]["id"], "2");
  EXPECT_EQ(requests[1]["params"], (Json{{"app_notifies", true}}));
  EXPECT_EQ(requests[2]["id"], "3");
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(CoreClientTest, WritesEveryParamAsTheServiceReadsIt) {
  ScriptedServer server(socket, echoMethod);
  CoreClient client(socket, 1);
  client.useSecret("s\"3");
  // Quotes, a backslash, a line break, a stray byte, nesting and the largest unsigned 64-bit
  // number. The request is compared after parsing, so what counts is that each value survives, not
  // how it was escaped.
  const CoreClient::Params params = {{"quote\"key", "a\"b\\c\nd"},
                                     {"bad", "x\xff"},
                                     {"nested", {{"list", {1, -2, 3.5, nullptr, false}}, {"empty", Json::object()}}},
                                     {"big", std::uint64_t{18446744073709551615u}}};
  ASSERT_TRUE(client.send("m\"ethod", params).has_value());

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  Json want = params;
  want["bad"] = "x\xef\xbf\xbd";  // invalid UTF-8 becomes U+FFFD, not a failed write
  EXPECT_EQ(requests[0], (Json{{"id", "1"}, {"method", "m\"ethod"}, {"params", want}, {"secret", "s\"3"}}));
}

TEST_F(CoreClientTest, ReadsTheReplyEnvelope) {
  // A reply without a result reads as "{}", but an explicit null stays "null". An error counts
  // only if it is an object, and then wins over a result beside it; a code or message that is
  // missing or not a string gets a default.
  struct Case {
    std::string line;  // with the id filled in for "ID"
    std::expected<std::string, CoreError> want;
  } cases[] = {
      {R"({"id":"ID","result":{"a":1}})", "{\"a\":1}"},
      {R"({"id":"ID"})", "{}"},
      {R"({"id":"ID","result":null})", "null"},
      {R"({"id":"ID","error":{}})", std::unexpected(CoreError{CoreError::refused{"unknown", "The service refused."}})},
      {R"({"id":"ID","error":{"code":"stale","message":"Gone."},"result":5})",
       std::unexpected(CoreError{CoreError::refused{"stale", "Gone."}})},
      {R"({"id":"ID","error":{"code":7,"message":false}})",
       std::unexpected(CoreError{CoreError::refused{"unknown", "The service refused."}})},
      {R"({"id":"ID","error":"not an object","result":5})", "5"},
      {"{\"id\":\"ID\",\"result\":1}\r", "1"},
      {"hello", std::unexpected(CoreError{CoreError::badReply{"hello"}})},
      {"[1,2]", std::unexpected(CoreError{CoreError::badReply{"[1,2]"}})},
      {"bad \xff byte", std::unexpected(CoreError{CoreError::badReply{"bad \xEF\xBF\xBD byte"}})},
  };
  for (const auto& c : cases) {
    // Lines without "ID" are sent as they stand, to stand for replies that aren't an envelope at
    // all. The search minds case, so the key "id" is left alone.
    ScriptedServer server(socket, [&](const Json& request, int) {
      std::string line = c.line;
      if (auto at = line.find("ID"); at != std::string::npos) line.replace(at, 2, request["id"].get<std::string>());
      return ScriptedServer::Reply{line + "\n"};
    });
    CoreClient client(socket, 1);
    EXPECT_EQ(client.callRaw("setup.status"), c.want) << c.line;
  }
}

TEST_F(CoreClientTest, SkipsLinesOfOtherRequests) {
  ScriptedServer server(socket, [](const Json& request, int) {
    // None of the first three lines answers request "1": another id, the number 1 where a string
    // is expected, and no id at all. The client has to read past them to the fourth.
    return ScriptedServer::Reply{"{\"id\":\"7\",\"result\":0}\n{\"id\":1,\"result\":0}\n{\"result\":0}\n" +
                                 ScriptedServer::result(request, "mine")};
  });
  CoreClient client(socket, 1);
  EXPECT_EQ(client.call<std::string>("setup.status"), "mine");
}

TEST_F(CoreClientTest, SkippedLinesEndInATimeOut) {
  ScriptedServer server(socket,
                        [](const Json&, int) { return ScriptedServer::Reply{"{\"id\":\"9\",\"result\":0}\n"}; });
  // No matching reply ever comes, so this call uses up its whole time-out.
  CoreClient client(socket, kQuick);
  EXPECT_EQ(client.callRaw("setup.status"), std::unexpected(CoreError{CoreError::timedOut{}}));
}

TEST_F(CoreClientTest, KeepsWhatFollowsALineForTheNextCall) {
  // The reply to request 2 comes along with the reply to request 1; the
  // server writes nothing for request 2 itself.
  ScriptedServer server(socket, [](const Json& request, int) {
    if (request["id"] == "1")
      return ScriptedServer::Reply{"{\"id\":\"1\",\"result\":1}\n{\"id\":\"2\",\"result\":2}\n"};
    return ScriptedServer::Reply{};
  });
  CoreClient client(socket, kMargin);
  EXPECT_EQ(client.call<int>("a"), 1);
  // The server stays silent for this request, so the answer can only be the line left over from
  // the first read.
  EXPECT_EQ(client.call<int>("b"), 2);
}

TEST_F(CoreClientTest, ATimeOutDropsTheConnection) {
  ScriptedServer server(socket, [](const Json& request, int) {
    if (request["id"] == "1") return ScriptedServer::Reply{};
    return ScriptedServer::Reply{ScriptedServer::result(request, request["id"])};
  });
  CoreClient client(socket, kMargin);
  EXPECT_EQ(client.callRaw("setup.status"), std::unexpected(CoreError{CoreError::timedOut{}}));
  // The number keeps counting across connections: the request that timed out was "1", so this one
  // is "2".
  EXPECT_EQ(client.call<std::string>("setup.status"), "2");
  EXPECT_EQ(server.connections(), 2);
}

TEST_F(CoreClientTest, ResendsARequestThatNeverWentOut) {
  // The service hangs up after answering: the next request meets a dead
  // connection before any of it is written, so it goes out on a new one.
  ScriptedServer server(socket, [](const Json& request, int) {
    return ScriptedServer::Reply{ScriptedServer::result(request, request["id"]), true};
  });
  CoreClient client(socket, 1);
  EXPECT_EQ(client.call<std::string>("setup.status"), "1");
  // Without this wait the next request might be written before the server hangs up, and would then
  // count as sent.
  ASSERT_TRUE(server.waitHungUp(1));
  // Number 2 was used up by the attempt that met the dead connection, so the request that arrives
  // is number 3, while the server has seen only two requests.
  EXPECT_EQ(client.call<std::string>("setup.status"), "3");
  EXPECT_EQ(server.connections(), 2);
  ASSERT_EQ(server.requests().size(), 2u);
}

TEST_F(CoreClientTest, NeverSendsAWrittenRequestTwice) {
  // The service takes request 2 and hangs up without a reply.
  ScriptedServer server(socket, [](const Json& request, int) {
    if (request["id"] == "2") return ScriptedServer::Reply{"", true};
    return ScriptedServer::Reply{ScriptedServer::result(request, request["id"])};
  });
  CoreClient client(socket, 1);
  EXPECT_TRUE(client.send("agent.type", {{"text", "yes"}}));
  // Once written, a request may have been acted on even if no reply came. Sending this one again
  // could type the text twice, so the caller gets `closed` and decides.
  EXPECT_EQ(client.send("agent.type", {{"text", "yes"}}), std::unexpected(CoreError{CoreError::closed{}}));
  ASSERT_EQ(server.requests().size(), 2u);
  // Still one connection, so nothing was retried behind the caller's back.
  EXPECT_EQ(server.connections(), 1);
  // The call after it connects anew.
  EXPECT_EQ(client.call<std::string>("setup.status"), "3");
}

TEST_F(CoreClientTest, AGoneServiceIsNotRunning) {
  auto server = std::make_unique<ScriptedServer>(socket, [](const Json& request, int) {
    return ScriptedServer::Reply{ScriptedServer::result(request, 1), true};
  });
  CoreClient client(socket, 1);
  EXPECT_TRUE(client.callRaw("setup.status"));
  // The first connection has to be dead before the server goes, so that the next call must connect
  // anew and finds nobody there. That reads as not running rather than as a dropped connection.
  ASSERT_TRUE(server->waitHungUp(1));
  server.reset();
  EXPECT_EQ(client.callRaw("setup.status"), std::unexpected(CoreError{CoreError::notRunning{}}));
}

TEST_F(CoreClientTest, SocketPathMustFitTheAddress) {
  // One byte of the address field is kept for the terminating zero.
  std::size_t most = sizeof(sockaddr_un::sun_path) - 1;
  std::string longest = folder.path() + "/";
  longest += std::string(most - longest.size(), 's');
  ASSERT_EQ(longest.size(), most);
  ScriptedServer server(longest, echoMethod);
  EXPECT_TRUE(CoreClient(longest, 1).callRaw("setup.status"));
  // A server listens at the path one byte shorter, so a client that merely cut the path to fit
  // would get an answer here.
  EXPECT_EQ(CoreClient(longest + "s", 1).callRaw("setup.status"), std::unexpected(CoreError{CoreError::notRunning{}}));
}

TEST_F(CoreClientTest, UnusableTimeOutsNeverConnect) {
  ScriptedServer server(socket, echoMethod);
  // The server is up and would answer, so the failure comes from the client turning down the
  // time-out: negative, not a number, infinite or too large.
  for (double timeout : {-1.0, std::nan(""), HUGE_VAL, 2e9})
    EXPECT_EQ(CoreClient(socket, timeout).callRaw("x"), std::unexpected(CoreError{CoreError::notRunning{}})) << timeout;
  EXPECT_TRUE(CoreClient(socket, 0).callRaw("x"));  // no limit
}

TEST_F(CoreClientTest, SendsTheSecretWhileSet) {
  ScriptedServer server(socket, echoMethod);
  CoreClient client(socket, 1);
  client.send("a");
  client.useSecret("s3cret");
  client.send("b");
  // Taking the secret away removes the key from the request; it isn't sent as an empty string or
  // null.
  client.useSecret(std::nullopt);
  client.send("c");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_FALSE(requests[0].contains("secret"));
  EXPECT_EQ(requests[1]["secret"], "s3cret");
  EXPECT_FALSE(requests[2].contains("secret"));
}

TEST_F(CoreClientTest, ProbesTellWhetherTheServiceAcceptsUs) {
  ScriptedServer server(socket, [](const Json& request, int) {
    // A request without a secret reads as "" here and is refused like one with the wrong secret.
    if (request.value("secret", "") == "ours") return ScriptedServer::Reply{ScriptedServer::result(request, 1)};
    return ScriptedServer::Reply{
        ScriptedServer::refusal(request, "not_allowed", "Only the Vorn app that started this service can do that.")};
  });
  CoreClient client(socket, 1);
  client.useSecret("theirs");
  // A refusal still proves that something is listening, so `answers` holds while `answersUs`
  // doesn't.
  EXPECT_TRUE(client.answers());
  EXPECT_FALSE(client.answersUs());
  client.useSecret("ours");
  EXPECT_TRUE(client.answers());
  EXPECT_TRUE(client.answersUs());

  // Nothing listens at this path, so both probes fail.
  CoreClient nobody(folder.path() + "/none.sock", 1);
  EXPECT_FALSE(nobody.answers());
  EXPECT_FALSE(nobody.answersUs());
}

TEST_F(CoreClientTest, AWaitingClientStartsAfresh) {
  ScriptedServer server(socket, echoMethod);
  CoreClient client(socket, 1);
  client.useSecret("first");
  client.send("a");
  // The new client takes the socket path and the secret as they are at this moment, but has its
  // own time-out, connection and numbering.
  auto slow = client.waiting(30);
  // Changes only the first client: "b" and "c" still go out with "first".
  client.useSecret("second");
  EXPECT_EQ(slow->timeout(), 30);
  EXPECT_EQ(slow->socketPath(), socket);
  slow->send("b");
  slow->send("c");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The first request of the waiting client, numbered from 1 again although the other client has
  // already used that number.
  EXPECT_EQ(requests[1]["id"], "1");
  EXPECT_EQ(requests[1]["secret"], "first");
  EXPECT_EQ(requests[2]["id"], "2");
  EXPECT_EQ(server.connections(), 2);
}

TEST_F(CoreClientTest, DecodesTheResultIntoTheAskedType) {
  ScriptedServer server(socket, [](const Json& request, int) {
    // The method name picks the reply: a null result, a state outside the allowed words, or a good
    // setup whose "reason" is null and must read as absent.
    Json result = request["method"] == "null"  ? Json(nullptr)
                  : request["method"] == "bad" ? Json{{"state", "bogus"}, {"message", "x"}}
                                               : Json{{"state", "ready"}, {"message", "Ready."}, {"reason", nullptr}};
    return ScriptedServer::Reply{ScriptedServer::result(request, result)};
  });
  CoreClient client(socket, 1);
  EXPECT_EQ(client.call<VornShared::Setup>("good"), (VornShared::Setup{VornShared::Setup::State::ready, "Ready."}));
  // A null result is a value when the asked type is optional; for the plain type at the end of
  // this test it is a bad reply.
  auto none = client.call<std::optional<VornShared::Setup>>("null");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto bad = client.call<VornShared::Setup>("bad");
  ASSERT_FALSE(bad);
  auto* reply = std::get_if<CoreError::badReply>(&bad.error().value);
  ASSERT_NE(reply, nullptr);
  // The text names the method, the field, the value found and the words allowed, so a mismatch can
  // be traced from the message alone.
  EXPECT_EQ(reply->text, "bad: state \"bogus\" is not one of working, ready, failed");
  auto nothing = client.call<VornShared::Setup>("null");
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(std::holds_alternative<CoreError::badReply>(nothing.error().value));
}

TEST_F(CoreClientTest, AKeptCallReadsWhatTheReplyWouldDecodeTo) {
  const auto entry = [](const std::string& pane, int waited, const Json& quiet) {
    return Json{{"origin", "yours"},  {"pane_id", pane},     {"target", pane},      {"kind", "claude"},
                {"reported", "idle"}, {"waited_ms", waited}, {"quiet_since", quiet}};
  };
  // The first three replies differ only in their timed values, which change in length and switch
  // between numbers and null. The fourth has one entry fewer and another waiting count, so the
  // reply's shape changes too, and the fifth changes only times again.
  const Json results[] = {
      {{"entries", {entry("%1", 1000, 5), entry("%2", 0, nullptr)}}, {"waiting", 0}},
      {{"entries", {entry("%1", 2000, 1'800'000'000'000), entry("%2", 70'000, nullptr)}}, {"waiting", 0}},
      {{"entries", {entry("%1", 3000, 6), entry("%2", 1, 7)}}, {"waiting", 0}},
      {{"entries", {entry("%1", 4000, 6)}}, {"waiting", 1}},
      {{"entries", {entry("%1", 5000, 99'999'999'999'999'999)}}, {"waiting", 1}},
  };
  // Atomic because the server's handler reads it while the test's loop moves it on.
  std::atomic<std::size_t> at = 0;
  ScriptedServer server(socket, [&](const Json& request, int) {
    return ScriptedServer::Reply{ScriptedServer::result(request, results[at])};
  });
  CoreClient client(socket, 1);
  KeptCall<InboxList> kept("inbox.list", inboxTimedPlaces, putInTimed);
  // One kept call goes through all the replies in turn, so each result also depends on what was
  // kept from the reply before. It must equal a plain decoding of the same reply.
  for (; at < std::size(results); ++at)
    EXPECT_EQ(kept.call(client), decode<InboxList>(results[at]).value()) << "reply " << at;
}

TEST_F(CoreClientTest, RefusesAServiceOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  // The child gives up root before it binds, so its new user needs the right to create the socket
  // in this folder.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  // The child writes one byte here once it is listening. Without that signal the client might
  // connect too early and report `notRunning` for the wrong reason.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  // The group is changed before the user, because a process that is no longer root may not change
  // its group.
  if (child == 0) {
    // Only system calls here: the child of a threaded process.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.data(), socket.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0) _exit(1);
    char go = 'y';
    if (::write(ready[1], &go, 1) != 1) _exit(1);
    while (true) pause();
  }
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  CoreClient client(socket, 1);
  client.useSecret("never-shown");
  // A listener is there and would accept the connection, so this result comes from the client
  // checking which user runs it.
  EXPECT_EQ(client.callRaw("setup.status"), std::unexpected(CoreError{CoreError::notRunning{}}));
  // The child would pause for good, so it is killed, and then waited for so that no zombie is
  // left.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(CoreClientTest, ErrorTextsForThePerson) {
  struct Case {
    CoreError error;
    std::string text;
  } cases[] = {
      {{CoreError::refused{"stale", "That question isn't waiting any more."}}, "That question isn't waiting any more."},
      {{CoreError::badReply{"inbox.list: entries is missing"}},
       "Vorn's service sent something unexpected: inbox.list: entries is missing"},
      {{CoreError::notRunning{}}, "Vorn's service isn't running."},
      {{CoreError::timedOut{}}, "Vorn's service didn't answer in time."},
      {{CoreError::closed{}}, "The connection to Vorn's service dropped."},
  };
  // The folder holds no table for "en", so the texts come out in English as they are written in
  // the code.
  VornSharedTest::MainBundle::use(std::make_shared<Bundle>(folder.path(), std::vector<std::string>{"en"}));
  for (const auto& c : cases) EXPECT_EQ(c.error.errorDescription(), c.text);
}

TEST_F(CoreClientTest, RefusalsForThePhone) {
  VornSharedTest::MainBundle::use(std::make_shared<Bundle>(folder.path(), std::vector<std::string>{"en"}));
  // A refusal by the service keeps its own code and message. The other four errors share the code
  // "unreachable" and differ only in the text, which is the one shown to the person.
  struct Case {
    CoreError error;
    CoreRefusal want;
  } cases[] = {
      {{CoreError::refused{"not_from_phone", "That option is answered on the Mac."}},
       {"not_from_phone", "That option is answered on the Mac."}},
      {{CoreError::notRunning{}}, {"unreachable", "Vorn's service isn't running."}},
      {{CoreError::timedOut{}}, {"unreachable", "Vorn's service didn't answer in time."}},
      {{CoreError::closed{}}, {"unreachable", "The connection to Vorn's service dropped."}},
      {{CoreError::badReply{"task.diff: truncated is missing"}},
       {"unreachable", "Vorn's service sent something unexpected: task.diff: truncated is missing"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CoreRefusal::from(c.error), c.want);
}

TEST_F(CoreClientTest, ErrorTextsAreLookedUpInTheAppsTable) {
  // The table is for "fr" while the preferred language is "fr-FR", so the lookup has to settle for
  // the language without its region. It holds a single entry, so the `closed` error below falls
  // back to English.
  folder.write("fr.lproj/Localizable.json",
               R"({"Vorn's service sent something unexpected: %@": "Réponse inattendue du service : %@"})");
  VornSharedTest::MainBundle::use(std::make_shared<Bundle>(folder.path(), std::vector<std::string>{"fr-FR"}));
  EXPECT_EQ((CoreError{CoreError::badReply{"x"}}.errorDescription()), "Réponse inattendue du service : x");
  EXPECT_EQ((CoreError{CoreError::closed{}}.errorDescription()), "The connection to Vorn's service dropped.");
}

TEST_F(CoreClientTest, SocketPathFollowsTheEnvironmentAndProfile) {
  auto privateFolder = private_dir::path();
  ASSERT_TRUE(privateFolder);
  // A path set in the environment is taken as it stands, with no regard to the profile.
  EXPECT_EQ(defaultSocketPath({{"VORN_SOCKET", "/run/x.sock"}}), "/run/x.sock");

  // Only a fitting profile becomes part of the file name. The capital letter, the 17 characters
  // and the number each lead back to the plain name instead of an error.
  struct Case {
    const char* info;
    std::string file;
  } cases[] = {
      {"{}", "wendle.sock"},
      {R"({"VornProfile": "work"})", "wendle-work.sock"},
      {R"({"VornProfile": "Work"})", "wendle.sock"},
      {R"({"VornProfile": "0123456789abcdefg"})", "wendle.sock"},
      {R"({"VornProfile": 7})", "wendle.sock"},
  };
  for (const auto& c : cases) {
    folder.write("bundle/Info.json", c.info);
    VornSharedTest::MainBundle::use(std::make_shared<Bundle>(folder.path() + "/bundle", std::vector<std::string>{}));
    // An empty variable counts as unset, so the path falls to the private folder.
    EXPECT_EQ(defaultSocketPath({{"VORN_SOCKET", ""}}), *privateFolder + "/" + c.file) << c.info;
  }
}

TEST(CoreProfile, CurrentAndNamed) {
  TempFolder folder;
  // `current` takes any string that isn't empty, even "Work Two" with its capitals and space; the
  // stricter rule for socket names isn't applied here.
  struct Case {
    const char* info;
    std::optional<std::string> current;
  } cases[] = {
      {R"({"VornProfile": "Work Two"})", "Work Two"},
      {R"({"VornProfile": ""})", std::nullopt},
      {R"({"VornProfile": ["a"]})", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) {
    folder.write("Info.json", c.info);
    VornSharedTest::MainBundle::use(std::make_shared<Bundle>(folder.path(), std::vector<std::string>{}));
    EXPECT_EQ(Profile::current(), c.current) << c.info;
  }
  VornSharedTest::MainBundle::use(nullptr);
  EXPECT_EQ(Profile::named("Vorn", std::nullopt), "Vorn");
  EXPECT_EQ(Profile::named("Vorn", "dev"), "Vorn-dev");
  // Only a missing profile leaves the name bare: an empty one still adds the hyphen. `current`
  // turns an empty entry into none, so it doesn't lead to this form.
  EXPECT_EQ(Profile::named("Vorn", ""), "Vorn-");
}
