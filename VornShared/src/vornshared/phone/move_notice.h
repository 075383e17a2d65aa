// The cloud machine's notice that it took agents over from the Mac, or
// stopped one after 6 hours, as the phone reads it, and the words its lock
// screen shows for it.
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VornShared {

struct MoveNotice {
  enum class Kind { moved, capped };

  Kind kind = Kind::moved;
  std::vector<std::string> agents;
  std::optional<std::string> from;
  std::optional<std::string> agent;
  std::optional<std::string> project;

  // `agent`, else the first of `agents`, else nothing.
  std::string name() const;
  // The opened message's bytes; a type other than "notice" fails with "not a notice".
  static std::expected<MoveNotice, DecodeError> read(std::string_view json);
  bool operator==(const MoveNotice&) const = default;
};

namespace MovePush {

struct Words {
  std::string title;
  std::string body;
  bool operator==(const Words&) const = default;
};

Words words(const MoveNotice& notice);

}  // namespace MovePush
}  // namespace VornShared
