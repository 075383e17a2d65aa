// Codex's rollout file: token events carry the session's running totals,
// so a call is the growth since the event before.
#include "spend/days.h"
#include "spend/logs/fields.h"
#include "spend/logs/logs.h"

namespace spend::logs {

Raw Raw::of(const nlohmann::json& usage) {
  return {count_of(usage, "input_tokens"), count_of(usage, "cached_input_tokens"),
          count_of(usage, "cache_write_input_tokens"), count_of(usage, "output_tokens")};
}

// The text test only rules lines out. A line that passes may merely mention one of the words, so
// the types are checked again after parsing.
Outcome Codex::line(std::string_view text) {
  if (text.find("token_count") == std::string_view::npos && text.find("turn_context") == std::string_view::npos &&
      text.find("\"assistant\"") == std::string_view::npos)
    return {};
  auto line = parse(text);
  if (!line) return {};
  auto type = text_of(*line, "type");
  const nlohmann::json* payload = member(*line, "payload");
  if (!type || payload == nullptr) return {};
  if (*type == "turn_context") {
    // Kept for the token events that follow. A context that names no model leaves the earlier one
    // in place.
    if (auto named = text_of(*payload, "model")) model = std::move(named);
    return {};
  }
  auto kind = text_of(*payload, "type");
  if (*type == "response_item" && kind == "message")
    return text_of(*payload, "role") == "assistant" ? Outcome{Reply{}} : Outcome{};
  // The string from value_or lives until count returns, so the view of it stays valid for the
  // call.
  if (*type == "event_msg" && kind == "token_count") return count(*payload, text_of(*line, "timestamp").value_or(""));
  return {};
}

// Totals of 100 input, 40 cached and 10 output followed by 150, 60 and 25 grow by 50, 20 and 15,
// giving a call of 30 input, 20 cache read and 15 output. The first event has nothing before it
// and counts whole.
Outcome Codex::count(const nlohmann::json& payload, std::string_view timestamp) {
  const nlohmann::json* info = object_at(payload, "info");
  if (info == nullptr) return {};
  // A null value, from which count_of reads 0 for each count when a usage object is absent.
  const nlohmann::json none;
  const nlohmann::json* total_usage = member(*info, "total_token_usage");
  const nlohmann::json* last_usage = member(*info, "last_token_usage");
  const Raw now = Raw::of(total_usage != nullptr ? *total_usage : none);
  const Raw last = Raw::of(last_usage != nullptr ? *last_usage : none);

  Raw used = now;
  if (total) {
    const bool grew =
        now.input_tokens >= total->input_tokens && now.cached_input_tokens >= total->cached_input_tokens &&
        now.cache_write_input_tokens >= total->cache_write_input_tokens && now.output_tokens >= total->output_tokens;
    // Totals that went down belong to a new or compacted session.
    used = grew ? Raw{now.input_tokens - total->input_tokens, now.cached_input_tokens - total->cached_input_tokens,
                      now.cache_write_input_tokens - total->cache_write_input_tokens,
                      now.output_tokens - total->output_tokens}
                : last;
  }
  // Stored before the returns below, so growth in an event that is dropped isn't added to the next
  // call.
  total = now;

  Line out;
  Call& call = out.call;
  call.input = minus(minus(used.input_tokens, used.cached_input_tokens), used.cache_write_input_tokens);
  call.output = used.output_tokens;
  call.cache_read = used.cached_input_tokens;
  call.cache_write = used.cache_write_input_tokens;
  // The size of the last request alone, cached tokens included, and not the growth.
  call.prompt = last.input_tokens;
  call.model = model;
  // An event that repeats the same totals has no growth and makes no call.
  if (plus(plus(call.input, call.output), plus(call.cache_read, call.cache_write)) == 0) return {};
  auto at = iso_secs(timestamp);
  if (!at) return {};
  call.at = *at;
  return out;
}

}  // namespace spend::logs
