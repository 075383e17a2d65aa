#include "base/http/websocket.h"

#include <gtest/gtest.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "standin_server.h"

namespace {

namespace beast = boost::beast;
using namespace std::chrono_literals;
using Reply = std::function<std::optional<std::string>(const std::string&)>;

// A WebSocket server on 127.0.0.1 for one connection: each text it reads is
// answered with what `reply` gives, or by silence when it gives nothing.
class Server {
 public:
  // The thread starts last, once every member it uses is in place and the certificate is on disk
  // for trust(). A failed open is reported with EXPECT, since ASSERT returns from its function and
  // can't stand in a constructor.
  Server(bool tls, Reply reply) : reply_(std::move(reply)) {
    auto opened = server_.open(tls, 0);
    EXPECT_TRUE(opened) << opened.error();
    if (tls) {
      std::ofstream(trust_) << server_.certificate_pem();
    }
    thread_ = std::thread([this] { serve(); });
  }
  // The wake lets serve() out of accept when no client came. The join has to precede the members'
  // destruction, as the thread uses server_ and reply_. Removing a file that a plain server never
  // wrote is no error.
  ~Server() {
    server_.wake_accept();
    thread_.join();
    std::filesystem::remove(trust_);
  }

  // The port is read back from the acceptor, as the server was opened with 0. Another host reaches
  // the same listener under a different name.
  std::string url(std::string_view host = "127.0.0.1") const {
    return fmt::format("{}://{}:{}/relay", server_.tls ? "wss" : "ws", host, server_.acceptor.local_endpoint().port());
  }
  // The file exists only for a TLS server; for a plain one this is just a path.
  const std::filesystem::path& trust() const { return trust_; }

 private:
  void serve() {
    boost::system::error_code ec;
    auto socket = server_.acceptor.accept(ec);
    if (ec) return;
    server_.serve(std::move(socket), [this](auto& stream) {
      // Borrows the stream by reference. The lambda is generic, so one loop serves both the TLS
      // stream and the plain socket.
      beast::websocket::stream<std::remove_reference_t<decltype(stream)>&> ws(stream);
      boost::system::error_code ec;
      ws.accept(ec);
      while (!ec) {
        // A read appends to its buffer, so a fresh one for each message keeps the last text out of
        // the next.
        beast::flat_buffer buffer;
        ws.read(buffer, ec);
        if (ec) return;
        auto answer = reply_(beast::buffers_to_string(buffer.data()));
        // Silence means reading on, not hanging up: the client sees an open connection with
        // nothing on it.
        if (!answer) continue;
        ws.text(true);
        ws.write(boost::asio::buffer(*answer), ec);
      }
    });
  }

  services::Server server_;
  Reply reply_;
  // The process id and the object's address keep servers alive at the same time from sharing a
  // file.
  std::filesystem::path trust_ =
      std::filesystem::temp_directory_path() / fmt::format("base-ws-{}-{}.pem", getpid(), static_cast<void*>(this));
  std::thread thread_;
};

Reply echo() {
  return [](const std::string& text) { return "echo: " + text; };
}

TEST(WebSocket, SendsAndReadsTextOverPlainAndTls) {
  for (bool tls : {false, true}) {
    Server server(tls, echo());
    // The plain round passes the path of a file that was never written, and opening has to succeed
    // all the same.
    auto link = http::websocket::Connection::open(server.url(), {.trust = server.trust()});
    // The streamed detail is evaluated only when the assertion fails, so error() isn't touched on
    // a good link.
    ASSERT_TRUE(link) << link.error().detail;
    ASSERT_TRUE(link->send("hello"));
    EXPECT_EQ(link->read().value(), "echo: hello");
    // An empty text is still a message: the server must get it and answer with the bare prefix.
    ASSERT_TRUE(link->send(""));
    EXPECT_EQ(link->read().value(), "echo: ");
    link->close();
    EXPECT_EQ(link->send("after").error().kind, http::Failure::broken);
  }
}

// The sender's frames, "frame 1" to "frame n", on this thread while
// another thread reads.
void send_frames(http::websocket::Connection& link, int n) {
  // ASSERT leaves only this function, so after a failed send the caller goes on to its own get()
  // or join().
  for (int i = 1; i <= n; ++i) ASSERT_TRUE(link.send(fmt::format("frame {}", i))) << i;
}

TEST(WebSocket, SendsGoWhileAnotherThreadWaitsToRead) {
  constexpr int frames = 200;
  for (bool tls : {false, true}) {
    // Silent until the last frame: the reader waits all along.
    Server server(tls, [count = 0](const std::string& text) mutable -> std::optional<std::string> {
      // The count belongs to this server's reply and starts at 0 in each round: frames 1 to 199
      // get silence, frame 200 gets "got frame 200".
      if (++count < frames) return std::nullopt;
      return "got " + text;
    });
    auto link = http::websocket::Connection::open(server.url(), {.limit = 20s, .trust = server.trust()});
    ASSERT_TRUE(link) << link.error().detail;
    // The async policy matters: a deferred task would first run inside get(), after all the sends,
    // and nothing would be reading meanwhile.
    std::future<std::optional<std::string>> heard = std::async(std::launch::async, [&]() -> std::optional<std::string> {
      auto got = link->receive(60s);
      // Two layers: no value is a failure, a value holding nothing is a wait that passed. Either
      // makes the comparison below fail.
      if (!got || !*got) return std::nullopt;
      return (*got)->data;
    });
    send_frames(*link, frames);
    EXPECT_EQ(heard.get(), fmt::format("got frame {}", frames)) << (tls ? "TLS" : "plain");
  }
}

TEST(WebSocket, AReaderAndASenderShareTheConnection) {
  constexpr int frames = 500;
  for (bool tls : {false, true}) {
    Server server(tls, echo());
    auto link = http::websocket::Connection::open(server.url(), {.limit = 20s, .trust = server.trust()});
    ASSERT_TRUE(link) << link.error().detail;
    std::vector<std::string> echoes;
    std::thread reader([&] {
      // Only the reader touches echoes until the join below, so it needs no lock. A failed or
      // empty receive ends the loop early and leaves the count short.
      while (echoes.size() < frames) {
        auto got = link->receive(60s);
        if (!got || !*got) return;
        echoes.push_back((*got)->data);
      }
    });
    send_frames(*link, frames);
    reader.join();
    ASSERT_EQ(echoes.size(), frames) << (tls ? "TLS" : "plain");
    for (int i = 1; i <= frames; ++i) EXPECT_EQ(echoes[i - 1], fmt::format("echo: frame {}", i));
  }
}

TEST(WebSocket, RefusesPeersItCannotCheck) {
  // No trust in the stand-in's certificate; a certificate naming another host.
  const std::pair<const char*, bool> cases[] = {{"127.0.0.1", false}, {"localhost", true}};
  for (const auto& [host, trusted] : cases) {
    Server server(true, echo());
    // The first case has the right host but no trusted certificate; the second trusts the
    // certificate but calls the server localhost. Each must fail on its own.
    auto trust = trusted ? std::optional(server.trust()) : std::nullopt;
    auto link = http::websocket::Connection::open(server.url(host), {.limit = 10s, .trust = trust});
    ASSERT_FALSE(link) << host;
    EXPECT_EQ(link.error().kind, http::Failure::unreachable) << link.error().detail;
  }
}

TEST(WebSocket, SpeaksPlainOnlyToThisMachine) {
  // In turn: an address off this machine, a host name, a scheme that isn't ws, a user name in the
  // address, and text that is no URL.
  const std::string cases[] = {"ws://10.0.0.1:1/x", "ws://example.test/x", "http://127.0.0.1:1/x",
                               "ws://user@127.0.0.1:1/x", "not an address"};
  for (const auto& url : cases) {
    auto link = http::websocket::Connection::open(url, {});
    ASSERT_FALSE(link) << url;
    // The kind tells an address turned down from one that was tried and didn't answer, which would
    // be unreachable.
    EXPECT_EQ(link.error().kind, http::Failure::unusable) << url;
  }
}

TEST(WebSocket, AMessageOverTheCapIsUnreadable) {
  // 65 bytes against a cap of 64, so one byte too many is enough.
  Server server(false, [](const std::string&) { return std::string(65, 'x'); });
  auto link = http::websocket::Connection::open(server.url(), {.most_bytes = 64});
  ASSERT_TRUE(link) << link.error().detail;
  ASSERT_TRUE(link->send("big"));
  EXPECT_EQ(link->read().error().kind, http::Failure::unreadable);
}

TEST(WebSocket, ASilentPeerRunsOutTheLimit) {
  Server server(false, [](const std::string&) { return std::nullopt; });
  // The limit covers opening too: long enough for a loaded machine to open.
  auto link = http::websocket::Connection::open(server.url(), {.limit = 2s});
  ASSERT_TRUE(link) << link.error().detail;
  ASSERT_TRUE(link->send("anyone?"));
  // Unlike a receive whose wait passes, a read that runs out of the limit ends the connection, so
  // the next read finds it broken.
  EXPECT_EQ(link->read().error().kind, http::Failure::timed_out);
  EXPECT_EQ(link->read().error().kind, http::Failure::broken);
}

using PlainWs = beast::websocket::stream<boost::asio::ip::tcp::socket&>;

// A plain WebSocket server on 127.0.0.1 whose one connection `talk` holds;
// with `redirect`, a first connection is answered with a 307 to it.
class Peer {
 public:
  // The redirect is sent as the Location header just as given, so it may be a bare path or a whole
  // address.
  explicit Peer(std::function<void(PlainWs&)> talk, std::optional<std::string> redirect = std::nullopt)
      : talk_(std::move(talk)), redirect_(std::move(redirect)) {
    auto opened = server_.open(false, 0);
    EXPECT_TRUE(opened) << opened.error();
    thread_ = std::thread([this] { serve(); });
  }
  ~Peer() {
    // Also needed after a redirect the client refused: serve() is then waiting for a second
    // connection that won't come.
    server_.wake_accept();
    thread_.join();
  }
  std::string url(std::string_view path = "/relay") const {
    return fmt::format("ws://127.0.0.1:{}{}", server_.acceptor.local_endpoint().port(), path);
  }

 private:
  void serve() {
    boost::system::error_code ec;
    if (redirect_) {
      auto socket = server_.acceptor.accept(ec);
      if (ec) return;
      beast::flat_buffer buffer;
      beast::http::request<beast::http::string_body> request;
      // The client's upgrade request is read before it is answered.
      beast::http::read(socket, buffer, request, ec);
      beast::http::response<beast::http::string_body> moved{beast::http::status::temporary_redirect, 11};
      moved.set(beast::http::field::location, *redirect_);
      // This socket closes at the end of the block, so a client that follows the redirect has to
      // connect anew, which the accept below waits for.
      moved.keep_alive(false);
      moved.prepare_payload();
      beast::http::write(socket, moved, ec);
    }
    auto socket = server_.acceptor.accept(ec);
    if (ec) return;
    PlainWs ws(socket);
    ws.accept(ec);
    if (!ec) talk_(ws);
  }

  services::Server server_;
  std::function<void(PlainWs&)> talk_;
  std::optional<std::string> redirect_;
  std::thread thread_;
};

// A failed read gives the same "" as an empty message, so scripts compare with a word that isn't
// empty.
std::string read_text(PlainWs& ws) {
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  ws.read(buffer, ec);
  return ec ? "" : beast::buffers_to_string(buffer.data());
}

void say(PlainWs& ws, std::string_view text, bool binary = false) {
  boost::system::error_code ec;
  // The setting stays on the stream from one write to the next, so it is set on each call. A
  // failed write is dropped here; the test notices the missing message on its side.
  ws.binary(binary);
  ws.write(boost::asio::buffer(text.data(), text.size()), ec);
}

using Kind = http::websocket::Message::Kind;

TEST(WebSocket, AReceiveWhoseWaitPassesKeepsTheConnection) {
  Peer peer([](PlainWs& ws) {
    if (read_text(ws) != "go") return;
    say(ws, "late");
    say(ws, "bytes", true);
    boost::system::error_code ec;
    // Follows both messages, so the client must hand those over before it reports the close and
    // its code.
    ws.close(beast::websocket::close_reason(4403), ec);
  });
  auto link = http::websocket::Connection::open(peer.url(), {.limit = 10s});
  ASSERT_TRUE(link) << link.error().detail;
  EXPECT_EQ(link->receive(10ms).value(), std::nullopt);  // the peer waits for "go"
  ASSERT_TRUE(link->send("go"));
  auto text = link->receive(10s).value();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->kind, Kind::text);
  EXPECT_EQ(text->data, "late");
  auto binary = link->receive(10s).value();
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->kind, Kind::binary);
  EXPECT_EQ(binary->data, "bytes");
  auto closed = link->receive(10s).value();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->kind, Kind::closed);
  EXPECT_EQ(closed->code, 4403);
  EXPECT_EQ(link->send("after").error().kind, http::Failure::broken);
}

TEST(WebSocket, AWakeEndsAReceivesWaitFromAnotherThreadAndTheConnectionStays) {
  Peer peer([](PlainWs& ws) {
    if (read_text(ws) == "go") say(ws, "after the wake");
  });
  auto link = http::websocket::Connection::open(peer.url(), {.limit = 10s});
  ASSERT_TRUE(link) << link.error().detail;
  // Before the wait or during it, either way the hour-long wait ends empty.
  link->wake();
  // The wake came before this call, so it has to be remembered; otherwise the test would hang here
  // for an hour.
  EXPECT_EQ(link->receive(1h).value(), std::nullopt);
  std::thread waker([&] { link->wake(); });
  EXPECT_EQ(link->receive(1h).value(), std::nullopt);
  waker.join();
  ASSERT_TRUE(link->send("go"));
  auto text = link->receive(10s).value();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->data, "after the wake");
}

TEST(WebSocket, ACloseWithoutACodeSaysNone) {
  Peer peer([](PlainWs& ws) {
    boost::system::error_code ec;
    ws.close(beast::websocket::close_reason(), ec);
  });
  auto link = http::websocket::Connection::open(peer.url(), {.limit = 10s});
  ASSERT_TRUE(link) << link.error().detail;
  auto closed = link->receive(10s).value();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->kind, Kind::closed);
  // A close frame may carry no code, and that must stay distinct from any number.
  EXPECT_EQ(closed->code, std::nullopt);
}

TEST(WebSocket, APingReachesThePeer) {
  Peer peer([](PlainWs& ws) {
    int pings = 0;
    // Beast calls this from within a read, so pings are counted while read_text waits. The ping is
    // sent before "count", so it is counted by the time that read returns.
    ws.control_callback([&](beast::websocket::frame_type kind, beast::string_view) {
      if (kind == beast::websocket::frame_type::ping) ++pings;
    });
    if (read_text(ws) == "count") say(ws, fmt::format("pings {}", pings));
  });
  auto link = http::websocket::Connection::open(peer.url(), {.limit = 10s});
  ASSERT_TRUE(link) << link.error().detail;
  EXPECT_EQ(link->receive(10ms).value(), std::nullopt);  // a read in flight doesn't stop the ping
  ASSERT_TRUE(link->ping());
  ASSERT_TRUE(link->send("count"));
  EXPECT_EQ(link->read().value(), "pings 1");
}

TEST(WebSocket, ClosingWhileAReadIsInFlightSaysGoodbye) {
  // Declared before the peer so that it outlives the peer's thread, which sets it.
  std::promise<int> heard;
  auto code = heard.get_future();
  Peer peer([&](PlainWs& ws) {
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    ws.read(buffer, ec);
    // The reason holds the client's code only once the read ended with a close; -1 stands for any
    // other ending.
    heard.set_value(ec == beast::websocket::error::closed ? ws.reason().code : -1);
  });
  auto link = http::websocket::Connection::open(peer.url(), {.limit = 10s});
  ASSERT_TRUE(link) << link.error().detail;
  EXPECT_EQ(link->receive(10ms).value(), std::nullopt);
  link->close();
  // A bounded wait, so a missing goodbye fails the test rather than hanging it. 1000 is the code
  // for a normal closure.
  ASSERT_EQ(code.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(code.get(), 1000);
  EXPECT_EQ(link->send("after").error().kind, http::Failure::broken);
}

TEST(WebSocket, TheHandshakeFollowsARedirectOnlyToTheSameAddressAndWhenAsked) {
  auto echo_once = [](PlainWs& ws) { say(ws, "echo: " + read_text(ws)); };
  {
    // A path alone keeps scheme, host and port, so the second connection reaches this same peer.
    Peer peer(echo_once, "/moved");
    auto link = http::websocket::Connection::open(peer.url(), {.limit = 10s, .redirects = 1});
    ASSERT_TRUE(link) << link.error().detail;
    ASSERT_TRUE(link->send("hi"));
    EXPECT_EQ(link->read().value(), "echo: hi");
  }
  {
    Peer peer(echo_once, "/moved");
    // Without redirects asked for, the 307 is simply a handshake that failed.
    auto link = http::websocket::Connection::open(peer.url(), {.limit = 10s});
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().kind, http::Failure::unreachable);
  }
  // These change the port, then the scheme and port, then the scheme, host and port.
  for (const char* elsewhere : {"ws://127.0.0.1:1/moved", "wss://127.0.0.1/moved", "http://localhost/moved"}) {
    Peer peer(echo_once, elsewhere);
    // Three are allowed, so a refusal can't come from the number of redirects.
    auto link = http::websocket::Connection::open(peer.url(), {.limit = 10s, .redirects = 3});
    ASSERT_FALSE(link) << elsewhere;
    EXPECT_EQ(link.error().kind, http::Failure::unusable) << elsewhere;
    EXPECT_EQ(link.error().detail, "a redirect to another address") << elsewhere;
  }
}

}  // namespace
