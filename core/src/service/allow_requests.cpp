// The pass that the allowance loop runs every 150 ms answers each
// question that a standing allowance covers, through the checked answer
// (a fresh read of the screen before any key), and leaves a question to
// the person once its answer failed or did not take effect.
#include "service/allow_requests.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "service/internal/allowing.h"
#include "service/internal/gates.h"
#include "threads/threads.h"

namespace service {

void answer_allowed(Service& service) {
  const auto due = service.inbox().with([](inbox::Inbox& in) { return in.due_allowed(); });
  for (const auto& d : due) {
    auto answered = answer_checked(service, d.target, d.question, d.key, d.same);
    if (!answered)
      fmt::print(stderr, "allow: left {}'s request to the user ({}): {}\n", d.target, answered.error().code,
                 answered.error().message);
    service.inbox().with([&](inbox::Inbox& in) {
      if (answered) return in.note_allowed(d, answered->gone);
      if (inbox::Entry* entry = in.find_mut(d.target)) entry->paused = d.same;
    });
  }
}

void answer_allowed_questions(Service& service) {
  threads::spawn([self = service]() mutable {
    for (;;) {
      answer_allowed(self);
      self.clock().sleep(std::chrono::milliseconds(150));
    }
  });
}

Outcome allow_reads(Service& service, const ReadsParams& reads) {
  if (reads.source == Source::phone) return std::unexpected(not_from_phone("Allow the reads on your Mac."));
  if (reads.questions.empty()) return std::unexpected(Failure{"bad_params", "Name the reads to allow."});
  nlohmann::json sent = nlohmann::json::array(), not_sent = nlohmann::json::array();
  for (const auto& [target, question] : reads.questions) {
    auto key = service.inbox().with([&](inbox::Inbox& in) -> std::optional<std::uint8_t> {
      const inbox::Entry* entry = in.find(target);
      if (!entry || entry->origin == panex::Origin::Elsewhere || !entry->question || entry->question->id != question ||
          !allow::only_reads(*entry->question, entry->cwd))
        return std::nullopt;
      return allow::once_yes(*entry->question);
    });
    if (!key) {
      not_sent.push_back(
          {{"target", target},
           {"code", "not_a_read"},
           {"message", fmt::format("{} isn't waiting on that read any more. Nothing was sent.", target)}});
      continue;
    }
    if (auto answered = answer_checked(service, target, question, *key, std::nullopt))
      sent.push_back(target);
    else
      not_sent.push_back({{"target", target}, {"code", answered.error().code}, {"message", answered.error().message}});
  }
  return nlohmann::json{{"sent", std::move(sent)}, {"not_sent", std::move(not_sent)}};
}

Outcome allow_add(Service& service, const AllowParams& allowing) {
  if (allowing.source == Source::phone)
    return std::unexpected(not_from_phone("Allow this for the session on your Mac."));
  const std::string& target = allowing.target;
  const std::string& question = allowing.question;
  auto made = service.inbox().with([&](inbox::Inbox& in) { return in.allow(target, question); });
  if (!made) return std::unexpected(allowing::allowing_failure(target, made.error()));
  auto answered = answer_checked(service, target, question, made->key, made->allowance.same);
  if (!answered) {
    // A failed first answer leaves no new allowance behind.
    if (made->is_new) service.inbox().with([&](inbox::Inbox& in) { in.revoke(made->allowance.id); });
    return std::unexpected(answered.error());
  }
  return nlohmann::json{{"allowance", made->allowance}, {"sent", made->key}, {"label", answered->label}};
}

namespace {

Outcome revoke_allowance(Service& service, const RevokeParams& p) {
  if (!service.inbox().with([&](inbox::Inbox& in) { return in.revoke(p.id); }))
    return std::unexpected(Failure{"no_such_allowance", "That was already taken back, or its agent has stopped."});
  return done();
}

}  // namespace

std::span<const Method> allow_methods() {
  static const Method rows[] = {
      {"inbox.allow_reads", decoded<ReadsParams, allow_reads>},
      {"allow.add", decoded<AllowParams, allow_add>},
      {"allow.revoke", decoded<RevokeParams, revoke_allowance>},
  };
  return rows;
}

}  // namespace service
