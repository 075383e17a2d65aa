// The service's hands for the cloud marks keeper: its reads of the inbox
// and typing go through the dispatcher like the app's requests, with the
// same locks (and without the cloud merge); a stop presses the agent kind's
// own stop keys, as the phone's stop does.
//
//   cloud::marks::start(std::make_shared<service::MarkHands>(service), cloud);
//
// Thread rule: any thread; each call works on its own copy of the service.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "cloud/marks/marks.h"
#include "service/service.h"

namespace service {

class MarkHands final : public cloud::marks::Hands {
 public:
  explicit MarkHands(Service service) : service_(std::move(service)) {}
  // `inbox.list` with no params; none when it failed.
  std::optional<nlohmann::json> inbox() override;
  // Stops what the agent does with its kind's stop keys (the phone's stop).
  cloud::marks::Done interrupt(const std::string& target) override;
  // `agent.type` {target, text}.
  cloud::marks::Done type_words(const std::string& target, const std::string& text) override;

 private:
  Service service_;
};

}  // namespace service
