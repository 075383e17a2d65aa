/*
 * Tests the HTTP client: which addresses it accepts, and when a connection is kept, replaced or
 * asked again. Scripted plays the server on a real loopback socket, from its own thread, and
 * writes raw bytes, so a test can have it stay silent, hang up early or send odd heads. Most tests
 * make two or more exchanges through one http::Connection and compare statuses and bodies with
 * what was scripted. The number of connections the server accepted then tells whether the client
 * reused one.
 */
#include "base/http/http.h"

#include <gtest/gtest.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "standin_server.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using namespace std::chrono_literals;

TEST(Http, SpeaksPlainOnlyToThisMachineAndNothingIsSent) {
  // Other hosts, another scheme, a user name, no host at all, and a name that only begins like the
  // loopback address.
  const std::string cases[] = {"http://10.0.0.1:1/x", "http://example.test/x",
                               "ftp://127.0.0.1/x",   "http://user:pw@127.0.0.1:1/x",
                               "/relative",           "http://127.0.0.1.example/x"};
  for (const auto& url : cases) {
    auto got = http::send({.url = url}, {});
    ASSERT_FALSE(got) << url;
    // The kind matters: a failed attempt to connect would be an error too, but not this one.
    EXPECT_EQ(got.error().kind, http::Failure::unusable) << url;
  }
}

TEST(Http, SafeAddressesAreHttpsOrNamedLoopbackForms) {
  const std::pair<std::string, bool> cases[] = {
      {"https://ai.example.test/v1", true}, {"http://127.0.0.1:8080", true},
      {"http://localhost:9", true},         {"http://[::1]:1", true},
      {"http://127.0.0.2:1", false},        {"http://10.0.0.1", false},
      {"https://u@ai.example.test", false}, {"ws://127.0.0.1:1", false},
      {"http://127.0.0.1.example", false},  {"http://localhost.example:1/", false},
  };
  for (const auto& [url, safe] : cases) EXPECT_EQ(http::safe_address(url), safe) << url;
}

// A plain HTTP server on 127.0.0.1 that answers each request it reads with
// the next of its answers, written as given, and then closes the connection
// when the answer says so; an empty answer is none: it closes at once when
// it says so, else it waits for the client to go. A connection at a time;
// it counts them.
class Scripted {
 public:
  struct Answer {
    std::string bytes;
    bool close = false;
  };
  explicit Scripted(std::vector<Answer> answers) : answers_(std::move(answers)) {
    auto opened = server_.open(false, 0);
    EXPECT_TRUE(opened) << opened.error();
    // Started last, in the body, when the server is open and the members declared after thread_
    // exist too.
    thread_ = std::thread([this] { serve(); });
  }
  // A client connection still open would keep answer() reading and join() waiting. So tests
  // declare the http::Connection after the Scripted, and it is destroyed first.
  ~Scripted() {
    {
      std::lock_guard hold(lock_);
      // Set before the wake-up, so that serve() finds it when accept returns; the other way round
      // it could go back to waiting. The lock is let go before join(), since serve() needs it to
      // finish.
      stopping_ = true;
    }
    server_.wake_accept();
    thread_.join();
  }
  std::string url() const { return server_.url() + "/part"; }
  int connections() const {
    std::lock_guard hold(lock_);
    return connections_;
  }

 private:
  void serve() {
    for (;;) {
      boost::system::error_code ec;
      auto socket = server_.acceptor.accept(ec);
      {
        std::lock_guard hold(lock_);
        // Checked before counting, so the wake-up never counts as a connection.
        if (stopping_) return;
        if (!ec) ++connections_;
      }
      if (!ec) answer(socket);
    }
  }
  // Until the client goes, the answers run out or one closes.
  void answer(asio::ip::tcp::socket& socket) {
    // Lives as long as the connection, because a read may take in bytes of the next request.
    beast::flat_buffer buffer;
    for (;;) {
      boost::system::error_code ec;
      beast::http::request<beast::http::string_body> request;
      beast::http::read(socket, buffer, request, ec);
      // Leaving here closes the connection, as the socket belongs to one round of serve()'s loop.
      if (ec || next_ == answers_.size()) return;
      // next_ runs on across connections: a client that comes back on a new one gets the next
      // answer, not the first again. Only the server's thread uses it, so it needs no lock.
      const auto& said = answers_[next_++];
      if (said.bytes.empty() && !said.close) {  // no answer: wait for the client to go
        char byte;
        while (!ec) socket.read_some(asio::buffer(&byte, 1), ec);
        return;
      }
      asio::write(socket, asio::buffer(said.bytes), ec);
      if (ec || said.close) return;
    }
  }

  services::Server server_;
  std::vector<Answer> answers_;
  size_t next_ = 0;
  std::thread thread_;
  // Guards stopping_ and connections_, which the test's thread and the server's both use.
  mutable std::mutex lock_;
  bool stopping_ = false;
  int connections_ = 0;
};

// `more` holds whole header lines, each with its own line end. ok("one") announces a length of 3,
// then comes the blank line and the body.
std::string ok(std::string_view body, std::string_view more = "") {
  return fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n{}\r\n{}", body.size(), more, body);
}

// Two fetches over one connection value: their statuses and bodies.
struct Fetched {
  std::vector<unsigned> statuses;
  std::vector<std::string> bodies;
};
Fetched fetch_twice(http::Connection& connection, const std::string& url, bool stop_first = false) {
  Fetched out;
  for (int k = 0; k < 2; ++k) {
    std::string body;
    http::Sink sink = [&](std::string_view piece, std::optional<uint64_t>) {
      body += piece;
      // Returning false stops the exchange. With stop_first that happens at the first piece of the
      // first fetch.
      return !(stop_first && k == 0);
    };
    auto got = connection.stream({.method = "GET", .url = url}, {.limit = 10s}, nullptr, &sink);
    // Holds for a stopped fetch as well: stopping from the sink is not reported as an error.
    EXPECT_TRUE(got) << got.error().detail;
    // A failed fetch is entered as 0, so there are two entries to compare in either case.
    out.statuses.push_back(got ? got->status : 0);
    out.bodies.push_back(body);
  }
  return out;
}

TEST(HttpConnection, IsKeptOnlyAfterAResponseReadWholeThatTheServerKeeps) {
  // One chunk of three bytes, "one", then the chunk of size 0 that ends the body.
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\none\r\n0\r\n\r\n";
  // One connection means the second fetch reused the first's, two that it opened another. Bytes
  // beyond the announced length rule out reuse, as they would be read as the start of the next
  // answer.
  struct Case {
    const char* what;
    std::vector<Scripted::Answer> answers;
    std::vector<unsigned> statuses;
    std::vector<std::string> bodies;
    int connections;
  } cases[] = {
      {"kept", {{ok("one")}, {ok("two")}}, {200, 200}, {"one", "two"}, 1},
      {"chunked, kept", {{chunked}, {ok("two")}}, {200, 200}, {"one", "two"}, 1},
      {"the server says close", {{ok("one", "Connection: close\r\n")}, {ok("two")}}, {200, 200}, {"one", "two"}, 2},
      {"the server closes unsaid", {{ok("one"), true}, {ok("two")}}, {200, 200}, {"one", "two"}, 2},
      {"more than the body came", {{ok("one") + "HTTP/1.1 200 OK\r\n"}, {ok("two")}}, {200, 200}, {"one", "two"}, 2},
      {"a refusal's body is left unread",
       {{"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"}, {ok("two")}},
       {404, 200},
       {"", "two"},
       2},
  };
  for (const auto& c : cases) {
    Scripted server(c.answers);
    http::Connection connection;
    auto got = fetch_twice(connection, server.url());
    EXPECT_EQ(got.statuses, c.statuses) << c.what;
    EXPECT_EQ(got.bodies, c.bodies) << c.what;
    EXPECT_EQ(server.connections(), c.connections) << c.what;
  }
}

TEST(HttpConnection, AStoppedOrTimedOutExchangeTakesItsConnectionAlong) {
  {
    // 3 MiB, so that much of the body is still due when the sink stops at its first piece.
    Scripted server({{ok(std::string(3 << 20, 'x'))}, {ok("two")}});
    http::Connection connection;
    auto got = fetch_twice(connection, server.url(), /*stop_first=*/true);
    // The first body isn't compared: how much arrives before the stop depends on the size of a
    // piece.
    EXPECT_EQ(got.bodies[1], "two");
    EXPECT_EQ(server.connections(), 2);
  }
  {
    // The second answer never comes; the server waits for the client to go.
    Scripted server({{ok("one")}, {""}, {ok("two")}});
    http::Connection connection;
    std::string body;
    http::Sink sink = [&](std::string_view piece, std::optional<uint64_t>) { return body += piece, true; };
    const http::Request get{.method = "GET", .url = server.url()};
    EXPECT_TRUE(connection.stream(get, {.limit = 10s}, nullptr, &sink));
    // The server has read this request and stays silent, so only the limit can end the exchange.
    auto late = connection.stream(get, {.limit = 200ms}, nullptr, &sink);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, http::Failure::timed_out);
    EXPECT_TRUE(connection.stream(get, {.limit = 10s}, nullptr, &sink));
    // One string gathers all three exchanges, so this also shows that the timed-out one delivered
    // nothing.
    EXPECT_EQ(body, "onetwo");
    // The first two exchanges share a connection; the third needs a new one.
    EXPECT_EQ(server.connections(), 2);
  }
}

// The server closes the kept connection once the next request came, before
// any byte of its answer (as it ends an idle one): a fetch is asked again
// over a new connection, what sends a body never is.
TEST(HttpConnection, AFetchIsAskedAgainWhenTheKeptConnectionClosesUnanswered) {
  struct Case {
    const char* what;
    http::Request second;
    bool upload;
    std::optional<unsigned> status;  // none: it fails as broken
    int connections;
  } cases[] = {
      {"a fetch", {.method = "GET"}, false, 200, 2},
      {"an upload", {.method = "PUT"}, true, std::nullopt, 1},
      {"a post", {.method = "POST", .body = R"({"a":1})"}, false, std::nullopt, 1},
  };
  for (auto& c : cases) {
    // The second answer is empty and closes: the server reads the request, then hangs up without a
    // byte. "two" is reached only by a request that is sent again.
    Scripted server({{ok("one")}, {"", true}, {ok("two")}});
    http::Connection connection;
    std::string body;
    http::Sink sink = [&](std::string_view piece, std::optional<uint64_t>) { return body += piece, true; };
    ASSERT_TRUE(connection.stream({.method = "GET", .url = server.url()}, {.limit = 10s}, nullptr, &sink)) << c.what;
    const std::string bytes = "stored";
    // How much of `bytes` was handed over so far. Once all of it is, the reader returns 0.
    size_t given = 0;
    http::Upload upload{.size = bytes.size(),
                        .read = [&](char* buffer, size_t size) -> std::expected<size_t, std::string> {
                          size = std::min(size, bytes.size() - given);
                          std::memcpy(buffer, bytes.data() + given, size);
                          given += size;
                          return size;
                        }};
    // Filled in only now, because the address is known once the server is open; that is why the
    // loop's cases aren't const.
    c.second.url = server.url();
    auto got = connection.stream(c.second, {.limit = 10s}, c.upload ? &upload : nullptr, &sink);
    if (c.status) {
      ASSERT_TRUE(got) << c.what << ": " << got.error().detail;
      EXPECT_EQ(got->status, *c.status) << c.what;
      EXPECT_EQ(body, "onetwo") << c.what;
    } else {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error().kind, http::Failure::broken) << c.what;
    }
    // For the upload and the post, a count of 1 shows that no second attempt was made.
    EXPECT_EQ(server.connections(), c.connections) << c.what;
  }
}

// Interim heads before the answer are passed over, the connection kept for
// the next exchange; a switch of protocols, asked for by none, and an
// endless run of interim heads are unreadable, and the connection goes.
TEST(HttpConnection, PassesOverInterimResponses) {
  const std::string proceed = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string hints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";
  std::string eight;  // as many as are passed over
  for (int k = 0; k < 8; ++k) eight += proceed;
  // The last two rows mark the limit: eight interim heads are passed over, a ninth makes the
  // answer unreadable.
  struct Case {
    const char* what;
    std::string first;
    unsigned status;  // 0: unreadable
    std::string body;
  } cases[] = {
      {"a continue", proceed + ok("one"), 200, "one"},
      {"two hints", hints + hints + ok("one"), 200, "one"},
      {"before a refusal", proceed + "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 404, ""},
      {"a switch of protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n" + ok("one"), 0, ""},
      {"eight", eight + ok("one"), 200, "one"},
      {"nine", eight + proceed + ok("one"), 0, ""},
  };
  for (const auto& c : cases) {
    // Shared by both ways of fetching below, with `how` naming the way in messages. A failed
    // ASSERT leaves only this lambda, and the test goes on.
    const auto holds = [&](const auto& got, const std::string& body, const char* how) {
      if (c.status == 0) {
        ASSERT_FALSE(got) << c.what << how;
        EXPECT_EQ(got.error().kind, http::Failure::unreadable) << c.what << how;
        return;
      }
      ASSERT_TRUE(got) << c.what << how << ": " << got.error().detail;
      EXPECT_EQ(got->status, c.status) << c.what << how;
      EXPECT_EQ(body, c.body) << c.what << how;
    };
    {
      // The whole-body way gets its own server, gone at the end of this block, so its connection
      // isn't in the count below.
      Scripted server({{c.first}});
      auto got = http::send({.method = "GET", .url = server.url()}, {.limit = 10s});
      holds(got, got ? got->body : "", ", whole");
    }
    Scripted server({{c.first}, {ok("two")}});
    http::Connection connection;
    std::string body;
    http::Sink sink = [&](std::string_view piece, std::optional<uint64_t>) { return body += piece, true; };
    const http::Request get{.method = "GET", .url = server.url()};
    auto first = connection.stream(get, {.limit = 10s}, nullptr, &sink);
    holds(first, body, ", in pieces");
    // Emptied so that the second answer is compared alone.
    body.clear();
    auto second = connection.stream(get, {.limit = 10s}, nullptr, &sink);
    // Must succeed in each case: after an unreadable answer the same http::Connection still works,
    // over a new connection.
    ASSERT_TRUE(second) << c.what;
    EXPECT_EQ(body, "two") << c.what;
    EXPECT_EQ(server.connections(), c.status == 0 ? 2 : 1) << c.what;
  }
}

}  // namespace
