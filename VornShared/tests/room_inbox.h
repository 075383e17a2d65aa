// What a joined scripted phone was sent, read by kind: the relay may make
// the room catch the phone up at any time (each time the phone shows up or
// pings), so tests look for the message they expect and keep the others
// for later looks instead of counting on an order.
#pragma once

#include "support/scripted_phone.h"

#include <deque>
#include <functional>
#include <optional>

namespace VornSharedTest {

class PhoneInbox {
 public:
  explicit PhoneInbox(ScriptedPhone& phone) : phone_(phone) {}

  // The first message of that kind that fits, kept ones first; none within the phone's wait.
  template <class Body>
  std::optional<Body> take(const std::function<bool(const Body&)>& fits = {}) {
    auto matches = [&](const VornShared::RelayMessage& message) {
      const auto* body = std::get_if<Body>(&message.body);
      return body && (!fits || fits(*body));
    };
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (matches(*it)) {
        auto body = std::get<Body>(it->body);
        kept_.erase(it);
        return body;
      }
    while (auto message = phone_.next()) {
      if (matches(*message)) return std::get<Body>(message->body);
      kept_.push_back(std::move(*message));
    }
    return std::nullopt;
  }

  // The next outcome the room reported to this phone.
  std::optional<VornShared::RelayStatus::Outcome> outcome() {
    auto status = take<VornShared::RelayStatus>([](const auto& s) { return !s.outcomes.empty(); });
    if (!status) return std::nullopt;
    EXPECT_EQ(status->outcomes.size(), 1u);
    return status->outcomes[0];
  }

 private:
  ScriptedPhone& phone_;
  std::deque<VornShared::RelayMessage> kept_;
};

}  // namespace VornSharedTest
