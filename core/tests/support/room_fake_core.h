// A host core for the room's tests: records every call in order and
// answers each method from its script, an empty object when none is given.
#pragma once

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/room/room.h"

namespace support {

class FakeCore : public cloud::room::Core {
 public:
  struct Call {
    std::string method;
    nlohmann::json params;
  };

  // The answers `method` gets, one a call; the last one repeats.
  void script(const std::string& method, std::vector<cloud::room::CallResult> answers) {
    scripts_[method] = std::deque(answers.begin(), answers.end());
  }
  void answer(const std::string& method, cloud::room::CallResult result) { script(method, {std::move(result)}); }
  void fail(const std::string& method, std::string code, std::string message) {
    answer(method, std::unexpected(cloud::room::CallError(std::move(code), std::move(message))));
  }

  cloud::room::CallResult call(std::string_view method, nlohmann::json params) override {
    calls.push_back({std::string(method), std::move(params)});
    auto it = scripts_.find(std::string(method));
    if (it == scripts_.end() || it->second.empty()) return nlohmann::json::object();
    auto answer = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return answer;
  }

  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.method);
    return out;
  }

  std::vector<Call> calls;

 private:
  std::map<std::string, std::deque<cloud::room::CallResult>> scripts_;
};

}  // namespace support
