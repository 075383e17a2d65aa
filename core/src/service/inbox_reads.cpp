/*
 * Answers a batch of permission questions in the order given and reports per target what became of
 * each. Every read is checked against the inbox as it stands now, and one that has changed or gone
 * ends up in "not_sent" while the rest go on. With three reads of which one is stale, the call
 * still succeeds, with two in "sent" if their answers go through.
 */
#include "service/inbox_reads.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "allow/allow.h"
#include "answering/answering.h"
#include "service/internal/gates.h"
#include "service/service.h"

namespace service {

using namespace answering;

Outcome allow_reads(Parts& service, const ReadsParams& reads) {
  if (reads.source == Source::phone) return std::unexpected(not_from_phone("Allow the reads on your Mac."));
  if (reads.questions.empty()) return std::unexpected(Failure::bad_params("Name the reads to allow."));
  nlohmann::json sent = nlohmann::json::array(), not_sent = nlohmann::json::array();
  for (const auto& [target, question] : reads.questions) {
    // The lock covers the check and the choice of key but not the answering, so the question's id
    // is passed along with the key below.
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
           {"code", failure_code::not_a_read},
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

std::span<const Method> inbox_reads_methods() {
  // Static, because the returned span still points at the rows after the call.
  static const Method rows[] = {
      {"inbox.allow_reads", decoded<ReadsParams, allow_reads>},
  };
  return rows;
}

}  // namespace service
