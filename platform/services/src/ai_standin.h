// The AI stand-in's server: HTTPS (or plain HTTP) on 127.0.0.1, one thread
// per connection, answers from `from_rules` unless a test scripted another
// answer for the path. Control paths for tests:
//   POST /control/script  {"path", "status", "body", "delay_ms", "times"}
//        the next `times` requests to `path` ("*": any) wait `delay_ms`,
//        then get `status` and `body` (status 0: the rules' answer)
//   GET  /control/requests  {"requests": [{"path", "authorization", "body"}]}
//   POST /control/release   ends every wait now
// With a token set, requests to /v1/ without "Bearer <token>" get 401.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace services::ai {

struct Options {
  bool tls = true;
  std::uint16_t port = 0;  // 0: any free port
  std::optional<std::string> token;
};

class Standin {
 public:
  static std::expected<std::unique_ptr<Standin>, std::string> start(const Options& options);
  ~Standin();

  std::string url() const;              // https://127.0.0.1:<port> (or http://)
  std::string certificate_pem() const;  // empty for plain HTTP
  // Serves until the process ends.
  void run();

 private:
  struct State;
  explicit Standin(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace services::ai
