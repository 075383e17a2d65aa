// Who sends an answer or a decision: the Mac (when a request names none),
// the phone or a voice command.
#pragma once

#include "json/decode.h"

namespace service {

enum class Source { mac, phone, voice };
inline auto json_enum(const Source*) {
  return json::words<Source>({{"mac", Source::mac}, {"phone", Source::phone}, {"voice", Source::voice}});
}

}  // namespace service
