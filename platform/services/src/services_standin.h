// The services stand-in: the AI, cloud-control and transfer stand-ins
// behind one port and one certificate, as the Mac reaches all three at one
// base address. The control stand-in answers in this process; the other
// two listen on loopback ports of their own, in plain HTTP, and the front
// passes each request on whole and their answers back:
//   /v1/cloud/machine..., /v1/cloud/host/{ready,idle,pairing,away/...},
//   /control/...                                                               control
//   /control/transfer/stall, /control/transfer/release    uploads of part 0 wait until released
//   /v1/cloud/transfers, /v1/cloud/changes, their /v1/cloud/host/ forms,
//   /parts/..., /sink                                                          transfer
//   anything else                                                              AI
// The transfer stand-in's part addresses name its own port. The inner
// stand-ins serve on threads of their own for the life of the process, so
// a services stand-in is made once, by its program.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "control_standin.h"

namespace services::all {

// The control service's options: its credentials are the whole set's.
using Options = control::Options;

class Standin {
 public:
  static std::expected<std::unique_ptr<Standin>, std::string> start(const Options& options);
  ~Standin();

  std::string url() const;
  std::string certificate_pem() const;
  // Serves until the process ends.
  void run();

  control::Standin& control();

 private:
  struct State;
  explicit Standin(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace services::all
