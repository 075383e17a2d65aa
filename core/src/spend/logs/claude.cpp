// Claude Code's transcript: one assistant line per reply, which the
// program may write again as the reply streams in (same message id and
// request id, growing counts).
#include "spend/days.h"
#include "spend/logs/fields.h"
#include "spend/logs/logs.h"

namespace spend::logs {

// A reply without usage is reported as Reply, so the caller can tell a log that records no counts
// from one without replies. A line without a model or a readable time is skipped, as the call
// couldn't be given to a day.
Outcome claude(std::string_view text) {
  if (text.find("\"assistant\"") == std::string_view::npos) return {};
  auto line = parse(text);
  if (!line || text_of(*line, "type") != "assistant") return {};
  const nlohmann::json* message = object_at(*line, "message");
  const nlohmann::json* usage = message != nullptr ? object_at(*message, "usage") : nullptr;
  if (usage == nullptr) return Reply{};
  auto model = text_of(*message, "model");
  if (!model || *model == "<synthetic>") return {};
  auto timestamp = text_of(*line, "timestamp");
  auto at = timestamp ? iso_secs(*timestamp) : std::nullopt;
  if (!at) return {};

  Line out;
  Call& call = out.call;
  call.model = std::move(model);
  call.at = *at;
  call.input = count_of(*usage, "input_tokens");
  call.output = count_of(*usage, "output_tokens");
  call.cache_read = count_of(*usage, "cache_read_input_tokens");
  call.cache_write = count_of(*usage, "cache_creation_input_tokens");
  if (const nlohmann::json* creation = object_at(*usage, "cache_creation"))
    call.cache_write_1h = count_of(*creation, "ephemeral_1h_input_tokens");
  call.fast = text_of(*usage, "speed") == "fast";
  // The prompt is all that was sent, cached or not: 10 input, 900 read and 90 written make 1000.
  // The one-hour count is not added.
  call.prompt = plus(plus(call.input, call.cache_read), call.cache_write);
  // The key looks like "msg_1:req_2". Without a message id there is no key, even when the line has
  // a request id.
  if (auto id = text_of(*message, "id")) {
    out.key = std::move(*id);
    if (auto request = text_of(*line, "requestId")) *out.key += ":" + *request;
  }
  return out;
}

}  // namespace spend::logs
