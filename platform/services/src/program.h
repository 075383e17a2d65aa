// What every stand-in program does once its options are read: start, hand
// out the fresh certificate (never the key) when asked, say where it
// listens, and serve until killed.
#pragma once

#include <fmt/format.h>

#include <cstdio>
#include <expected>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace services {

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

}  // namespace services
