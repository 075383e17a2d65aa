// A stand-in for the host's local service that answers by method: each
// connection's one request line goes to the test's answer function, and
// every request is kept for the test to read.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json/read.h"
#include "process/process.h"
#include "sockets/sockets.h"

namespace host_test {

// A result, or a refusal {code, message}.
using Answer = std::expected<nlohmann::json, std::pair<std::string, std::string>>;
using Answers = std::function<Answer(const std::string& method, const nlohmann::json& params)>;

// One thread serves the connections one after another, so a slow answer holds up the next client.
// The test's own thread may read the requests or change the answers meanwhile.
class LocalFake {
 public:
  // A failed bind is recorded as a test failure, yet the thread still starts, so the destructor
  // can join it in either case.
  LocalFake(const std::filesystem::path& path, Answers answers) : answers_(std::move(answers)) {
    auto bound = sockets::bind_private(path.string());
    EXPECT_TRUE(bound) << (bound ? "" : bound.error());
    if (bound) listener_ = std::move(*bound);
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown makes the waiting accept fail, which ends the loop in serve. Without it the join
  // would wait forever. A connection being answered is finished first.
  ~LocalFake() {
    shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }
  LocalFake(const LocalFake&) = delete;

  // (method, params) of every request so far.
  std::vector<std::pair<std::string, nlohmann::json>> requests() {
    std::lock_guard hold(mutex_);
    return requests_;
  }
  std::vector<nlohmann::json> params_of(const std::string& method) {
    std::vector<nlohmann::json> out;
    for (auto& [m, p] : requests())
      if (m == method) out.push_back(p);
    return out;
  }
  // A request whose answer is already being made keeps the old function; the new one holds from
  // the next request on.
  void answer_with(Answers answers) {
    std::lock_guard hold(mutex_);
    answers_ = std::move(answers);
  }

 private:
  void serve() {
    while (true) {
      int fd = accept(listener_.get(), nullptr, nullptr);
      if (fd < 0) return;
      std::string line;
      // Read byte by byte up to the newline, or to the end if the client closes early.
      char c;
      while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
      auto request = json::parse(line);
      // The id is fixed and not taken from the request. A line that isn't a JSON object gets this
      // reply with neither result nor error.
      nlohmann::json reply{{"id", "h"}};
      if (request && request->is_object()) {
        const std::string method = request->value("method", "");
        const nlohmann::json params = request->value("params", nlohmann::json());
        Answers answers;
        {
          // The request is recorded before it is answered, and the function is copied so that it
          // runs without the lock. It may thus call requests or answer_with itself without a
          // deadlock.
          std::lock_guard hold(mutex_);
          requests_.emplace_back(method, params);
          answers = answers_;
        }
        auto answer = answers(method, params);
        if (answer) {
          reply["result"] = *answer;
        } else {
          reply["error"] = {{"code", answer.error().first}, {"message", answer.error().second}};
        }
      }
      std::string out = reply.dump() + "\n";
      (void)!::write(fd, out.data(), out.size());
      close(fd);
    }
  }

  Answers answers_;
  process::Fd listener_;
  std::thread thread_;
  // Guards answers_ and requests_.
  std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> requests_;
};

// Answers every method with an empty object; "inbox.list" with `inbox`.
inline Answers plain_answers(nlohmann::json inbox = nlohmann::json{{"entries", nlohmann::json::array()}}) {
  return [inbox](const std::string& method, const nlohmann::json&) -> Answer {
    if (method == "inbox.list") return inbox;
    if (method == "task.list") return nlohmann::json::array();
    if (method == "setup.status") return nlohmann::json{{"state", "ready"}};
    return nlohmann::json::object();
  };
}

}  // namespace host_test
