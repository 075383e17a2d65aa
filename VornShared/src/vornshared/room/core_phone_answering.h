// The phone's answers, ticks, stops, retries, undos, diffs and talk
// decisions carried into the service: each operation is one or two
// requests on the app socket. Every request that changes something says
// "source": "phone", so the service applies its rules for the phone; the
// reading requests say nothing. Nothing is kept between calls, and a
// failure to reach or understand the service is the refusal "unreachable".
#pragma once

#include "vornshared/client/core_client.h"
#include "vornshared/room/phone_answering.h"

#include <memory>

namespace VornShared {

class CorePhoneAnswering final : public PhoneAnswering {
 public:
  // `client` needs its secret set; copies of the bridge share it.
  explicit CorePhoneAnswering(std::shared_ptr<CoreClient> client) : client(std::move(client)) {}

  Result<void> answerFromPhone(std::string_view target, std::string_view question, std::int64_t key) override;
  Result<void> decideFromPhone(std::uint64_t message, bool send, std::string_view device) override;
  Result<TaskFacts> taskFacts(std::string_view task) override;
  Result<TaskOffer::Undone> undoFromPhone(std::string_view task) override;
  Result<void> typeFromPhone(std::string_view target, std::string_view question, std::int64_t key,
                             std::string_view text) override;
  Result<std::map<std::int64_t, bool>> ticksFromPhone(std::string_view target, std::string_view question) override;
  Result<bool> toggleFromPhone(std::string_view target, std::string_view question, std::int64_t key) override;
  Result<void> submitFromPhone(std::string_view target, std::string_view question) override;
  Result<void> stopFromPhone(std::string_view target) override;
  Result<void> retryFromPhone(std::string_view task) override;
  Result<TaskDiff> diffFromPhone(std::string_view task, std::string_view path) override;

  std::shared_ptr<CoreClient> client;
};

}  // namespace VornShared
