/*
 * Reads an envelope in two steps, keys first and then members; either step's error is returned
 * unchanged.
 */
#include "vornshared/relay/envelope.h"

#include "vornshared/relay/relay_json.h"

namespace VornShared {

std::expected<Envelope, DecodeError> Envelope::fromValue(const Json& value) {
  auto object = RelayJSON::readKeys(value);
  if (!object) return std::unexpected(std::move(object.error()));
  return decode<Envelope>(*object);
}

}  // namespace VornShared
