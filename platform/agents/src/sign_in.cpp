/*
 * Plays the sign-in, status and sign-out commands of the claude and codex kinds. sign_in compares
 * the kind and the leading arguments, runs the command that matches and returns its exit status,
 * or none when nothing matches. One small file per kind holds the result: a login writes its
 * method there, status reads it and logout removes it, so separate runs share the sign-in. The
 * logins get the link and codes they use from script.
 */
#include "sign_in.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace fixture {
namespace {

namespace fs = std::filesystem;

struct Script {
  std::string url;
  std::string device_code = "ABCD-12345";
  std::string code = "fixture-code#fixture-state";
};

// Without HOME the folder lies in the working directory, so the state is then found again only
// from there.
fs::path state_dir() {
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : ".") / ".fixture-sign-in";
}

// A missing file and an empty one both mean signed out.
std::optional<std::string> state(const std::string& kind) {
  std::ifstream in(state_dir() / kind);
  std::string method;
  if (!in || !std::getline(in, method)) return std::nullopt;
  return method;
}

// The folder comes first, because opening a stream for writing doesn't create it. An earlier
// method is overwritten.
void keep(const std::string& kind, const std::string& method) {
  fs::create_directories(state_dir());
  std::ofstream(state_dir() / kind) << method << "\n";
}

// The error code is ignored and nothing is thrown for a missing file, so signing out twice works.
void forget(const std::string& kind) {
  std::error_code ec;
  fs::remove(state_dir() / kind, ec);
}

// Fields the JSON file leaves out keep their defaults. So does everything when the file can't be
// read or holds no object: with exceptions off, a failed parse gives a discarded value, which
// is_object turns down.
Script script(const std::string& kind) {
  Script s;
  s.url = kind == "claude"
              ? "https://claude.ai/oauth/authorize?code=true&client_id=fixture&response_type=code&state=fixture"
              : "https://auth.openai.com/codex/device";
  const char* path = std::getenv("FIXTURE_SIGN_IN");
  if (path == nullptr) return s;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  auto value = nlohmann::json::parse(text.str(), nullptr, false);
  if (!value.is_object()) return s;
  s.url = value.value("url", s.url);
  s.device_code = value.value("device_code", s.device_code);
  s.code = value.value("code", s.code);
  return s;
}

// The flush matters for a prompt without a newline, which should be visible before the program
// waits for input.
void say(const std::string& text) { std::cout << text << std::flush; }

int claude_login() {
  Script s = script("claude");
  say(fmt::format("Opening browser to sign in…\nBrowser didn't open? Use the url below to sign in:\n\n{}\n\n", s.url));
  std::string line;
  while (true) {
    say("Paste code here if prompted > ");
    if (!std::getline(std::cin, line)) return 1;
    // Compared before the tests of form, so a code set in the JSON file is accepted even if it has
    // no "#". Otherwise a link or a text without "#" asks again, while "abc#def" is refused and
    // ends the login with 1.
    if (line == s.code) break;
    if (line.starts_with("https://")) {
      say("That's a web address, not the code.\n");
    } else if (line.find('#') == std::string::npos) {
      say("That doesn't look like the full code.\n");
    } else {
      say("Couldn't log in: the code was refused.\n");
      return 1;
    }
  }
  keep("claude", "subscription");
  say("Login successful.\n");
  return 0;
}

// Blocks until the approval file exists, looking every 50 ms. That file isn't removed here, so one
// that is still there lets the next login through at once.
int codex_device_login() {
  Script s = script("codex");
  say(
      fmt::format("Welcome to Codex\n\nFollow these steps to sign in with ChatGPT using device code authorization:\n\n"
                  "1. Open this link in your browser and sign in to your account\n   {}\n\n"
                  "2. Enter this one-time code (expires in 15 minutes)\n   {}\n\n",
                  s.url, s.device_code));
  while (!fs::exists(state_dir() / "codex-approved")) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  keep("codex", "subscription");
  say("Successfully logged in\n");
  return 0;
}

// Only the method is stored, not the key. End of input leaves the key empty, which the prefix test
// refuses. Both outcomes are written to the error stream.
int codex_key_login() {
  std::string key;
  std::getline(std::cin, key);
  if (!key.starts_with("sk-") || key.size() < 20 || key.contains("bad")) {
    std::cerr << "Error: the API key was refused\n";
    return 1;
  }
  keep("codex", "api_key");
  std::cerr << "Successfully logged in\n";
  return 0;
}

}  // namespace

std::optional<int> sign_in(const std::string& kind, const std::vector<std::string>& args) {
  // Matches leading words and ignores further arguments. The size test keeps the indexing below
  // within args.
  auto is = [&](std::initializer_list<const char*> words) {
    if (args.size() < words.size()) return false;
    size_t i = 0;
    for (const char* w : words)
      if (args[i++] != w) return false;
    return true;
  };
  if (kind == "claude" && is({"auth", "status"})) {
    auto method = state("claude");
    // This status exits with 0 even when signed out and leaves the answer to loggedIn; codex's
    // returns 1 instead.
    nlohmann::json out{{"loggedIn", method.has_value()}};
    if (method) out["authMethod"] = "claude.ai";
    say(out.dump(2) + "\n");
    return 0;
  }
  if (kind == "claude" && is({"auth", "login"})) return claude_login();
  if (kind == "claude" && is({"auth", "logout"})) {
    forget("claude");
    say("Successfully logged out from your Anthropic account.\n");
    return 0;
  }
  if (kind == "codex" && is({"login", "status"})) {
    auto method = state("codex");
    if (!method) {
      say("Not logged in\n");
      return 1;
    }
    say(*method == "api_key" ? "Logged in using an API key - sk-***\n" : "Logged in using ChatGPT\n");
    return 0;
  }
  if (kind == "codex" && is({"login", "--device-auth"})) return codex_device_login();
  if (kind == "codex" && is({"login", "--with-api-key"})) return codex_key_login();
  if (kind == "codex" && is({"logout"})) {
    forget("codex");
    say("Successfully logged out\n");
    return 0;
  }
  return std::nullopt;
}

}  // namespace fixture
