// relay-standin: a loopback stand-in of the maker's relay (rooms, pairings
// and the members' sockets) for tests and demonstrations. Prints
// "Listening on <url>" once it accepts connections.
//
//   relay-standin [--plain] [--port N] [--cert-out PATH]
#include <fmt/format.h>

#include <string>
#include <string_view>

#include "program.h"
#include "relay_standin.h"

int main(int argc, char** argv) {
  services::relay::Options options;
  std::string cert_out;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--plain") {
      options.tls = false;
    } else if (arg == "--port" && has_value) {
      options.port = static_cast<std::uint16_t>(std::stoul(argv[++i]));
    } else if (arg == "--cert-out" && has_value) {
      cert_out = argv[++i];
    } else {
      fmt::print(stderr, "Usage: relay-standin [--plain] [--port N] [--cert-out PATH]\n");
      return 2;
    }
  }
  return services::serve_program("relay-standin", services::relay::Standin::start(options), cert_out);
}
