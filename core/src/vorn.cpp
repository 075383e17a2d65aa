#include "vorn.h"

namespace vorn {

nlohmann::json wire(const Setup& s) {
  auto word_or_null = [](const auto& v) { return v ? nlohmann::json(*v) : nlohmann::json(); };
  return {{"message", s.message},
          {"note", word_or_null(s.note)},
          {"reason", s.reason ? nlohmann::json(json::word(*s.reason)) : nlohmann::json()},
          {"state", json::word(s.state)}};
}

void supervise(locks::Shared<Setup>, locks::Shared<inbox::Inbox>) {}

}  // namespace vorn
