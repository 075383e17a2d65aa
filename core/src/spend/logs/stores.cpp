// Mistral Vibe's session states and OpenCode's export: whole records read
// again on each change, so their calls are rebuilt whole.
#include "spend/logs/fields.h"
#include "spend/logs/logs.h"

namespace spend::logs {

// Each state's call is its growth over the state before. Input 100 to 160, cached 40 to 70 and
// output 10 to 25 give a prompt of 60, made of 30 cache read and 30 input, and 15 output. The
// order of the states therefore matters.
Calls vibe(const std::vector<nlohmann::json>& states, const std::optional<std::string>& model) {
  struct Counters {
    std::uint64_t input = 0, cached = 0, output = 0;
  };
  Calls out;
  std::optional<Counters> before;
  for (const nlohmann::json& state : states) {
    const nlohmann::json* session = object_at(state, "session");
    const nlohmann::json* usage = session != nullptr ? object_at(*session, "tokenUsage") : nullptr;
    if (usage == nullptr) continue;
    // One state with usage is enough, even if it leads to no call.
    out.counted = true;
    const Counters now{count_of(*usage, "inputTokens"), count_of(*usage, "cachedInputTokens"),
                       count_of(*usage, "outputTokens")};
    // Counters that went down started again: they count whole.
    Counters base;
    if (before && now.input >= before->input && now.cached >= before->cached && now.output >= before->output)
      base = *before;
    // Moved on before the checks below, so the growth of a state without a time is left out and
    // doesn't fall to the next one.
    before = now;
    auto updated = whole_of(*session, "updatedAt");
    if (!updated) continue;
    Call call;
    call.cache_read = minus(now.cached, base.cached);
    call.prompt = minus(now.input, base.input);
    call.input = minus(call.prompt, call.cache_read);
    call.output = minus(now.output, base.output);
    if (plus(plus(call.input, call.output), call.cache_read) == 0) continue;
    call.model = model;
    // The stamp is in milliseconds, while Call::at is in seconds.
    call.at = *updated / 1000;
    out.calls.push_back(std::move(call));
  }
  return out;
}

Calls opencode(const nlohmann::json& exported) {
  Calls out;
  const nlohmann::json* messages = member(exported, "messages");
  // Without a message list no reply lacks its counts, so the session counts as recorded, with no
  // calls.
  if (messages == nullptr || !messages->is_array()) return {{}, true};
  bool uncounted = false;
  for (const nlohmann::json& message : *messages) {
    const nlohmann::json* boxed = object_at(message, "info");
    // The fields are either under "info" or on the message itself.
    const nlohmann::json& info = boxed != nullptr ? *boxed : message;
    if (text_of(info, "role") != "assistant" && text_of(info, "type") != "assistant") continue;
    const nlohmann::json* tokens = object_at(info, "tokens");
    if (tokens == nullptr) {
      uncounted = true;
      continue;
    }
    Call call;
    call.model = text_of(info, "modelID");
    if (!call.model)
      if (const nlohmann::json* model = object_at(info, "model")) call.model = text_of(*model, "id");
    call.input = count_of(*tokens, "input");
    // Reasoning is reported apart and added here: 20 output and 30 reasoning make 50.
    call.output = plus(count_of(*tokens, "output"), count_of(*tokens, "reasoning"));
    if (const nlohmann::json* cache = object_at(*tokens, "cache")) {
      call.cache_read = count_of(*cache, "read");
      call.cache_write = count_of(*cache, "write");
    }
    const nlohmann::json* time = object_at(info, "time");
    auto created = time != nullptr ? whole_of(*time, "created") : std::nullopt;
    if (!created) continue;
    call.prompt = plus(plus(call.cache_read, call.input), call.cache_write);
    if (plus(call.prompt, call.output) == 0) continue;
    call.at = *created / 1000;
    out.calls.push_back(std::move(call));
  }
  // Replies without counts matter only when no call was found. One counted call among them gives
  // true, only uncounted replies give false, and no replies at all give true.
  out.counted = !out.calls.empty() || !uncounted;
  return out;
}

}  // namespace spend::logs
