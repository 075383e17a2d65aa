// The services stand-in program: the AI, control and transfer stand-ins
// behind its one port and certificate, each request reaching the one its
// path names.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/http/http.h"
#include "cloud/control/control.h"
#include "process/process.h"
#include "support/temp_tree.h"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class ServicesStandin : public ::testing::Test {
 protected:
  void SetUp() override {
    process::Command c{.program = VORN_BUILD_DIR "/platform/services/services-standin",
                       .args = {"--token", "tok", "--cert-out", cert().string()}};
    auto child = process::spawn(c, {.out = process::Stream::pipe, .err = process::Stream::inherit});
    ASSERT_TRUE(child) << child.error();
    child_ = std::move(*child);
    std::string out;
    while (out.find('\n') == std::string::npos) {
      pollfd p{child_.out.get(), POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) break;
      char chunk[256];
      auto n = read(child_.out.get(), chunk, sizeof chunk);
      if (n <= 0) break;
      out.append(chunk, static_cast<size_t>(n));
    }
    constexpr std::string_view kSaid = "Listening on ";
    ASSERT_TRUE(out.starts_with(kSaid)) << out;
    url_ = out.substr(kSaid.size(), out.find('\n') - kSaid.size());
  }
  void TearDown() override {
    if (child_.pid > 0) {
      kill(child_.pid, SIGKILL);
      waitpid(child_.pid, nullptr, 0);
    }
  }

  std::filesystem::path cert() const { return tree_.path() / "cert.pem"; }

  std::expected<http::Response, http::Error> send(const std::string& method, const std::string& path,
                                                  const Json& body) {
    return http::send({.method = method,
                       .url = url_ + path,
                       .headers = {{"Authorization", "Bearer tok"}},
                       .body = body.is_null() ? "" : body.dump()},
                      {.limit = 30s, .trust = cert()});
  }

  snapshot_test::TempDir tree_;
  process::Child child_;
  std::string url_;
};

TEST_F(ServicesStandin, EachPathReachesItsStandin) {
  auto control = cloud::control::Control::for_mac(url_, "tok", cert());
  EXPECT_EQ(control.request("GET", "/v1/cloud/machine").error().text(), "no_machine (404)");
  ASSERT_EQ(send("POST", "/control/machine", {{"state", "running"}})->status, 200u);
  EXPECT_EQ(control.request("GET", "/v1/cloud/machine").value(), (Json{{"state", "running"}}));

  auto slots = send("POST", "/v1/cloud/transfers", {{"size", 10}});
  ASSERT_TRUE(slots);
  EXPECT_EQ(slots->status, 200u) << slots->body;
  EXPECT_TRUE(Json::parse(slots->body).contains("transfer_id")) << slots->body;

  auto label = send("POST", "/v1/label", {{"text", "rm -rf build"}});
  ASSERT_TRUE(label);
  EXPECT_NE(label->status, 404u) << label->body;
  EXPECT_NE(label->status, 502u) << label->body;
  auto refused = http::send({.method = "POST", .url = url_ + "/v1/label", .body = "{}"}, {.limit = 30s, .trust = cert()});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401u);
}

}  // namespace
