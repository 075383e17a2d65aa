// Replies and events of a pane server, decoded into their records.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/read.h"
#include "panex/events.h"
#include "panex/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each decoder below gets this raw text rather than a shared parsed value, so a reply that one
  // refuses still reaches the next.
  std::string_view reply(reinterpret_cast<const char*>(data), size);
  (void)panex::decode_reply<panex::AgentList>(reply);
  (void)panex::decode_reply<panex::PaneList>(reply);
  (void)panex::decode_reply<panex::LayoutResult>(reply);
  (void)panex::decode_reply<panex::ProcessInfoResult>(reply);
  (void)panex::decode_reply<panex::ReadResult>(reply);
  // Read in two steps: the envelope first, then its data as a record of its own, which is tried
  // only when the envelope reads.
  if (auto event = json::read<panex::socket::EventEnvelope>(reply))
    (void)json::decode<panex::socket::StatusChange>(event->data);
  return 0;
}
