#include "panex/error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "common/failure_code.h"

namespace panex {

std::string Error::text() const {
  struct Show {
    std::string operator()(const Io& e) const {
      return fmt::format("Can't run panex: {}. Install it, then try again.", e.error);
    }
    std::string operator()(const Refused& e) const { return fmt::format("panex refused ({}): {}", e.code, e.message); }
    std::string operator()(const Failed& e) const { return fmt::format("panex failed: {}", e.text); }
    std::string operator()(const Reply& e) const { return fmt::format("Can't read panex's reply: {}", e.error); }
  };
  return std::visit(Show{}, kind);
}

bool Error::refused_with(std::string_view code) const {
  const auto* r = std::get_if<Refused>(&kind);
  return r != nullptr && r->code == code;
}

Error Error::io_errno(int error) { return io(std::strerror(error)); }

bool Error::not_found() const {
  const auto* io = std::get_if<Io>(&kind);
  return io != nullptr && io->error == std::strerror(ENOENT);
}

Error timed_out(std::chrono::milliseconds limit) {
  return Error::failed(
      fmt::format("panex didn't answer within {} seconds", std::chrono::ceil<std::chrono::seconds>(limit).count()));
}

Error elsewhere_refusal() {
  return Error::refused(std::string(failure_code::elsewhere),
                        "this agent runs outside Vorn's terminals, so Vorn only reads it");
}

}  // namespace panex
