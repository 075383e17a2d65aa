// The sign-in commands of the agents' programs, as Claude Code's ("auth
// status", "auth login", "auth logout") and Codex's ("login status",
// "login --device-auth", "login --with-api-key", "logout") behave: what
// they print, what they read and the state they keep under
// $HOME/.fixture-sign-in/<kind> ("subscription" or "api_key").
//
// $FIXTURE_SIGN_IN names a JSON file that changes what the login shows and
// takes: {"url": link, "device_code": Codex's code, "code": the code Claude
// Code accepts}. Codex's device login waits until the file
// $HOME/.fixture-sign-in/codex-approved appears, as the real one waits for
// the person on the web page.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fixture {

// The exit status when `args` are a sign-in command of `kind`, else none.
std::optional<int> sign_in(const std::string& kind, const std::vector<std::string>& args);

}  // namespace fixture
