// How freely agents' messages to each other go without the person's approval.
#pragma once

#include "base/json/decode.h"

namespace settings {

enum class TalkLevel { ask_every_time, questions_freely, everything_freely };
inline auto json_enum(const TalkLevel*) {
  return json::words<TalkLevel>({{"ask_every_time", TalkLevel::ask_every_time},
                                 {"questions_freely", TalkLevel::questions_freely},
                                 {"everything_freely", TalkLevel::everything_freely}});
}

}  // namespace settings
