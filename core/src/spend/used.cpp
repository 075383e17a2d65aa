/*
 * Sums model calls into token counts, tokens by model and a price. `Used::add` takes in one call
 * and `Used::merge` joins two sums, both adding to what is already there. A call without a price
 * still counts in `tokens` and `models`.
 */
#include "spend/used.h"

#include "prices/prices.h"
#include "spend/logs/fields.h"

namespace spend {

using logs::plus;

std::uint64_t Tokens::total() const { return plus(plus(input, output), plus(cache_read, cache_write)); }

void Tokens::add(const Tokens& other) {
  input = plus(input, other.input);
  output = plus(output, other.output);
  cache_read = plus(cache_read, other.cache_read);
  cache_write = plus(cache_write, other.cache_write);
}

void Used::add(const Call& call) {
  const Tokens counts{call.input, call.output, call.cache_read, call.cache_write};
  const std::uint64_t n = counts.total();
  // Leaves before `models` is touched, so a call without tokens doesn't list its model.
  if (n == 0) return;
  tokens.add(counts);
  const std::string name = call.model.value_or("unknown");
  models[name] = plus(models[name], n);
  std::optional<std::string_view> model;
  if (call.model) model = *call.model;
  auto usd_of_call = prices::cost(model, call.fast, call.prompt, call.input, call.output, call.cache_read,
                                  call.cache_write, call.cache_write_1h);
  if (usd_of_call) {
    usd += *usd_of_call;
  } else {
    // An unpriced call with 100 input and 20 output tokens adds 120 here and nothing to `usd`.
    unpriced = plus(unpriced, n);
    unpriced_models.insert(name);
  }
}

void Used::merge(const Used& other) {
  tokens.add(other.tokens);
  usd += other.usd;
  unpriced = plus(unpriced, other.unpriced);
  for (const auto& [name, n] : other.models) models[name] = plus(models[name], n);
  unpriced_models.insert(other.unpriced_models.begin(), other.unpriced_models.end());
}

}  // namespace spend
