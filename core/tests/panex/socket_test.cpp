/*
 * Talks to real Unix sockets served by threads in the test itself, to pin the exact request lines,
 * how replies and errors are decoded, and how the event stream is read. OneShotServer plays one
 * scripted reply for a single connection and can then hold it open, so that a test can push events
 * or stay silent. CountingServer answers several requests over several connections, for clients
 * that keep theirs. Both servers join their thread when destroyed, so a test has to make the
 * connections its server waits for.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "panex/events.h"
#include "panex/socket.h"
#include "support/panex_fake.h"

namespace {

using namespace std::chrono_literals;

// A pane server on a socket for exactly one connection: it reads the
// request line, writes the scripted reply and, unless told to hold the
// connection, closes it. The test reaches the connection only once the
// request line is read and the reply written, which hands it over from
// the server's thread: after that only the test touches it.
class OneShotServer {
 public:
  // The socket is bound and listening before the constructor returns, so a client may connect at
  // once, even if the thread hasn't reached `accept` yet. `home_` is declared before `path_`
  // because the path is built from it.
  explicit OneShotServer(std::string reply, bool hold = false) : path_(home_.dir() / "run" / "panex.sock") {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path_.c_str());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    // A shared future, since `request`, `push` and `hang_up` all wait on it, in whatever order and
    // as often as a test likes; a plain future gives its value only once.
    request_line_ = request_.get_future().share();
    thread_ = std::thread([this, reply = std::move(reply), hold] {
      // Blocks until a client connects. A test that never connects would hang in the destructor's
      // join.
      conn_ = ::accept(listener_, nullptr, nullptr);
      // The line ends at the newline, which isn't kept, or when the client closes its end.
      std::string line;
      char c;
      while (::read(conn_, &c, 1) == 1 && c != '\n') line += c;
      // An empty reply writes nothing: the client then sees the connection end, or with `hold`
      // plain silence.
      if (!reply.empty()) {
        EXPECT_EQ(::write(conn_, reply.data(), reply.size()), ssize_t(reply.size()));
      }
      // The descriptor is swapped for -1, so that a later `hang_up` doesn't close the same number
      // again after it may have been reused.
      if (!hold) ::close(std::exchange(conn_, -1));
      request_.set_value(line);
    });
  }
  ~OneShotServer() {
    thread_.join();
    hang_up();
    ::close(listener_);
  }

  const std::filesystem::path& path() const { return path_; }
  std::string request() { return request_line_.get(); }
  // Works only on a held connection: without `hold` the descriptor is already -1 and the write
  // fails. The assertion leaves this method, not the test that called it.
  void push(const std::string& text) {
    request_line_.wait();
    ASSERT_EQ(::write(conn_, text.data(), text.size()), ssize_t(text.size()));
  }
  // May be called more than once: the destructor calls it again after a test has, and finds -1.
  void hang_up() {
    request_line_.wait();
    if (conn_ >= 0) ::close(std::exchange(conn_, -1));
  }

 private:
  panex_test::TempHome home_;
  std::filesystem::path path_;
  int listener_ = -1;
  int conn_ = -1;
  std::promise<std::string> request_;
  std::shared_future<std::string> request_line_;
  std::thread thread_;
};

template <class T>
std::string socket_outcome(const std::expected<T, panex::Error>& r) {
  return r ? "ok" : r.error().text();
}

TEST(PanexSocket, RequestLines) {
  using panex::socket::Client;
  // The requests are compared as exact text: the id is "inbox:" and the method, and the keys are
  // sorted. `strip_ansi` is the opposite of the ANSI flag. A plain `read_visible` sends no format,
  // while a plain `read_pane_visible` sends "text".
  struct Case {
    std::function<std::string(const Client&)> call;
    const char* request;
  } cases[] = {
      {[](const Client& c) { return socket_outcome(c.list_panes()); },
       R"({"id":"inbox:pane.list","method":"pane.list","params":{}})"},
      {[](const Client& c) { return socket_outcome(c.list_agents()); },
       R"({"id":"inbox:agent.list","method":"agent.list","params":{}})"},
      {[](const Client& c) { return socket_outcome(c.read_visible("ann")); },
       R"({"id":"inbox:agent.read","method":"agent.read","params":{"source":"visible","strip_ansi":true,"target":"ann"}})"},
      {[](const Client& c) { return socket_outcome(c.read_visible("ann", true)); },
       R"({"id":"inbox:agent.read","method":"agent.read","params":{"format":"ansi","source":"visible","strip_ansi":false,"target":"ann"}})"},
      {[](const Client& c) { return socket_outcome(c.read_pane_visible("%1", true)); },
       R"({"id":"inbox:pane.read","method":"pane.read","params":{"format":"ansi","pane_id":"%1","source":"visible","strip_ansi":false}})"},
      {[](const Client& c) { return socket_outcome(c.read_pane_visible("%1", false)); },
       R"({"id":"inbox:pane.read","method":"pane.read","params":{"format":"text","pane_id":"%1","source":"visible","strip_ansi":true}})"},
      {[](const Client& c) { return socket_outcome(c.foreground_processes("%1")); },
       R"({"id":"inbox:pane.process_info","method":"pane.process_info","params":{"pane_id":"%1"}})"},
      {[](const Client& c) { return socket_outcome(c.report_agent("%1", "vibe", "idle", 1700000000000)); },
       R"({"id":"inbox:pane.report_agent","method":"pane.report_agent","params":{"agent":"vibe","pane_id":"%1","seq":1700000000000,"source":"custom:vorn","state":"idle"}})"},
      {[](const Client& c) { return socket_outcome(c.release_agent("%1", "vibe", 5)); },
       R"({"id":"inbox:pane.release_agent","method":"pane.release_agent","params":{"agent":"vibe","pane_id":"%1","seq":5,"source":"custom:vorn"}})"},
  };
  for (const auto& c : cases) {
    // The same refusal answers each request, so the table needs no valid result for each method;
    // only the line sent differs from case to case.
    OneShotServer server(R"({"error":{"code":"x","message":"y"}})"
                         "\n");
    EXPECT_EQ(c.call(Client(server.path())), "panex refused (x): y");
    EXPECT_EQ(server.request(), c.request);
  }
}

TEST(PanexSocket, RepliesDecode) {
  // Only the first line of a reply counts, and its id isn't compared with the request's. A result
  // wins over an error beside it. A null result counts as none, and the reply is then quoted in
  // the failure.
  struct Case {
    // A reply without a newline is still read, because the server closing the connection ends it.
    // That is also why an empty reply is a decoding error at column 0 and not a time-out.
    std::string reply;
    const char* outcome;
  } cases[] = {
      {"{\"id\":\"someone-else\",\"result\":{\"read\":{\"text\":\"hi\"}}}\n{\"error\":{\"code\":\"a\",\"message\":"
       "\"b\"}}\n",
       "ok"},
      {R"({"result":{"read":{"text":"hi"}},"error":{"code":"a","message":"b"}})", "ok"},
      {"{\"result\":null}\n", R"(panex failed: {"result":null})"},
      {"{}\n", "panex failed: {}"},
      {R"({"error":{"code":"a"}})"
       "\n",
       "Can't read panex's reply: missing field `message`"},
      {"", "Can't read panex's reply: EOF while parsing a value at line 1 column 0"},
      {"\xff\n", "Can't run panex: stream did not contain valid UTF-8. Install it, then try again."},
  };
  for (const auto& c : cases) {
    OneShotServer server(c.reply);
    EXPECT_EQ(socket_outcome(panex::socket::Client(server.path()).read_visible("ann")), c.outcome) << c.reply;
  }
}

TEST(PanexSocket, LongReplyIsReadWhole) {
  // A reply this long need not arrive in one read, so the client has to gather pieces until the
  // newline.
  std::string text(20000, 'x');
  OneShotServer server(R"({"result":{"read":{"text":")" + text + "\"}}}\n");
  auto read = panex::socket::Client(server.path()).read_visible("ann");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, text);
}

TEST(PanexSocket, ReportNeedsAResult) {
  // A report has nothing to hand back, but a null result is still a failure, as it is for a read.
  OneShotServer server("{\"result\":null}\n");
  EXPECT_EQ(socket_outcome(panex::socket::Client(server.path()).report_agent("%1", "vibe", "idle", 1)),
            R"(panex failed: {"result":null})");
}

TEST(PanexSocket, CallGivesTheResultAsItCame) {
  OneShotServer server(R"({"result":{"ok":[1,2]}})"
                       "\n");
  // The id goes out as given, without the "inbox:" prefix. The parameters are given as b, a and
  // sent as a, b, since the JSON object keeps its keys sorted.
  auto r = panex::socket::Client(server.path()).call("my:id", "pane.ping", {{"b", 1}, {"a", 2}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, nlohmann::json::parse(R"({"ok":[1,2]})"));
  EXPECT_EQ(server.request(), R"({"id":"my:id","method":"pane.ping","params":{"a":2,"b":1}})");
}

TEST(PanexSocket, NothingListening) {
  panex_test::TempHome home;
  // Nothing was ever bound at this path, so connecting fails with the system's "No such file or
  // directory", and the client words that as panex not being there to run.
  auto r = panex::socket::Client(home.dir() / "run" / "none.sock").list_panes();
  EXPECT_EQ(socket_outcome(r), "Can't run panex: No such file or directory. Install it, then try again.");
}

TEST(PanexSocket, HungServerTimesOut) {
  OneShotServer server("", true);
  // The limit is 30 ms but the message says 1: a limit below a second is shown as one second, not
  // as zero.
  auto r = panex::socket::Client(server.path(), 30ms).list_agents();
  EXPECT_EQ(socket_outcome(r), "panex failed: panex didn't answer within 1 seconds");
  server.hang_up();
}

// A pane server that takes `connections` connections one after another
// and answers every "agent.list" on them with no agents, hanging up on each
// after `per_connection` replies, as a server that restarts does.
class CountingServer {
 public:
  // The replies' results in turn, the last one again once they run out.
  CountingServer(int connections, int per_connection,
                 std::vector<nlohmann::json> results = {{{"agents", nlohmann::json::array()}}})
      : path_(home_.dir() / "run" / "panex.sock") {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path_.c_str());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    thread_ = std::thread([this, connections, per_connection, results = std::move(results)] {
      // Counted across connections, so the scripted results carry on after a reconnect instead of
      // starting over.
      std::size_t sent = 0;
      // The thread ends only after this many clients have connected; with fewer, `accept` keeps
      // waiting and the destructor's join with it.
      for (int n = 0; n < connections; ++n) {
        const int conn = ::accept(listener_, nullptr, nullptr);
        // Raised before any reply is written, so a client that has its answer is already counted.
        // Atomic because the test reads it while this thread runs.
        ++accepted_;
        std::string line;
        char c;
        // The count is tested before the read, so after the last reply the connection closes at
        // once, without waiting for another byte. A client that closes first ends the loop too.
        for (int replies = 0; replies < per_connection && ::read(conn, &c, 1) == 1;) {
          if (c != '\n') {
            line += c;
            continue;
          }
          // The index stops at the last result: with two results, the requests get 0, 1, 1, 1. The
          // list must not be empty, or `size() - 1` would wrap around.
          const auto& result = results[std::min(sent++, results.size() - 1)];
          // The reply carries the id of the request it answers, read from the line just gathered.
          const std::string reply =
              nlohmann::json{{"id", nlohmann::json::parse(line)["id"]}, {"result", result}}.dump() + "\n";
          EXPECT_EQ(::write(conn, reply.data(), reply.size()), ssize_t(reply.size()));
          line.clear();
          ++replies;
        }
        ::close(conn);
      }
    });
  }
  ~CountingServer() {
    thread_.join();
    ::close(listener_);
  }
  const std::filesystem::path& path() const { return path_; }
  int accepted() const { return accepted_; }

 private:
  panex_test::TempHome home_;
  std::filesystem::path path_;
  int listener_ = -1;
  std::atomic<int> accepted_ = 0;
  std::thread thread_;
};

TEST(PanexSocket, AKeptClientAsksOverOneConnectionAndOpensAnotherWhenItEnds) {
  CountingServer server(2, 2);
  // Declared after the server and so destroyed before it. Closing the kept connection is what ends
  // the server's read and lets its thread be joined, since the second connection has had only one
  // of its two replies.
  auto client = panex::socket::Client::kept(server.path(), 5s);
  ASSERT_TRUE(client.list_agents()) << "first";
  ASSERT_TRUE(client.list_agents()) << "second, on the same connection";
  EXPECT_EQ(server.accepted(), 1);
  // The server hung up after its second reply: the third goes over a new connection.
  auto third = client.list_agents();
  EXPECT_TRUE(third) << third.error().text();
  // The caller saw no error from the lost connection; the second accept is the only sign of it.
  EXPECT_EQ(server.accepted(), 2);
}

// A listing the same as the last one isn't decoded again; one that
// changed, even to the same length, is read afresh.
TEST(PanexSocket, AKeptClientReadsAChangedListingAfresh) {
  // The extra pair of braces makes "agents" an array with a single object in it.
  const auto agents = [](const char* status) {
    return nlohmann::json{
        {"agents", {{{"pane_id", "%1"}, {"cwd", "/w"}, {"agent", "codex"}, {"agent_status", status}}}}};
  };
  CountingServer server(1, 4,
                        {agents("idle"), agents("idle"), agents("blocked"), {{"agents", nlohmann::json::array()}}});
  auto client = panex::socket::Client::kept(server.path(), 5s);
  using panex::AgentState;
  // Takes the first three of the four scripted replies; the empty listing is left for the call
  // after the loop, which must not be given the old agent again.
  for (AgentState status : {AgentState::Idle, AgentState::Idle, AgentState::Blocked}) {
    auto listed = client.list_agents();
    ASSERT_TRUE(listed) << listed.error().text();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].agent_status, status);
  }
  auto none = client.list_agents();
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_TRUE(none->empty());
}

TEST(PanexSocket, ARequestLineIsCompactJsonInKeyOrder) {
  // A quote inside the id is escaped, so the line stays valid JSON.
  EXPECT_EQ(panex::socket::request_line("in\"box", "agent.list", nlohmann::json::object()),
            R"({"id":"in\"box","method":"agent.list","params":{}})");
  EXPECT_EQ(panex::socket::request_line("1", "pane.read", {{"target", "caf\u00e9"}, {"ansi", true}}),
            "{\"id\":\"1\",\"method\":\"pane.read\",\"params\":{\"ansi\":true,\"target\":\"caf\u00e9\"}}");
}

TEST(PanexEvents, SubscribesInOrder) {
  OneShotServer server("{\"result\":{}}\n", true);
  // Two subscriptions go out for each pane, status changes before detection, with the panes in the
  // order given.
  auto events = panex::socket::Events::subscribe(server.path(), {"%1", "%2"}, 1s);
  ASSERT_TRUE(events) << events.error().text();
  EXPECT_EQ(server.request(),
            R"({"id":"inbox:events.subscribe","method":"events.subscribe","params":{"subscriptions":[)"
            R"({"pane_id":"%1","type":"pane.agent_status_changed"},{"pane_id":"%1","type":"pane.agent_detected"},)"
            R"({"pane_id":"%2","type":"pane.agent_status_changed"},{"pane_id":"%2","type":"pane.agent_detected"}]}})");
  server.hang_up();
}

TEST(PanexEvents, ASubscriptionMayCoverThePanesMadeLater) {
  OneShotServer server("{\"result\":{}}\n", true);
  // Covering later panes adds the same two kinds once more without a pane id, after those for the
  // named panes.
  auto events = panex::socket::Events::subscribe(server.path(), {"%1"}, 1s, 1s, panex::socket::Later::covered);
  ASSERT_TRUE(events) << events.error().text();
  EXPECT_EQ(server.request(),
            R"({"id":"inbox:events.subscribe","method":"events.subscribe","params":{"subscriptions":[)"
            R"({"pane_id":"%1","type":"pane.agent_status_changed"},{"pane_id":"%1","type":"pane.agent_detected"},)"
            R"({"type":"pane.agent_status_changed"},{"type":"pane.agent_detected"}]}})");
  server.hang_up();
}

TEST(PanexEvents, RefusedSubscription) {
  struct Case {
    const char* reply;
    const char* outcome;
  } cases[] = {
      {R"({"error":{"code":"bad_subscription","message":"no pane %9"}})"
       "\n",
       "panex refused (bad_subscription): no pane %9"},
      {"", "Can't read panex's reply: EOF while parsing a value at line 1 column 0"},
      {"{}\n", "panex failed: {}"},
  };
  for (const auto& c : cases) {
    OneShotServer server(c.reply);
    // Reading the reply is part of subscribing, so a refusal shows up here and not at the first
    // `next_change`.
    EXPECT_EQ(socket_outcome(panex::socket::Events::subscribe(server.path(), {"%9"}, 1s)), c.outcome);
  }
}

TEST(PanexEvents, StreamSkipsWhatItDoesNotFollow) {
  OneShotServer server("{\"result\":true}\n", true);
  // The 20 ms are how long `next_change` waits on a silent stream before it returns Quiet.
  auto events = panex::socket::Events::subscribe(server.path(), {"%1"}, 20ms);
  ASSERT_TRUE(events);
  server.request();
  // The first three lines are passed over: one isn't JSON, one is an event of another kind, and
  // one names no pane. The last two are the changes the test then reads.
  server.push(
      "not json\n"
      "{\"event\":\"pane.output\",\"data\":{\"pane_id\":\"%1\"}}\n"
      "{\"event\":\"pane.agent_status_changed\",\"data\":{\"agent\":\"claude\"}}\n"
      "{\"event\":\"pane.agent_status_changed\",\"data\":{\"pane_id\":\"%1\",\"agent\":\"claude\","
      "\"agent_status\":\"blocked\"}}\n"
      "{\"event\":\"pane.agent_detected\",\"data\":{\"pane_id\":\"%2\",\"agent\":null}}\n");
  auto first = events->next_change();
  ASSERT_TRUE(std::holds_alternative<panex::socket::StatusChange>(first));
  const auto& a = std::get<panex::socket::StatusChange>(first);
  EXPECT_EQ(a.pane_id, "%1");
  EXPECT_EQ(a.agent, "claude");
  EXPECT_EQ(a.agent_status, panex::AgentState::Blocked);
  auto second = events->next_change();
  ASSERT_TRUE(std::holds_alternative<panex::socket::StatusChange>(second));
  EXPECT_EQ(std::get<panex::socket::StatusChange>(second).pane_id, "%2");
  // A null agent and a missing status both come out as empty values; neither makes the event
  // unreadable.
  EXPECT_FALSE(std::get<panex::socket::StatusChange>(second).agent);
  EXPECT_FALSE(std::get<panex::socket::StatusChange>(second).agent_status);

  // The pushed lines are used up, so the wait runs out. Quiet doesn't end the stream, and the same
  // object goes on being read.
  EXPECT_TRUE(std::holds_alternative<panex::socket::Quiet>(events->next_change()));
  // A line split by a quiet spell still reads whole.
  server.push("{\"event\":\"pane.agent_detected\",");
  EXPECT_TRUE(std::holds_alternative<panex::socket::Quiet>(events->next_change()));
  server.push("\"data\":{\"pane_id\":\"%3\"}}\n");
  auto third = events->next_change();
  ASSERT_TRUE(std::holds_alternative<panex::socket::StatusChange>(third));
  EXPECT_EQ(std::get<panex::socket::StatusChange>(third).pane_id, "%3");

  server.hang_up();
  // The closed connection gives Ended and not Quiet, which is how a caller tells a lost server
  // from a silent one.
  EXPECT_TRUE(std::holds_alternative<panex::socket::Ended>(events->next_change()));
}

TEST(PanexEvents, OneReadWaitsOnlyAsLongAsItIsGiven) {
  OneShotServer server("{\"result\":true}\n", true);
  // Left to the subscription's time-out, a read of the silent stream would outlast the test.
  auto events = panex::socket::Events::subscribe(server.path(), {"%1"}, 1h);
  ASSERT_TRUE(events);
  server.request();
  // The limit given here holds for this one read and takes the place of the hour set when
  // subscribing.
  EXPECT_TRUE(std::holds_alternative<panex::socket::Quiet>(events->next_change(10ms)));
  EXPECT_TRUE(std::holds_alternative<panex::socket::Quiet>(events->next_change(10ms)));
  server.push("{\"event\":\"pane.agent_detected\",\"data\":{\"pane_id\":\"%1\"}}\n");
  // Falls back to the hour, but the line is already on its way, so the read returns as soon as it
  // arrives. In the same way, the last read needs the hang-up before it.
  auto change = events->next_change();
  ASSERT_TRUE(std::holds_alternative<panex::socket::StatusChange>(change));
  EXPECT_EQ(std::get<panex::socket::StatusChange>(change).pane_id, "%1");
  server.hang_up();
  EXPECT_TRUE(std::holds_alternative<panex::socket::Ended>(events->next_change()));
}

}  // namespace
