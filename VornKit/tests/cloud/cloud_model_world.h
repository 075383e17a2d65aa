// What the cloud model's tests share: the model world whose scripted
// service answers the `cloud.` requests the default link sends, statuses
// written as the service writes them, a phone room that records what it
// was handed, and a link that keeps its answers until the test gives them.
#pragma once

#include "model_world.h"
#include "vornkit/cloud/cloud_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace VornKitTest {

// A status as "cloud.status" answers it.
inline Json cloudStatus(const std::string& state = "ready", bool paired = true, Json more = Json::object()) {
  Json status{{"state", state}, {"paired", paired}, {"connected", paired}};
  for (auto& [key, value] : more.items()) status[key] = value;
  return status;
}

inline Json cloudTransfer(const std::string& id, const std::string& phase, const std::string& project = "site",
                          const std::string& direction = "to_cloud") {
  return Json{{"transfer_id", id}, {"direction", direction}, {"project", project},
              {"phase", phase},    {"done_bytes", 0},        {"total_bytes", 0}};
}

inline Json cloudAgents(bool claudeSignedIn, bool claudeLapsed = false) {
  return Json{{"claude", {{"installed", true}, {"signed_in", claudeSignedIn}, {"lapsed", claudeLapsed}}},
              {"codex", {{"installed", true}, {"signed_in", false}, {"lapsed", false}}}};
}

inline Json cloudMark(const std::string& id, const std::string& target, const std::string& state = "ready",
                      Json more = Json::object()) {
  Json mark{{"mark_id", id}, {"target", target}, {"state", state}};
  for (auto& [key, value] : more.items()) mark[key] = value;
  return mark;
}

class FakePhoneRoom final : public VornShared::CloudPhoneRoom {
 public:
  std::vector<VornShared::CloudRoomPhone> phones() override {
    ++asked;
    return paired;
  }
  std::expected<void, VornShared::MacRoomFailure> offer(const VornShared::HostOffer& offer,
                                                        std::string_view deviceId) override {
    if (failing.contains(std::string(deviceId))) return std::unexpected(VornShared::MacRoomFailure{});
    offered.emplace_back(std::string(deviceId), offer.host.room);
    return {};
  }
  void removed(std::string_view room) override { gone.emplace_back(room); }

  static VornShared::CloudRoomPhone phone(const std::string& id) {
    return {id, {"Phone " + id, "hpke-" + id, "sig-" + id}};
  }

  std::vector<VornShared::CloudRoomPhone> paired;
  std::set<std::string> failing;
  std::vector<std::pair<std::string, std::string>> offered;  // device, room
  std::vector<std::string> gone;
  int asked = 0;
};

// A host offer as "cloud.add_phone" answers it.
inline Json hostOffer(const std::string& room) {
  return Json{{"host",
               {{"kind", "cloud"},
                {"room", room},
                {"key", "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA="},
                {"relay", "127.0.0.1:9"},
                {"name", "Di duver"}}},
              {"device_id", "phone-device"},
              {"envelope",
               {{"v", 1},
                {"room", room},
                {"from", "host"},
                {"to", "phone"},
                {"id", "e1"},
                {"ttl_s", 60},
                {"body", {{"enc", "AA=="}, {"ct", "AA=="}}}}}};
}

class CloudModelWorld : public ModelWorld {
 public:
  VornKit::CloudModel& cloud() { return model->cloudModel(); }
  // What "cloud.status" answers from now on.
  void status(const Json& status) { service.answer("cloud.status", status); }
  // One read now, waited for.
  void read() {
    cloud().readCloud(clock->wall());
    main.drain();
  }
  // The status read, then `status` as it is held.
  void readAs(const Json& status) {
    this->status(status);
    read();
  }
  std::size_t reads() const { return service.calls("cloud.status").size(); }
  std::vector<std::string> cloudMethods() const {
    std::vector<std::string> out;
    for (const auto& method : service.methods())
      if (method.starts_with("cloud.") && method != "cloud.status") out.push_back(method);
    return out;
  }
};

}  // namespace VornKitTest
