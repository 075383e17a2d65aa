// Standing allowances as the app meets them: how an entry that one covers
// is shown, the offer to allow a question for the session, and the
// sentence for each reason an allowance is refused.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

#include "base/clock/clock.h"
#include "inbox/inbox.h"
#include "service/failure.h"

namespace service::allowing {

// The failure for a refusal of `inbox::Inbox::allow`.
Failure allowing_failure(std::string_view target, const inbox::AllowRefusal& refusal);

// Adjusts the entry's JSON: a covered question is shown as work in
// progress; one that may be allowed carries "can_allow" {"what", "words"};
// an automatic answer 60 s old or older is no longer shown.
void describe(const inbox::Entry& entry, nlohmann::json& object, clocks::Steady now);

}  // namespace service::allowing
