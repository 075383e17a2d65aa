// ai-standin: a loopback stand-in of the maker's AI service for tests and
// demonstrations. Prints "Listening on <url>" once it accepts connections.
//
//   ai-standin [--plain] [--port N] [--token T] [--cert-out PATH]
//
// --cert-out writes the fresh certificate (never the key) for clients to
// trust; --token makes requests without that bearer credential get 401.
#include <fmt/format.h>

#include <string>
#include <string_view>

#include "ai_standin.h"
#include "program.h"

int main(int argc, char** argv) {
  services::ai::Options options;
  std::string cert_out;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--plain") {
      options.tls = false;
    } else if (arg == "--port" && has_value) {
      options.port = static_cast<std::uint16_t>(std::stoul(argv[++i]));
    } else if (arg == "--token" && has_value) {
      options.token = argv[++i];
    } else if (arg == "--cert-out" && has_value) {
      cert_out = argv[++i];
    } else {
      fmt::print(stderr, "Usage: ai-standin [--plain] [--port N] [--token T] [--cert-out PATH]\n");
      return 2;
    }
  }
  return services::serve_program("ai-standin", services::ai::Standin::start(options), cert_out);
}
