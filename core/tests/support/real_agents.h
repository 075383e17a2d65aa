// Test support for the real agents' programs run offline (the real-road
// tests): where scripts/realagent_setup.sh installed them, the launcher
// that starts one in a network namespace of its own with the model
// stand-in (platform/models) inside it, and Claude Code's first-run
// answers in a fresh home.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace realagent {

namespace fs = std::filesystem;

inline constexpr std::string_view kKey = "sk-ant-api03-fakefakefakefakefakefakefake";

inline fs::path agents_cache() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  return (xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : "/root") / ".cache") / "vorn/agents";
}

inline void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The environment Claude Code needs offline, NAME=value.
inline std::vector<std::string> claude_env() {
  return {"ANTHROPIC_API_KEY=" + std::string(kKey),
          "ANTHROPIC_BASE_URL=http://127.0.0.1:18555",
          "DISABLE_TELEMETRY=1",
          "DISABLE_ERROR_REPORTING=1",
          "DISABLE_AUTOUPDATER=1",
          "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"};
}

// Claude Code's first-run questions answered for a home and a trusted folder.
inline void configure_claude(const fs::path& home, const fs::path& work) {
  nlohmann::json seen = {
      {"hasCompletedOnboarding", true},
      {"theme", "dark"},
      {"customApiKeyResponses",
       {{"approved", {std::string(kKey.substr(kKey.size() - 20))}}, {"rejected", nlohmann::json::array()}}},
      {"projects", {{work.string(), {{"hasTrustDialogAccepted", true}}}}}};
  write(home / ".claude.json", seen.dump());
  write(home / ".claude/settings.json", R"({"skipWebFetchPreflight": true})");
}

// `<bin>/<kind>`: starts `program` offline, with the environment `env`:
// a namespace with only loopback, the model stand-in inside it, then the
// program itself.
inline void offline_launcher(const fs::path& bin, const std::string& kind, const fs::path& program,
                             const std::vector<std::string>& env) {
  std::string launch =
      "#!/bin/sh\nexport TERM=xterm-256color LANG=C.UTF-8 NO_PROXY=127.0.0.1,localhost "
      "HTTP_PROXY=http://127.0.0.1:18555 "
      "HTTPS_PROXY=http://127.0.0.1:18555\n";
  for (const std::string& line : env) launch += "export " + line + "\n";
  launch +=
      "exec unshare -n -- /bin/sh " VORN_SOURCE_DIR "/platform/models/offline.sh " + program.string() + " \"$@\"\n";
  write(bin / kind, launch);
  fs::permissions(bin / kind, fs::perms::owner_all);
}

}  // namespace realagent
