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
  const std::string head = "{\"id\":" + json::wire(id) + ",\"result\":";
  // The poll's whole view is tens of kilobytes: copied once, not grown
  // into, with room for the closing brace and the line's feed.
  std::string reply;
  reply.reserve(head.size() + result.size() + 2);
  reply += head;
  reply += result;
  reply += '}';
  return reply;
}

}  // namespace service
