#include "service/voice_requests.h"

namespace service {

std::span<const Method> voice_methods() {
  static const Method rows[] = {
      {"voice.words", not_built<void>},
  };
  return rows;
}

}  // namespace service
