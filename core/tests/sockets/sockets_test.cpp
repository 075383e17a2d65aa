// The service's private sockets: what may sit at their paths, and silent
// callers that must not keep a fresh one out.
#include "sockets/sockets.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "support/panex_fake.h"
#include "threads/threads.h"

namespace {

namespace fs = std::filesystem;

// Sends one line and reads the answer byte by byte up to the newline, so nothing of a later reply
// is swallowed. If the other side closes first, the result is whatever had arrived, possibly
// nothing; a failed send gives its own text so the two can be told apart.
std::string reply_to(int fd, const std::string& line) {
  if (!sockets::write_all(fd, line + "\n")) return "not written";
  std::string got;
  char c = 0;
  while (recv(fd, &c, 1, 0) == 1 && c != '\n') got += c;
  return got;
}

TEST(Sockets, WhateverFileIsAtTheSocketPathMakesWay) {
  panex_test::TempHome home;
  const fs::path dir = home.dir();
  panex_test::write_file(dir / "target", "kept");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a plain file", [](const fs::path& at) { panex_test::write_file(at, "x"); }},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a link", [&](const fs::path& at) { fs::create_symlink(dir / "target", at); }},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink(dir / "nowhere", at); }},
  };
  // Every case uses the same path, which is why the socket is removed at the end of each round.
  for (const Case& c : cases) {
    const fs::path path = dir / "s.sock";
    c.make(path);
    auto listener = sockets::bind_private(path);
    ASSERT_TRUE(listener) << c.what << ": " << listener.error();
    // symlink_status looks at the path itself. With status, a link that leads to a socket would
    // pass as well.
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(path))) << c.what;
    // Nobody accepts here: a connection to a listening Unix socket succeeds as soon as it is
    // queued.
    EXPECT_TRUE(sockets::connect_to(path)) << c.what;
    fs::remove(path);
  }
  // For the link, only the link made way; the file it pointed to is untouched.
  EXPECT_EQ(panex_test::read_file(dir / "target"), "kept");

  // A folder with something in it is where making way ends: binding fails and the contents stay.
  fs::create_directories(dir / "folder.sock" / "inside");
  EXPECT_FALSE(sockets::bind_private(dir / "folder.sock"));
  EXPECT_TRUE(fs::exists(dir / "folder.sock" / "inside"));
}

// More silent connections than the cap, then a caller with a request: the
// silent ones are closed to make room, and the caller is answered.
TEST(Sockets, SilentConnectionsMakeRoomForAFreshCaller) {
  panex_test::TempHome home;
  const std::string path = home.dir() / "s.sock";
  auto listener = sockets::bind_private(path);
  ASSERT_TRUE(listener) << listener.error();
  // The accepting thread runs on after the test returns, so it shares ownership of the listener
  // through its captured copy.
  auto fd = std::make_shared<process::Fd>(std::move(*listener));
  const sockets::Limits limits{.most = 256, .idle = std::chrono::milliseconds(1), .admit = std::chrono::minutes(5)};
  threads::spawn([fd, limits] {
    sockets::accept_forever(
        fd->get(), limits,
        [](process::Fd c) {
          sockets::serve_lines(
              c.get(), [](std::string_view line) { return "got " + std::string(line.substr(0, 2)); }, "too long");
        },
        [](int c, sockets::Busy) { sockets::write_all(c, "busy\n"); });
  });

  // Holding these keeps the callers' ends open. Were they dropped, places would come free by
  // themselves and the test would prove nothing. With the fresh caller there are 301 connections
  // for 256 places, so at least 45 must be closed.
  std::vector<process::Fd> silent;
  for (int i = 0; i < 300; ++i) {
    auto c = sockets::connect_to(path);
    ASSERT_TRUE(c) << i;
    silent.push_back(std::move(*c));
  }
  auto fresh = sockets::connect_to(path);
  ASSERT_TRUE(fresh);
  // A caller turned away would read "busy" instead.
  EXPECT_EQ(reply_to(fresh->get(), "hi"), "got hi");
}

// The places kept for vouched callers: with every other place held by
// silent callers, one that doesn't vouch is answered once and closed; one
// that vouches stays and is answered again.
TEST(Sockets, KeptPlacesStayForVouchedCallers) {
  panex_test::TempHome home;
  const std::string path = home.dir() / "s.sock";
  auto listener = sockets::bind_private(path);
  ASSERT_TRUE(listener) << listener.error();
  auto fd = std::make_shared<process::Fd>(std::move(*listener));
  // Four places less two in reserve leaves two for anyone. Five idle minutes mean that no silent
  // caller is closed for idling while the test runs.
  const sockets::Limits limits{
      .most = 4, .reserve = 2, .idle = std::chrono::minutes(5), .admit = std::chrono::milliseconds(0)};
  threads::spawn([fd, limits] {
    sockets::accept_forever(
        fd->get(), limits,
        [](process::Fd c) {
          sockets::serve_lines(
              c.get(),
              [](std::string_view line) {
                // vouch() takes no connection: it applies to the one whose line is being handled,
                // so it has to be called from inside this handler.
                if (line.starts_with("app")) sockets::vouch();
                return "got " + std::string(line.substr(0, 2));
              },
              "too long");
        },
        [](int c, sockets::Busy) { sockets::write_all(c, "busy\n"); });
  });

  // These two take both open places and hold them until the test ends.
  std::vector<process::Fd> agents;
  for (int i = 0; i < 2; ++i) {
    auto c = sockets::connect_to(path);
    ASSERT_TRUE(c) << i;
    EXPECT_EQ(reply_to(c->get(), "agent"), "got ag");
    agents.push_back(std::move(*c));
  }
  auto trial = sockets::connect_to(path);
  ASSERT_TRUE(trial);
  EXPECT_EQ(reply_to(trial->get(), "agent"), "got ag");
  char c = 0;
  // A result of 0 is an orderly close by the other side; an error would be -1.
  EXPECT_EQ(recv(trial->get(), &c, 1, 0), 0);  // closed after its one reply

  auto app = sockets::connect_to(path);
  ASSERT_TRUE(app);
  EXPECT_EQ(reply_to(app->get(), "app"), "got ap");
  // "again" doesn't start with "app", so it is the earlier vouching that keeps this connection
  // open.
  EXPECT_EQ(reply_to(app->get(), "again"), "got ag");
}

}  // namespace
