// The agent socket: its line protocol, the token check, the six tools and
// the socket itself.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "agent_api/agent_api.h"
#include "support/inbox_fixture.h"
#include "support/panex_fake.h"
#include "threads/threads.h"

namespace {

using Json = nlohmann::json;
using panex::AgentState;
using panex::Origin;

// The two tokens are 64 characters each and differ, so the API can tell ada's calls from bob's by
// the token alone.
const std::string kAdaToken(64, 'a');
const std::string kBobToken(64, 'b');

// Wires the API to its own talk, token and inbox state for each test. The members are built in the
// order they are declared, so `api` must stay below those it is given. Its last callback reads
// `settings` through `this` at the time it is called, so a test can change a setting between two
// calls.
struct Api {
  locks::Shared<talk::Talk> talk = locks::shared<talk::Talk>("talk lock");
  locks::Shared<talk::Tokens> tokens = locks::shared<talk::Tokens>("tokens lock");
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock", clocks::real(), inbox_fixture::rules());
  settings::Settings settings;
  agent_api::AgentApi api{talk, tokens, inbox, [] { return std::uint64_t{1000}; }, [this] { return settings; }};

  // Sets up one agent for each reason to be left out of a listing: cy has a token but isn't in
  // Vorn's instance, dee is in Vorn's but has no token. Only ada and bob have both.
  Api() {
    tokens->with([](talk::Tokens& t) {
      t.insert(kAdaToken, "ada");
      t.insert(kBobToken, "bob");
      t.insert(std::string(64, 'c'), "cy");
    });
    add(Origin::Vorn, "%1", "ada", AgentState::Working, "claude");
    add(Origin::Vorn, "%2", "bob", AgentState::Idle, "codex");
    add(Origin::Yours, "%3", "cy", AgentState::Idle, "claude");
    add(Origin::Vorn, "%4", "dee", AgentState::Idle, "claude");  // no talk tools
  }
  void add(Origin origin, const std::string& pane, const std::string& name, AgentState state, const std::string& kind,
           std::optional<std::string> cwd = std::nullopt) {
    // The empty last argument means that no question is on the agent's screen.
    inbox->with([&](inbox::Inbox& in) { in.upsert(origin, inbox_fixture::agent(pane, name, state, kind, cwd), {}); });
  }
  // Goes through text both ways, as a caller on the socket would; a reply that isn't JSON throws
  // here and fails the test.
  Json line(const Json& request) { return Json::parse(api.respond(request.dump())); }
  // The result of `method` called by ada.
  Json call(const std::string& method, Json params = Json::object(), const std::string& token = kAdaToken) {
    Json reply = line({{"token", token}, {"id", 7}, {"method", method}, {"params", std::move(params)}});
    // Malformed calls come back as an error object with a code and message, while a tool's own
    // refusal is a plain string under `result`. Returning whichever is there lets one helper serve
    // both.
    return reply.contains("result") ? reply["result"] : reply["error"];
  }
};

// Pins the order of the checks: the shape of the line first, then the token, then the tool's name.
// A bad token with an unknown method is thus `not_allowed`, and a line of the wrong shape gets a
// null id even where it gave one.
TEST(AgentApi, RequestLines) {
  Api a;
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {R"({"token":"x","id":1})", R"({"error":{"code":"bad_request","message":"missing field `method`"},"id":null})"},
      {"[1]", R"({"error":{"code":"bad_request","message":"invalid type: sequence, expected struct Call"},"id":null})"},
      {R"({"method":"list_agents","method":"reply"})", nullptr},
      {R"({"token":"nope","id":"x","method":"nope"})",
       R"({"error":{"code":"not_allowed","message":"Unknown agent token."},"id":"x"})"},
  };
  for (const auto& c : cases) {
    auto reply = Json::parse(a.api.respond(c.line));
    // A row without a reply pins only the error code, not the message's wording.
    if (c.reply) {
      EXPECT_EQ(reply, Json::parse(c.reply)) << c.line;
    } else {
      EXPECT_EQ(reply["error"]["code"], "bad_request") << c.line;
    }
  }
  // Compared as text, so the order of the keys counts too; a call without an id gets a null one.
  EXPECT_EQ(a.api.respond(Json{{"token", kAdaToken}, {"method", "nope"}}.dump()),
            R"({"error":{"code":"unknown_tool","message":"There is no tool nope."},"id":null})");
  // The id comes back as it was sent, whether a number, a string or an object.
  for (const Json& id : {Json(3), Json("s"), Json{{"k", 1}}})
    EXPECT_EQ(a.line({{"token", kAdaToken}, {"id", id}, {"method", "read_notes"}})["id"], id);
}

TEST(AgentApi, ListAgentsShowsOnlyOtherWiredAgentsInVornsTerminals) {
  Api a;
  a.add(Origin::Vorn, "%5", "eve", AgentState::Blocked, "opencode", "/src/shop");
  a.tokens->with([](talk::Tokens& t) { t.insert(std::string(64, 'e'), "eve"); });
  // The list leaves out ada as the caller, cy and dee. Eve comes first though she was added last,
  // a blocked agent reads `needs you`, and the project is the folder's last part (/src/shop gives
  // shop) or null without a folder.
  EXPECT_EQ(a.call("list_agents"), Json::parse(R"({"agents": [
      {"kind": "opencode", "name": "eve", "project": "shop", "state": "needs you"},
      {"kind": "codex", "name": "bob", "project": null, "state": "idle"}]})"));
  // Emptying the table shuts ada out at her next call, so a token must be looked up on every call.
  a.tokens->with([](talk::Tokens& t) { t = talk::Tokens{}; });
  EXPECT_EQ(a.call("list_agents", Json(), std::string(64, 'a')), Json::parse(R"({"code":"not_allowed",
      "message":"Unknown agent token."})"));
}

TEST(AgentApi, AskingAndReplying) {
  Api a;
  EXPECT_EQ(
      a.call("ask_agent", {{"to", "bob"}, {"message", "hi"}}),
      Json::parse(
          R"({"code":"bad_params","message":"ask_agent needs `type`: \"question\" (an answer only) or \"request\" (do something)."})"));
  // The type's words are matched by case, so `Question` is refused like a missing type.
  EXPECT_EQ(a.call("ask_agent", {{"to", "bob"}, {"message", "hi"}, {"type", "Question"}})["code"], "bad_params");
  EXPECT_EQ(a.call("ask_agent", {{"to", "bob"}, {"message", 5}, {"type", "question"}})["message"],
            "ask_agent needs `to`, `type` and `message`.");
  // Dee is listed in Vorn but has no token, and gets the same answer as zed, a name nobody has.
  for (const char* name : {"dee", "zed"})
    EXPECT_EQ(a.call("ask_agent", {{"to", name}, {"message", "hi"}, {"type", "question"}}),
              fmt::format("There is no agent called {} in Vorn. Use list_agents.", name));
  EXPECT_EQ(a.call("ask_agent", {{"to", "ada"}, {"message", "hi"}, {"type", "question"}}),
            "An agent can't ask itself.");
  // None of the refusals above may leave a thread behind; the first accepted message below is
  // therefore t1.
  EXPECT_TRUE(a.talk->with([](talk::Talk& t) { return t.book.threads.empty(); }));

  a.settings.talk_level = talk::Level::ask_every_time;
  EXPECT_EQ(a.call("ask_agent", {{"to", "bob"}, {"message", "Which port?"}, {"type", "question"}}),
            "Thread t1. It waits for the user's approval. Use check_messages to see replies.");
  a.settings.talk_level = talk::Level::everything_freely;
  // Bob can reply on t1 although ada's message there still waits for approval. The level in force
  // at each call decides: the question was held, the reply goes out freely.
  EXPECT_EQ(a.call("reply", {{"thread", "t1"}, {"message", "8080"}}, kBobToken),
            "Thread t1. It will be delivered when the other agent is free. Use check_messages to see replies.");
  EXPECT_EQ(a.call("reply", {{"thread", "t1"}}, kBobToken)["message"], "reply needs `thread` and `message`.");
  EXPECT_EQ(a.call("reply", {{"thread", "t2"}, {"message", "x"}}), "There is no thread t2.");

  auto checked = a.call("check_messages");
  ASSERT_TRUE(checked.is_string());
  // The tool's result is a string that itself holds JSON, so it is parsed a second time.
  auto shown = Json::parse(checked.get<std::string>());
  EXPECT_EQ(shown["messages"][0]["request"], "8080");
  EXPECT_EQ(shown["updates"][0], "[t1] Your message to bob is waiting for the user.");
  // Ada's message is still held for the user, so bob is shown nothing on t1.
  EXPECT_EQ(a.call("check_messages", {{"thread", "t1"}}, kBobToken), "No new messages.");
}

TEST(AgentApi, Notes) {
  Api a;
  EXPECT_EQ(a.call("read_notes"), "No notes.");
  // The topic is trimmed before it is stored and echoed.
  EXPECT_EQ(a.call("post_note", {{"topic", "  schema "}, {"text", "Use UUIDs."}}), "Noted under \"schema\".");
  EXPECT_EQ(a.call("post_note", {{"topic", "x"}, {"text", "b"}}, kBobToken), "Noted under \"x\".");
  EXPECT_EQ(a.call("post_note", {{"topic", ""}, {"text", "b"}}), "A note needs a topic of up to 80 characters.");
  EXPECT_EQ(a.call("post_note", {{"topic", "t"}})["message"], "post_note needs `topic` and `text`.");
  // The newest note comes first, one per line, with no line feed after the last.
  EXPECT_EQ(a.call("read_notes"), "[x] bob: b\n[schema] ada: Use UUIDs.");
  // Topics are matched without regard to case.
  EXPECT_EQ(a.call("read_notes", {{"topic", "SCHEMA"}}), "[schema] ada: Use UUIDs.");
}

// Reads one byte at a time so that nothing past the line feed is taken and the next call starts at
// the next reply. End of stream or an error ends it too, with whatever came so far.
std::string read_reply(int fd) {
  std::string out;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') out += c;
  return out;
}

TEST(AgentApi, OneConnectionAnswersInOrderAndSkipsBlankLines) {
  Api a;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // `serve` blocks until its input ends, so it needs a thread of its own. It is handed the
  // descriptor of its end; the test closes only the other.
  std::thread serving([&] { a.api.serve(process::Fd(pair[1])); });
  // One write carries a blank line and two requests, so the server has to split them itself. An
  // answer to the blank line would show up as the first reply and fail the check on id 1.
  const std::string requests = "   \n{\"token\":\"" + kAdaToken +
                               "\",\"id\":1,\"method\":\"read_notes\"}\n{\"token\":\"" + kAdaToken +
                               "\",\"id\":2,\"method\":\"list_agents\"}\n";
  ASSERT_EQ(write(pair[0], requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
  EXPECT_EQ(read_reply(pair[0]), R"({"id":1,"result":"No notes."})");
  EXPECT_EQ(Json::parse(read_reply(pair[0]))["id"], 2);
  // Ends the server's input, which lets `serve` return; without it the join would wait forever.
  shutdown(pair[0], SHUT_WR);
  serving.join();
  close(pair[0]);
}

TEST(AgentApi, TheSocketIsPrivateAndBesideTheAppSocket) {
  panex_test::TempHome home;
  env::Fixed given(env::process());
  given.set("VORN_AGENT_SOCKET", "");
  auto path = agent_api::socket_path(given);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, (home.dir() / "run/wendle-agents.sock").string());
  Api a;
  // The listener lives on, as it does in the service.
  auto bound = std::make_shared<std::promise<std::string>>();
  // The path is read before it is bound, so `given` may go with the test.
  threads::spawn(
      [api = a.api, bound, &given]() mutable { api.listen([bound](std::string p) { bound->set_value(p); }, given); });
  // Waits until the listener reports its path; before that there may be no socket file to look at
  // or connect to.
  ASSERT_EQ(bound->get_future().get(), *path);
  struct stat st {};
  ASSERT_EQ(stat(path->c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path->c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string request = "{\"token\":\"" + kBobToken + "\",\"id\":9,\"method\":\"read_notes\"}\n";
  ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  EXPECT_EQ(read_reply(fd), R"({"id":9,"result":"No notes."})");
  close(fd);
}

}  // namespace
