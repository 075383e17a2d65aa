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

std::string wire_envelope(std::string_view id, std::string_view result) {
  std::string reply = "{\"id\":" + json::wire(id) + ",\"result\":";
  reply += result;
  reply += '}';
  return reply;
}

}  // namespace service
