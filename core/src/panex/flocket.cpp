#include "panex/flocket.h"

#include <fmt/format.h>

#include <charconv>
#include <cstring>

#include "base/json/read.h"
#include "panex/records.h"
#include "base/utf8/utf8.h"

namespace panex {
namespace {

constexpr std::chrono::seconds kSlack{30};

// A failed verb's standard error: the server's error object when it wrote
// one, else its plain text, else how the program ended.
Error failure_of(const process::Output& done) {
  auto text = utf8::lossy(done.err);
  auto envelope = json::read<Envelope<nlohmann::json>>(text);
  if (envelope && envelope->error) return Error::refused(envelope->error->code, envelope->error->message);
  if (auto said = trimmed(text); !said.empty()) return Error::failed(said);
  if (done.code) return Error::failed(fmt::format("panex exited with status {} and said nothing", *done.code));
  return Error::failed(fmt::format("panex was ended by signal {} ({})", done.signal, strsignal(done.signal)));
}

}  // namespace

process::Command Flocket::command() const {
  process::Command c{.program = "panex", .from = env};
  if (session_name) c.args = {"--session", *session_name};
  if (config_path) c.env.emplace_back("PANEX_CONFIG_PATH", config_path->string());
  return c;
}

std::expected<std::string, Error> Flocket::run(const std::vector<std::string>& args) const {
  if (outside) return std::unexpected(elsewhere_refusal());
  auto c = command();
  c.args.insert(c.args.end(), args.begin(), args.end());
  c.timeout = time_limit(args);
  auto done = output(c);
  if (!done) return std::unexpected(done.error());
  if (done->success()) return utf8::lossy(done->out);
  return std::unexpected(failure_of(*done));
}

std::optional<std::filesystem::path> Flocket::socket_path(const env::Env& env) const {
  if (outside) return std::nullopt;
  std::filesystem::path base;
  if (auto xdg = env.value("XDG_CONFIG_HOME"))
    base = *xdg;
  else if (auto home = env.get("HOME"))
    base = std::filesystem::path(*home) / ".config";
  else
    return std::nullopt;
  auto folder = base / "panex";
  if (session_name) folder = folder / "sessions" / *session_name;
  return folder / "panex.sock";
}

std::chrono::milliseconds time_limit(const std::vector<std::string>& args) {
  std::chrono::milliseconds limit = kSlack;
  for (size_t i = 0; i + 1 < args.size() && args[i] != "--"; ++i) {
    if (args[i] != "--timeout") continue;
    const auto& value = args[i + 1];
    uint64_t ms = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (ec == std::errc() && end == value.data() + value.size()) limit += std::chrono::milliseconds(ms);
  }
  return limit;
}

std::expected<process::Output, Error> output(const process::Command& command) {
  auto done = process::run(command);
  if (!done) return std::unexpected(Error::io(done.error()));
  if (done->timed_out) return std::unexpected(timed_out(command.timeout.value_or(std::chrono::milliseconds(0))));
  return std::move(*done);
}

std::expected<process::Child, Error> spawn(const process::Command& command, process::Streams streams) {
  auto child = process::spawn(command, streams);
  if (!child) return std::unexpected(Error::io(child.error()));
  return std::move(*child);
}

}  // namespace panex
