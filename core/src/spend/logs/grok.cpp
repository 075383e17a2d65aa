// Grok's update stream: one "turn_completed" update per turn, with the
// turn's usage, split by model when it used several.
#include <algorithm>

#include "spend/logs/fields.h"
#include "spend/logs/logs.h"

namespace spend::logs {
namespace {

// inputTokens includes the cached ones, so they are taken out: 1000 with 700 read and 100 written
// leaves 200. The prompt stays the full 1000.
Line counted(const nlohmann::json& counts, std::optional<std::string> model, std::int64_t at) {
  Line out;
  Call& call = out.call;
  const std::uint64_t input = count_of(counts, "inputTokens");
  call.model = std::move(model);
  call.at = at;
  call.cache_read = count_of(counts, "cachedReadTokens");
  call.cache_write = count_of(counts, "cacheCreationTokens");
  call.input = minus(minus(input, call.cache_read), call.cache_write);
  call.output = count_of(counts, "outputTokens");
  // The total can show more output than outputTokens does. With 1000 input, 50 output and a total
  // of 1200, the output becomes 200.
  if (const nlohmann::json* total = member(counts, "totalTokens"); total != nullptr && total->is_number_integer())
    call.output = std::max(call.output, minus(count_of(counts, "totalTokens"), input));
  call.prompt = input;
  return out;
}

}  // namespace

std::vector<Outcome> grok(std::string_view text) {
  if (text.find("turn_completed") == std::string_view::npos) return {};
  auto line = parse(text);
  if (!line) return {};
  const nlohmann::json* params = object_at(*line, "params");
  const nlohmann::json* update = params != nullptr ? object_at(*params, "update") : nullptr;
  if (update == nullptr || text_of(*update, "sessionUpdate") != "turn_completed") return {};
  const nlohmann::json* usage = object_at(*update, "usage");
  if (usage == nullptr) return {Reply{}};
  auto at = whole_of(*line, "timestamp");
  // Used as seconds just as it stands; a turn without a whole-number time can't be placed on a day
  // and is skipped.
  if (!at) return {};

  std::vector<Outcome> out;
  const nlohmann::json* models = object_at(*usage, "modelUsage");
  if (models == nullptr || models->empty()) return {counted(*usage, std::nullopt, *at)};
  // The split replaces the turn's own counts, since adding both would count the turn twice. All
  // its calls share one time.
  for (const auto& [name, counts] : models->items()) out.emplace_back(counted(counts, name, *at));
  return out;
}

}  // namespace spend::logs
