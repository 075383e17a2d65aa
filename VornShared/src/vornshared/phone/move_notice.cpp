/*
 * Turns a notice's JSON into a MoveNotice, then picks the lock screen's title and body from it.
 * Reading stops at the first error and hands it back, so words() works on a notice whose kind is
 * known. The single-agent titles take their name from name(), which may be empty when the notice
 * carried none.
 */
#include "vornshared/phone/move_notice.h"

#include "base/json/read.h"
#include "vornshared/relay/relay_json.h"
#include "vornshared/words/localized.h"

namespace VornShared {
namespace {

// A missing key and a null both give an empty optional; a value of another type is an error that
// names the key.
std::expected<std::optional<std::string>, DecodeError> optionalText(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return std::unexpected(DecodeError{key, "isn't text"});
  return std::optional(it->get<std::string>());
}

// More lenient than optionalText: a list that is missing or malformed counts as empty instead of
// failing the notice. One wrong item drops the whole list, so ["a", 3] gives {} and not {"a"}.
std::vector<std::string> textsOr(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return {};
  std::vector<std::string> texts;
  for (const auto& item : *it) {
    if (!item.is_string()) return {};
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

}  // namespace

std::string MoveNotice::name() const {
  if (agent) return *agent;
  return agents.empty() ? std::string() : agents.front();
}

std::expected<MoveNotice, DecodeError> MoveNotice::read(std::string_view json) {
  auto parsed = json::parse(json, json::Duplicates::refuse);
  if (!parsed) return std::unexpected(DecodeError{"", std::move(parsed.error())});
  auto object = RelayJSON::readKeys(*parsed);
  if (!object) return std::unexpected(std::move(object.error()));
  if (!object->is_object()) return std::unexpected(DecodeError{"", "isn't an object"});
  auto type = optionalText(*object, "type");
  if (!type) return std::unexpected(type.error());
  // A notice without a type is let through; one that gives a type must say "notice".
  if (*type && **type != "notice") return std::unexpected(DecodeError{"type", "not a notice"});
  auto kind = optionalText(*object, "kind");
  if (!kind) return std::unexpected(kind.error());
  MoveNotice notice;
  // An empty optional equals neither word, so a missing kind ends in the error below as well.
  if (*kind == "moved")
    notice.kind = Kind::moved;
  else if (*kind == "capped")
    notice.kind = Kind::capped;
  else
    return std::unexpected(DecodeError{"kind", "isn't \"moved\" or \"capped\""});
  notice.agents = textsOr(*object, "agents");
  for (auto [key, field] : {std::pair{"from", &MoveNotice::from}, std::pair{"agent", &MoveNotice::agent},
                            std::pair{"project", &MoveNotice::project}}) {
    auto text = optionalText(*object, key);
    if (!text) return std::unexpected(text.error());
    notice.*field = std::move(*text);
  }
  // Makes a moved notice that names just one agent look like a list of one. A capped notice keeps
  // its list as read, since its title goes through name().
  if (notice.kind == Kind::moved && notice.agents.empty() && notice.agent) notice.agents = {*notice.agent};
  return notice;
}

namespace MovePush {

Words words(const MoveNotice& notice) {
  if (notice.kind == MoveNotice::Kind::capped) {
    return {L("%@ stopped after 6 hours on Di duver", {notice.name()}),
            notice.project ? L("%@ · Bring it back from Vorn on your Mac.", {*notice.project})
                           : L("Bring it back from Vorn on your Mac.")};
  }
  if (notice.agents.size() < 2)
    return {L("%@ moved to Di duver", {notice.name()}), L("It carries on while your Mac is off.")};
  return {L("%lld agents moved to Di duver", {notice.agents.size()}), L("They carry on while your Mac is off.")};
}

}  // namespace MovePush
}  // namespace VornShared
