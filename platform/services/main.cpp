// ai-standin: a loopback stand-in of the maker's AI service for tests and
// demonstrations. Prints "Listening on <url>" once it accepts connections.
//
//   ai-standin [--plain] [--port N] [--token T] [--cert-out PATH]
//
// --cert-out writes the fresh certificate (never the key) for clients to
// trust; --token makes requests without that bearer credential get 401.

#include <string>
#include <string_view>

#include "ai_standin.h"
#include "program.h"

int main(int argc, char** argv) {
  services::ai::Options options;
  std::string cert_out;
  for (int i = 1; i < argc; ++i) {
    if (services::common_option(argc, argv, i, options, cert_out)) continue;
    std::string_view arg = argv[i];
    if (arg == "--token" && i + 1 < argc) {
      options.token = argv[++i];
    } else {
      return services::usage(arg, "ai-standin [--plain] [--port N] [--token T] [--cert-out PATH]");
    }
  }
  return services::serve_program("ai-standin", services::ai::Standin::start(options), cert_out);
}
