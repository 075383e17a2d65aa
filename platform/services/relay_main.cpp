// relay-standin: a loopback stand-in of the maker's relay (rooms, pairings
// and the members' sockets) for tests and demonstrations. Prints
// "Listening on <url>" once it accepts connections.
//
//   relay-standin [--plain] [--port N] [--cert-out PATH] [--control URL --control-token TOKEN]
//
// With --control, each away it makes is told to the control stand-in at
// that plain-HTTP address (the services stand-in's), with the person's
// credential.

#include <string>

#include "program.h"
#include "relay_standin.h"

int main(int argc, char** argv) {
  services::relay::Options options;
  std::string cert_out;
  for (int i = 1; i < argc; ++i) {
    if (services::common_option(argc, argv, i, options, cert_out)) continue;
    const std::string_view arg = argv[i];
    if (i + 1 < argc && (arg == "--control" || arg == "--control-token")) {
      (arg == "--control" ? options.control : options.control_token) = argv[++i];
      continue;
    }
    return services::usage(
        arg, "relay-standin [--plain] [--port N] [--cert-out PATH] [--control URL --control-token TOKEN]");
  }
  return services::serve_program("relay-standin", services::relay::Standin::start(options), cert_out);
}
