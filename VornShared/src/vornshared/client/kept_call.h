// A call the app makes over and over, such as its poll of the inbox: the
// last reply read whole and its decoding are kept, and a reply that says
// what it said but for the clock's numbers is the kept decoding with the
// new numbers put in, without reading the reply whole
// (client/timed_reply.h).
#pragma once

#include "vornshared/client/core_client.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace VornShared {

template <class T>
class KeptCall {
 public:
  // Puts a new number into a decoding, as decoding the reply would have.
  using PutIn = void (*)(T&, const TimedNumber&);

  KeptCall(std::string method, TimedPlaces places, PutIn putIn)
      : method_(std::move(method)), places_(places), putIn_(putIn) {}

  // The kept reply is read under the lock, never held across the call.
  std::expected<T, CoreError> call(CoreClient& client, const CoreClient::Params& params = {}) {
    const std::shared_ptr<const Kept> before = kept();
    auto reply = client.callRecalling(method_, params, before ? &before->reply : nullptr);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (reply->timed) {
      T value = before->value;
      for (const auto& number : *reply->timed) putIn_(value, number);
      return value;
    }
    auto decoded = CoreClient::decodeResult<T>(method_, reply->result);
    keep(decoded ? std::make_shared<const Kept>(TimedReply(std::move(reply->line), places_), *decoded) : nullptr);
    return decoded;
  }

 private:
  // The last reply read whole, which later ones are read against.
  struct Kept {
    TimedReply reply;
    T value;
  };

  std::shared_ptr<const Kept> kept() {
    std::lock_guard hold(lock_);
    return kept_;
  }
  void keep(std::shared_ptr<const Kept> kept) {
    std::lock_guard hold(lock_);
    kept_ = std::move(kept);
  }

  const std::string method_;
  const TimedPlaces places_;
  const PutIn putIn_;
  std::mutex lock_;
  std::shared_ptr<const Kept> kept_;
};

}  // namespace VornShared
