// What a client of the pane server sends and what its configuration file
// holds: the input up to its first NUL byte is a request line, read and,
// for the verbs that only look things up, answered by an empty registry;
// the rest is panex.toml.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "config.h"
#include "registry.h"
#include "server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto nul = bytes.find('\0');
  // Verbs that start programs or read other files are left out.
  static const std::set<std::string> looking = {
      "pane.list",          "pane.get",     "pane.current",   "pane.layout",     "pane.process_info",
      "pane.read",          "pane.resize",  "pane.send_keys", "pane.send_text",  "pane.report_agent",
      "pane.release_agent", "agent.list",   "agent.get",      "agent.read",      "agent.wait",
      "agent.send_keys",    "agent.prompt", "agent.rename",   "workspace.close",
  };
  static panex::Registry registry(panex::Settings{.shell = "/bin/false"});
  if (auto request = panex::read_request(bytes.substr(0, nul)); request && looking.contains(request->method))
    (void)registry.handle(request->method, request->params, panex::Clock::now());
  if (nul != std::string::npos) (void)panex::parse_config(bytes.substr(nul + 1), "panex.toml");
  return 0;
}
