// The services stand-in program run for a test: started on a free port,
// its certificate trusted explicitly (or plain HTTP), stopped when the
// value goes, and its control stand-in scripted through /control/.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/http/http.h"
#include "process/process.h"
#include "support/temp_tree.h"
#include "test_paths.h"

namespace cloud_test {

// Owns one child process for the length of a test. The constructor spawns it with a pipe on its
// output, waits for the line that names its address and keeps that address in url_. From then on
// send() carries requests to it, and set_machine() and requests() are send() on the /control/
// paths. The certificate path lies in the temporary tree, which is declared ahead of the child so
// that it exists when the command line is built. The destructor kills and reaps the child before
// the tree goes.
class ServicesProgram {
 public:
  // With a machine token, the cloud machine's paths need "Machine <token>".
  explicit ServicesProgram(const std::string& token, bool tls = true, const std::string& machine_token = "")
      : token_(token), tls_(tls) {
    process::Command c{.program = test_paths::build_dir() + "/platform/services/services-standin",
                       .args = {"--token", token, "--cert-out", cert().string()}};
    if (!tls) c.args.push_back("--plain");
    if (!machine_token.empty()) c.args.insert(c.args.end(), {"--machine-token", machine_token});
    auto child = process::spawn(c, {.out = process::Stream::pipe, .err = process::Stream::inherit});
    EXPECT_TRUE(child) << child.error();
    if (!child) return;
    child_ = std::move(*child);
    std::string out;
    // The line may arrive in pieces, so output gathers until a newline shows up. Each wait lasts
    // up to 30 seconds; a timeout, an error or end of file leaves the loop, and the check on the
    // prefix below then reports what was read.
    while (out.find('\n') == std::string::npos) {
      pollfd p{child_.out.get(), POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) break;
      char chunk[256];
      auto n = read(child_.out.get(), chunk, sizeof chunk);
      if (n <= 0) break;
      out.append(chunk, static_cast<size_t>(n));
    }
    constexpr std::string_view kSaid = "Listening on ";
    EXPECT_TRUE(out.starts_with(kSaid)) << out;
    if (out.starts_with(kSaid)) url_ = out.substr(kSaid.size(), out.find('\n') - kSaid.size());
  }
  ~ServicesProgram() {
    if (child_.pid > 0) {
      kill(child_.pid, SIGKILL);
      waitpid(child_.pid, nullptr, 0);
    }
  }
  // Two copies would hold the same pid, and the second destructor would signal a process that is
  // already reaped.
  ServicesProgram(const ServicesProgram&) = delete;

  const std::string& url() const { return url_; }
  std::filesystem::path cert() const { return tree_.path() / "cert.pem"; }

  // A request with the person's bearer credential.
  std::expected<http::Response, http::Error> send(const std::string& method, const std::string& path,
                                                  const nlohmann::json& body = nullptr) const {
    // A null body is sent as no body at all, while an empty object is sent as "{}".
    return http::send({.method = method,
                       .url = url_ + path,
                       .headers = {{"Authorization", "Bearer " + token_}},
                       .body = body.is_null() ? "" : body.dump()},
                      {.limit = std::chrono::seconds(30), .trust = tls_ ? std::optional(cert()) : std::nullopt});
  }

  void set_machine(const nlohmann::json& record) const {
    auto done = send("POST", "/control/machine", record);
    EXPECT_TRUE(done && done->status == 200);
  }
  // The control stand-in's requests: {"method", "path", "authorization", "body"}.
  nlohmann::json requests() const {
    auto got = send("GET", "/control/requests");
    // A failed request reads as an empty list, so a caller that counts requests sees 0 and no
    // exception.
    if (!got || got->status != 200) return nlohmann::json::array();
    return nlohmann::json::parse(got->body).at("requests");
  }

 private:
  std::string token_;
  bool tls_;
  snapshot_test::TempDir tree_;
  process::Child child_;
  std::string url_;
};

}  // namespace cloud_test
