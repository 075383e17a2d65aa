/*
 * Grants and takes back standing allowances, leaving the matching and the answering to
 * allow_for_session and the inbox.
 */
#include "service/allow_requests.h"

#include <fmt/format.h>

#include "answering/answering.h"
#include "service/internal/gates.h"

namespace service {

using namespace answering;

// A request from the phone is turned away before the allowance or the question is touched.
Outcome allow_add(Parts& service, const AllowParams& allowing) {
  if (allowing.source == Source::phone)
    return std::unexpected(not_from_phone("Allow this for the session on your Mac."));
  return allow_for_session(service, allowing.target, allowing.question);
}

namespace {

// A false from the inbox means no allowance has this id, so taking the same one back twice is
// refused the second time.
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
