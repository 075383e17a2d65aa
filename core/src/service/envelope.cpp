#include "service/envelope.h"

#include "base/json/write.h"

namespace service {

std::string envelope(std::string_view id, Outcome outcome) {
  nlohmann::json reply{{"id", id}};
  if (outcome)
    reply["result"] = std::move(*outcome);
  else
    reply["error"] = outcome.error();
  return json::wire(reply);
}

}  // namespace service
