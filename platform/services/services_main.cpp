// services-standin: the AI, cloud-control and transfer stand-ins behind one
// loopback port and one certificate, for tests and demonstrations. Prints
// "Listening on <url>" once it accepts connections.
//
//   services-standin [--plain] [--port N] [--token T] [--machine-token M] [--cert-out PATH]
#include <fmt/format.h>

#include <string>
#include <string_view>

#include "program.h"
#include "services_standin.h"

int main(int argc, char** argv) {
  services::all::Options options;
  std::string cert_out;
  for (int i = 1; i < argc; ++i) {
    if (services::common_option(argc, argv, i, options, cert_out)) continue;
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--token" && has_value) {
      options.token = argv[++i];
    } else if (arg == "--machine-token" && has_value) {
      options.machine_token = argv[++i];
    } else {
      fmt::print(stderr,
                 "Usage: services-standin [--plain] [--port N] [--token T] [--machine-token M] [--cert-out PATH]\n");
      return 2;
    }
  }
  return services::serve_program("services-standin", services::all::Standin::start(options), cert_out);
}
