// How freely agents' messages to each other go without the person's approval.
#pragma once

#include "json/decode.h"

namespace talk {

enum class Level { ask_every_time, questions_freely, everything_freely };
inline auto json_enum(const Level*) {
  return json::words<Level>({{"ask_every_time", Level::ask_every_time},
                             {"questions_freely", Level::questions_freely},
                             {"everything_freely", Level::everything_freely}});
}

}  // namespace talk
