// transfer-standin: a loopback stand-in of the maker's transfer service for
// tests and demonstrations. Prints "Listening on <url>" once it accepts
// connections.
//
//   transfer-standin [--plain] [--port N] [--credential VALUE] [--part-size BYTES] [--cert-out PATH]

#include <string>
#include <string_view>

#include "program.h"
#include "transfer_standin.h"

int main(int argc, char** argv) {
  services::transfer::Options options;
  std::string cert_out;
  for (int i = 1; i < argc; ++i) {
    if (services::common_option(argc, argv, i, options, cert_out)) continue;
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--credential" && has_value) {
      options.credential = argv[++i];
    } else if (arg == "--part-size" && has_value) {
      options.part_size = std::stoull(argv[++i]);
    } else {
      return services::usage(
          arg, "transfer-standin [--plain] [--port N] [--credential VALUE] [--part-size BYTES] [--cert-out PATH]");
    }
  }
  return services::serve_program("transfer-standin", services::transfer::Standin::start(options), cert_out);
}
