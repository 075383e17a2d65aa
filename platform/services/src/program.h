// What every stand-in program does once its options are read: start, hand
// out the fresh certificate (never the key) when asked, say where it
// listens, and serve until killed.
#pragma once

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace services {

// The options every stand-in takes, `--plain`, `--port N` and `--cert-out
// PATH`: true when argv[i] is one of them, with `i` moved past its value;
// false for anything else, a port that isn't a number below 65536 among
// them, for the program's own options or its usage line.
template <class Options>
bool common_option(int argc, char** argv, int& i, Options& options, std::string& cert_out) {
  const std::string_view arg = argv[i];
  const bool has_value = i + 1 < argc;
  if (arg == "--plain") {
    options.tls = false;
    return true;
  }
  if (arg == "--cert-out" && has_value) {
    cert_out = argv[++i];
    return true;
  }
  if (arg != "--port" || !has_value) return false;
  const std::string_view value = argv[i + 1];
  unsigned port = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (error != std::errc() || end != value.data() + value.size() || port > 65535) return false;
  options.port = static_cast<std::uint16_t>(port);
  ++i;
  return true;
}

// The program's usage line: on standard output with status 0 when `arg`
// asks for it (--help, -h), else on standard error with status 2.
inline int usage(std::string_view arg, std::string_view line) {
  const bool asked = arg == "--help" || arg == "-h";
  fmt::print(asked ? stdout : stderr, "Usage: {}\n", line);
  return asked ? 0 : 2;
}

template <class Standin>
int serve_program(std::string_view program, std::expected<std::unique_ptr<Standin>, std::string> standin,
                  const std::string& cert_out) {
  if (!standin) {
    fmt::print(stderr, "{}: {}\n", program, standin.error());
    return 1;
  }
  if (!cert_out.empty()) {
    std::ofstream out(cert_out, std::ios::trunc);
    out << (*standin)->certificate_pem();
    if (!out.flush()) {
      fmt::print(stderr, "{}: can't write {}\n", program, cert_out);
      return 1;
    }
  }
  fmt::print("Listening on {}\n", (*standin)->url());
  std::fflush(stdout);
  (*standin)->run();
  return 0;
}

// The whole program of a stand-in whose own options are `--token T` and
// `--machine-token M` beside the common ones (the control service's and
// the combined one's).
template <class Standin, class Options>
int credentials_program(std::string_view program, int argc, char** argv) {
  Options options;
  std::string cert_out;
  for (int i = 1; i < argc; ++i) {
    if (common_option(argc, argv, i, options, cert_out)) continue;
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--token" && has_value) {
      options.token = argv[++i];
    } else if (arg == "--machine-token" && has_value) {
      options.machine_token = argv[++i];
    } else {
      return usage(arg,
                   fmt::format("{} [--plain] [--port N] [--token T] [--machine-token M] [--cert-out PATH]", program));
    }
  }
  return serve_program(program, Standin::start(options), cert_out);
}

}  // namespace services
