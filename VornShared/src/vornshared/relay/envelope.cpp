#include "vornshared/relay/envelope.h"

#include "base/json/encode.h"
#include "base/json/read.h"
#include "vornshared/relay/relay_json.h"

namespace VornShared {

std::string Envelope::json() const { return RelayJSON::written(json::encode(*this)); }

std::expected<Envelope, DecodeError> Envelope::read(std::string_view json) {
  auto parsed = json::parse(json, json::Duplicates::refuse);
  if (!parsed) return std::unexpected(DecodeError{"", std::move(parsed.error())});
  return fromValue(*parsed);
}

std::expected<Envelope, DecodeError> Envelope::fromValue(const Json& value) {
  auto object = RelayJSON::readKeys(value);
  if (!object) return std::unexpected(std::move(object.error()));
  return decode<Envelope>(*object);
}

}  // namespace VornShared
