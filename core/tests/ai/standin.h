// Test support: runs the AI stand-in program on 127.0.0.1 in a temporary
// folder, trusts its fresh certificate explicitly, and scripts it through
// its control paths.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ai/ai.h"
#include "base/http/http.h"
#include "process/process.h"
#include "common/secret_store.h"
#include "test_paths.h"

namespace ai_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const std::string kToken = "standin-bearer-0123456789";

// A credential source that counts how often it was asked.
class Counted final : public ai::Credentials {
 public:
  explicit Counted(std::string bearer) : bearer_(std::move(bearer)) {}
  std::expected<ai::Credential, ai::Unanswered> obtain(clocks::Steady now) override {
    ++obtained;
    if (bearer_.empty()) return std::unexpected(ai::Unanswered::Refused);
    return ai::Credential{bearer_, now + std::chrono::minutes(10)};
  }
  int obtained = 0;

 private:
  std::string bearer_;
};

class Standin {
 public:
  explicit Standin(bool tls = true) {
    char tmpl[] = "/tmp/ai-standin-XXXXXX";
    dir_ = mkdtemp(tmpl);
    process::Command c{.program = test_paths::build_dir() + "/platform/services/ai-standin",
                       .args = {"--token", kToken, "--cert-out", cert().string()}};
    if (!tls) c.args.push_back("--plain");
    auto child = process::spawn(c, {.out = process::Stream::pipe, .err = process::Stream::inherit});
    EXPECT_TRUE(child) << child.error();
    if (!child) return;
    child_ = std::move(*child);
    std::string out;
    while (out.find('\n') == std::string::npos) {
      pollfd p{child_.out.get(), POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      char chunk[256];
      auto n = read(child_.out.get(), chunk, sizeof chunk);
      if (n <= 0) break;
      out.append(chunk, static_cast<size_t>(n));
    }
    constexpr std::string_view kSaid = "Listening on ";
    EXPECT_TRUE(out.starts_with(kSaid)) << out;
    if (out.starts_with(kSaid)) url_ = out.substr(kSaid.size(), out.find('\n') - kSaid.size());
  }
  ~Standin() {
    if (child_.pid > 0) {
      kill(child_.pid, SIGKILL);
      waitpid(child_.pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  const std::string& url() const { return url_; }
  fs::path cert() const { return dir_ / "cert.pem"; }

  // A client of the stand-in that trusts its certificate.
  std::shared_ptr<ai::Service> client(std::shared_ptr<ai::Credentials> credentials = nullptr,
                                      clocks::Clock& clock = clocks::real()) {
    if (!credentials) credentials = std::make_shared<Counted>(kToken);
    return std::make_shared<ai::Service>(url_, credentials, cert(), clock);
  }

  // The next `times` requests to `path` wait `delay` and then answer
  // `status` with `body` (status 0: the rules' answer).
  void script(const std::string& path, unsigned status, const std::string& body = "{}",
              std::chrono::milliseconds delay = 0ms, int times = 1) {
    control("POST", "/control/script",
            nlohmann::json{
                {"path", path}, {"status", status}, {"body", body}, {"delay_ms", delay.count()}, {"times", times}}
                .dump());
  }
  void release() { control("POST", "/control/release", ""); }
  // Every request the service paths received: {"path", "authorization", "body"}.
  nlohmann::json requests() { return nlohmann::json::parse(control("GET", "/control/requests", "")).at("requests"); }

 private:
  std::string control(const std::string& method, const std::string& path, const std::string& body) {
    auto got = http::send({.method = method, .url = url_ + path, .body = body}, {.limit = 5s, .trust = cert()});
    EXPECT_TRUE(got && got->status == 200) << (got ? got->body : got.error().detail);
    return got ? got->body : "{}";
  }

  fs::path dir_;
  process::Child child_;
  std::string url_;
};

// VORN_AI_URL set to `url` in an environment of its own, read by the
// service's address while this lives; the process's own afterwards.
class UsingUrl {
 public:
  explicit UsingUrl(const std::string& url) : env_{{"VORN_AI_URL", url}} { ai::use_env_url(env_); }
  ~UsingUrl() { ai::use_env_url(); }
  UsingUrl(const UsingUrl&) = delete;

 private:
  env::Fixed env_;
};

}  // namespace ai_test
