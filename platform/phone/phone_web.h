// The phone on a page: vorn-phone --web PORT serves the paired phone's
// inbox on 127.0.0.1 as one page, each waiting question drawn by the kit's
// card as SVG with its controls clickable. A click or a typed answer is
// posted back and answered through the driver's own `answer` command, so
// it is confirmed, signed and sent as one typed on standard input.
//
// Only GET of the page and POST of an answer are served, one request a
// connection, each connection on its own thread (at most
// `mostConnections` at once; one whose thread can't start is refused
// with 503, as one past the limit is) and read within size, header and time
// bounds, so a silent or slow one holds no other; a Host other
// than this machine's loopback is refused (a rebound name), and a post
// must carry the token of this run, which only the page holds.
//
//   auto web = PhoneWeb::start(driver, 0);   // 0: any free port
//   say("Page: " + (*web)->address());
#pragma once

#include "phone_driver.h"
#include "vornshared/phonekit/question_card.h"

#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace VornPhone {

class PhoneWeb {
 public:
  // Starts a thread running `body`; none when the system refuses one.
  using ThreadStart = std::function<std::optional<std::thread>(std::function<void()> body)>;
  static std::optional<std::thread> newThread(std::function<void()> body);

  static std::expected<std::unique_ptr<PhoneWeb>, std::string> start(PhoneDriver& driver, unsigned port,
                                                                     ThreadStart threadStart = newThread);
  ~PhoneWeb();

  std::string address() const;  // http://127.0.0.1:PORT/

  static constexpr int readMs = 5000;  // the most one request may take to arrive
  static constexpr int sendMs = 5000;  // the most the reply may wait for the reader to take it in
  static constexpr std::size_t mostConnections = 32;

 private:
  PhoneWeb(PhoneDriver& driver, int listener, unsigned port, ThreadStart threadStart);
  void serve();
  void answer(int connection);
  std::string page();
  // The lines that say what a post did.
  std::vector<std::string> post(const std::map<std::string, std::string>& form);
  // What the card of the question keeps between looks (ticks, typed words).
  std::shared_ptr<VornShared::QuestionCardView::State> stateOf(const std::string& question);

  PhoneDriver& driver_;
  int listener_;
  unsigned port_;
  std::string token_;
  ThreadStart threadStart_;
  std::atomic<bool> stopping_{false};
  std::mutex cards_;  // guards `states_`, `said_` and `saidAmong_`
  std::map<std::string, std::shared_ptr<VornShared::QuestionCardView::State>> states_;
  std::vector<std::string> said_;
  // The questions shown when `said_` was said: it leaves once another
  // arrives, so an outcome never stands above a question it isn't about.
  std::vector<std::string> saidAmong_;
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Connection> connections_;  // the serving thread's alone
  std::thread serving_;
};

}  // namespace VornPhone
