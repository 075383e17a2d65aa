// Today's token spend: read at most every 30 seconds while polling, the
// daily limit set from the offered values, and the warning near and over it.
#include "vornkit/surroundings/surroundings.h"

#include "vornshared/codable/enum_words.h"

namespace VornKit {

using VornShared::Json;
using VornShared::SpendToday;

namespace {

// Stores the reply and warns; a failure changes nothing and says nothing.
std::function<void(Surroundings::Outcome<SpendToday>)> keep(std::weak_ptr<AttentionModel> weak,
                                                            Surroundings::Done done) {
  return [weak, done = std::move(done)](Surroundings::Outcome<SpendToday> got) {
    if (auto model = weak.lock(); model && got) {
      model->spend.set(*got);
      model->warnSpend(*got);
    }
    if (done) done();
  };
}

}  // namespace

void AttentionModel::readSpend(Done done) {
  request<SpendToday>("spend.today", Params{}, keep(weak_from_this(), std::move(done)));
}

void AttentionModel::setSpendLimit(std::optional<std::uint64_t> tokens, Done done) {
  request<SpendToday>("spend.limit", {{"tokens", tokens ? Json(*tokens) : Json(nullptr)}},
                      keep(weak_from_this(), std::move(done)));
}

std::optional<VornShared::SpendRow> AttentionModel::spendFor(const VornShared::Entry& entry) const {
  if (!spend.get()) return std::nullopt;
  return spend.get()->row(entry.target);
}

void AttentionModel::warnSpend(const SpendToday& today) {
  auto watch = spendWatch.get();
  auto level = watch.newly(today);
  if (!level || !today.limit) return;
  auto words = VornShared::SpendWords::warning(*today.limit, today.total.tokens.total);
  if (!words) return;
  // Told before the notification, so one held back by quiet hours doesn't come later that day.
  watch.told(*level, today.day);
  spendWatch.set(watch);
  auto sink = notifier.get().lock();
  if (sink && !quietHours().isQuiet(surroundings().clock()->wall(), surroundings().calendar()))
    sink->tell(words->first, words->second, "spend-" + today.day + "-" + std::string(VornShared::rawValue(*level)),
               std::nullopt);
  surroundings().announce.get()(words->first);
}

void AttentionModel::watchSpend(Instant now, Done done) {
  auto watch = spendWatch.get();
  bool due = watch.due(now);
  spendWatch.set(std::move(watch));
  if (due) return readSpend(std::move(done));
  if (done) done();
}

}  // namespace VornKit
