#include "base/http/websocket.h"

#include <gtest/gtest.h>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fstream>
#include <functional>
#include <thread>

#include "standin_server.h"

namespace {

namespace beast = boost::beast;
using namespace std::chrono_literals;
using Reply = std::function<std::optional<std::string>(const std::string&)>;

// A WebSocket server on 127.0.0.1 for one connection: each text it reads is
// answered with what `reply` gives, or by silence when it gives nothing.
class Server {
 public:
  Server(bool tls, Reply reply) : reply_(std::move(reply)) {
    auto opened = server_.open(tls, 0);
    EXPECT_TRUE(opened) << opened.error();
    if (tls) {
      std::ofstream(trust_) << server_.certificate_pem();
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~Server() {
    // Wakes the accept when no client came.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket poke(io);
    boost::system::error_code ignored;
    poke.connect(server_.acceptor.local_endpoint(), ignored);
    poke.close(ignored);
    thread_.join();
    std::filesystem::remove(trust_);
  }

  std::string url(std::string_view host = "127.0.0.1") const {
    return fmt::format("{}://{}:{}/relay", server_.tls ? "wss" : "ws", host, server_.acceptor.local_endpoint().port());
  }
  const std::filesystem::path& trust() const { return trust_; }

 private:
  void serve() {
    boost::system::error_code ec;
    auto socket = server_.acceptor.accept(ec);
    if (ec) return;
    server_.serve(std::move(socket), [this](auto& stream) {
      beast::websocket::stream<std::remove_reference_t<decltype(stream)>&> ws(stream);
      boost::system::error_code ec;
      ws.accept(ec);
      while (!ec) {
        beast::flat_buffer buffer;
        ws.read(buffer, ec);
        if (ec) return;
        auto answer = reply_(beast::buffers_to_string(buffer.data()));
        if (!answer) continue;
        ws.text(true);
        ws.write(boost::asio::buffer(*answer), ec);
      }
    });
  }

  services::Server server_;
  Reply reply_;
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
    auto link = http::websocket::Connection::open(server.url(), {.trust = server.trust()});
    ASSERT_TRUE(link) << link.error().detail;
    ASSERT_TRUE(link->send("hello"));
    EXPECT_EQ(link->read().value(), "echo: hello");
    ASSERT_TRUE(link->send(""));
    EXPECT_EQ(link->read().value(), "echo: ");
    link->close();
    EXPECT_EQ(link->send("after").error().kind, http::Failure::broken);
  }
}

TEST(WebSocket, RefusesPeersItCannotCheck) {
  // No trust in the stand-in's certificate; a certificate naming another host.
  const std::pair<const char*, bool> cases[] = {{"127.0.0.1", false}, {"localhost", true}};
  for (const auto& [host, trusted] : cases) {
    Server server(true, echo());
    auto trust = trusted ? std::optional(server.trust()) : std::nullopt;
    auto link = http::websocket::Connection::open(server.url(host), {.limit = 10s, .trust = trust});
    ASSERT_FALSE(link) << host;
    EXPECT_EQ(link.error().kind, http::Failure::unreachable) << link.error().detail;
  }
}

TEST(WebSocket, SpeaksPlainOnlyToThisMachine) {
  const std::string cases[] = {"ws://10.0.0.1:1/x", "ws://example.test/x", "http://127.0.0.1:1/x",
                               "ws://user@127.0.0.1:1/x", "not an address"};
  for (const auto& url : cases) {
    auto link = http::websocket::Connection::open(url, {});
    ASSERT_FALSE(link) << url;
    EXPECT_EQ(link.error().kind, http::Failure::unusable) << url;
  }
}

TEST(WebSocket, AMessageOverTheCapIsUnreadable) {
  Server server(false, [](const std::string&) { return std::string(65, 'x'); });
  auto link = http::websocket::Connection::open(server.url(), {.most_bytes = 64});
  ASSERT_TRUE(link) << link.error().detail;
  ASSERT_TRUE(link->send("big"));
  EXPECT_EQ(link->read().error().kind, http::Failure::unreadable);
}

TEST(WebSocket, ASilentPeerRunsOutTheLimit) {
  Server server(false, [](const std::string&) { return std::nullopt; });
  auto link = http::websocket::Connection::open(server.url(), {.limit = 20ms});
  ASSERT_TRUE(link) << link.error().detail;
  ASSERT_TRUE(link->send("anyone?"));
  EXPECT_EQ(link->read().error().kind, http::Failure::timed_out);
  EXPECT_EQ(link->read().error().kind, http::Failure::broken);
}

}  // namespace
