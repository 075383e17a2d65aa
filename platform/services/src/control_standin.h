// The control stand-in: a loopback stand-in of the maker's cloud-control
// service, HTTPS (or plain HTTP) on 127.0.0.1, one thread per connection.
// It keeps one machine record, which may hold a pairing invitation:
//   GET    /v1/cloud/machine               the record (404 "no_machine" without one)
//   POST   /v1/cloud/machine               the record, at once: made ({"state": "starting"})
//                                          when there is none, else as it is; a `pair_key`
//                                          other than the last one invited is the host's
//                                          to invite at its next ready report
//   DELETE /v1/cloud/machine               {"confirm": "delete"}: drops it
//   POST   /v1/cloud/machine/wake          {"state"}: "waking", or "ready" while the host reports
//   POST   /v1/cloud/machine/paired        drops the record's invitation
//   POST   /v1/cloud/machine/away          {"away_id"}: the Mac's away, kept with the
//                                          plan the Mac stored in the slot "plan:<device_id>"
//                                          and the newest change set of each slot, when the
//                                          stand-in was given where to find them
//   POST   /v1/cloud/host/ready            {"hours", "state", "away": the aways not reported on
//                                          yet, "pair": {"key", "pair_id"} until the invitation came};
//                                          the record's state becomes "ready"
//   GET    /v1/cloud/host/away/{id}        the away {away_id, device_id, reason, marks, plan, changes, reports}
//   POST   /v1/cloud/host/away/{id}        the host's report on it, added to its "reports"
//   POST   /v1/cloud/host/idle             {}
//   POST   /v1/cloud/host/pairing          the invitation becomes the record's `pairing`
// The Mac's paths need "Bearer <token>", the host's "Machine <machine
// token>" (when set); else 401 "unauthorized". Control paths for tests:
//   POST /control/machine   the body becomes the record (null: none)
//   POST /control/away      {"away_id", "device_id", "reason"}: an away the
//        relay made, kept as a Mac's away is (the relay stand-in's --control)
//   POST /control/script    {"path", "say", "times", "delay_ms"}: the next
//        `times` requests to `path` answer as `say` names: "over_hours"
//        (402), "no_machine" (404), "500" (a body that isn't JSON),
//        "not_json" (200 with such a body) or "slow" (the usual answer
//        after `delay_ms`, or a release)
//   GET  /control/requests  {"requests": [{"method", "path", "authorization", "body"}]}
//   POST /control/release   ends every wait now
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace services::control {

struct Options {
  bool tls = true;
  std::uint16_t port = 0;  // 0: any free port
  std::optional<std::string> token;
  std::optional<std::string> machine_token;
};

struct Seen {
  std::string method;
  std::string path;
  std::string authorization;
  std::string body;
};

struct Reply {
  unsigned status = 200;
  std::string body;
};

class Standin {
 public:
  static std::expected<std::unique_ptr<Standin>, std::string> start(const Options& options);
  // Stops accepting, ends every wait and waits for the accepting thread.
  ~Standin();

  std::string url() const;
  std::string certificate_pem() const;
  void serve_in_background();
  void run();

  // One whole request, as the connections and a front that routes to
  // this stand-in hand it over.
  Reply answer(const std::string& method, const std::string& target, const std::string& authorization,
               const std::string& body);

  void set_machine(nlohmann::json record);
  // Where a leaving Mac's uploads are found: the newest finished object of
  // each slot, as download slots with "slot" and "kind".
  void objects_from(std::function<std::vector<nlohmann::json>()> objects);
  nlohmann::json machine() const;
  void script(const std::string& path, const std::string& say, int times = 1,
              std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  void release();
  std::vector<Seen> seen() const;

 private:
  struct State;
  explicit Standin(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace services::control
