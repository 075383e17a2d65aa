/*
 * Answers questions about marked agents and reads the odd-shaped parts of the service's replies.
 * The rules work on inbox entries: one says which may be marked, the others which would move now,
 * joining entries to marks by target. The CloudReading functions are the converters that the
 * header's json records name for failures and notices, and they return none or an empty list where
 * a value doesn't fit.
 */
#include "vornkit/cloud_kit/cloud_marks.h"

#include "vornkit/cloud_kit/cloud_ids.h"
#include "vornkit/helpers/plain_text.h"

#include <algorithm>

namespace VornKit {

using VornShared::Entry;
using MarkState = VornShared::EntryMark::State;

std::string CloudAgentMark::place() const {
  if (project) return *project;
  if (folder) return PlainText::lastPathComponent(*folder);
  return target;
}

std::optional<std::int64_t> CloudAgentMark::freshAt() const {
  // A time of 0 or less counts as missing: changes at 0 and sent at 500 give 500. A usable changes
  // time wins even if the sent one is later.
  if (changes && changes->at && *changes->at > 0) return changes->at;
  if (sent && sent->at && *sent->at > 0) return sent->at;
  return std::nullopt;
}

bool CloudAutoRules::markable(const Entry& entry) {
  return !CloudIDs::isCloud(entry.target) && entry.origin != VornShared::Origin::elsewhere &&
         (entry.kind == "claude" || entry.kind == "codex");
}

bool CloudAutoRules::wouldMove(const Entry& entry) {
  return entry.needsYou || entry.reported == VornShared::AgentState::working;
}

std::vector<Entry> CloudAutoRules::movers(const std::vector<Entry>& entries, const std::vector<CloudAgentMark>& marks) {
  auto ready = [&](const Entry& entry) {
    // The entry's own mark settles it, even against the list, which is searched only for an entry
    // without one.
    if (entry.mark) return entry.mark->state == MarkState::ready;
    auto mark = std::ranges::find(marks, entry.target, &CloudAgentMark::target);
    return mark != marks.end() && mark->state == MarkState::ready;
  };
  std::vector<Entry> out;
  for (const auto& entry : entries)
    if (!CloudIDs::isCloud(entry.target) && wouldMove(entry) && ready(entry)) out.push_back(entry);
  return out;
}

namespace CloudReading {

std::optional<std::string> problemCode(const nlohmann::json& value) {
  // The same "error" value is read twice, here for the code and below for the message, so a bare
  // text becomes the code only.
  if (value.is_string()) return value.get<std::string>();
  auto problem = VornShared::decode<CloudAgentMark::Problem>(value);
  return problem ? problem->code : std::nullopt;
}

std::optional<std::string> problemMessage(const nlohmann::json& value) {
  if (value.is_string()) return std::nullopt;
  auto problem = VornShared::decode<CloudAgentMark::Problem>(value);
  return problem ? problem->message : std::nullopt;
}

std::vector<CloudAutoNotice> readableNotices(const nlohmann::json& value) {
  std::vector<CloudAutoNotice> out;
  if (!value.is_array()) return out;
  // Each item is decoded on its own, so one that fails is dropped and the others stay: three items
  // with one bad give two.
  for (const auto& item : value)
    if (auto notice = VornShared::decode<CloudAutoNotice>(item)) out.push_back(std::move(*notice));
  return out;
}

}  // namespace CloudReading

}  // namespace VornKit
