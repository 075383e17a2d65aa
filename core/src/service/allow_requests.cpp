#include "service/allow_requests.h"

#include <fmt/format.h>

#include "answering/answering.h"
#include "service/internal/allowing.h"
#include "service/internal/gates.h"

namespace service {

using namespace answering;

Outcome allow_add(Parts& service, const AllowParams& allowing) {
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

Outcome revoke_allowance(Parts& service, const RevokeParams& p) {
  if (!service.inbox().with([&](inbox::Inbox& in) { return in.revoke(p.id); }))
    return std::unexpected(Failure::no_such_allowance("That was already taken back, or its agent has stopped."));
  return done();
}

}  // namespace

std::span<const Method> allow_methods() {
  static const Method rows[] = {
      {"allow.add", decoded<AllowParams, allow_add>},
      {"allow.revoke", decoded<RevokeParams, revoke_allowance>},
  };
  return rows;
}

}  // namespace service
