// The person's choices and where the service keeps them: the settings
// folder (wendle + profile suffix under the config home), `settings.json`
// in it, and the keychain item with the AI provider's key.
//
// Settings are read from the file at every use (a reader that looks every
// second keeps them in a `settings::Kept`, which reads again on a change):
//   auto s = settings::Settings::load();
//   auto saved = settings::update([](settings::Settings& s) { s.explain = true; });
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "base/env/env.h"
#include "base/json/decode.h"
#include "common/secret_store.h"
#include "settings/talk_level.h"

namespace settings {

enum class OnQuit { ask, keep, stop };
inline auto json_enum(const OnQuit*) {
  return json::words<OnQuit>({{"ask", OnQuit::ask}, {"keep", OnQuit::keep}, {"stop", OnQuit::stop}});
}

struct Settings {
  std::optional<uint64_t> threshold_secs = 30;  // none: never alert
  bool never_send_to_model = false;
  std::optional<std::string> model;  // none: the default model
  OnQuit on_quit = OnQuit::ask;
  bool suggest_next_steps = false;
  bool agents_talk = true;
  settings::TalkLevel talk_level = settings::TalkLevel::questions_freely;
  uint32_t talk_turns = 6;
  uint32_t talk_rate = 10;
  bool start_without_asking = false;
  bool keep_agent_ready = true;
  bool explain = false;

  bool operator==(const Settings&) const = default;

  // Never fail: a missing or unreadable file gives every default.
  static Settings load();
  static Settings load_from(const std::filesystem::path& path);

  // The whole record as pretty JSON, replacing the file atomically (0600).
  std::expected<void, std::error_code> save() const;
  std::expected<void, std::error_code> save_to(const std::filesystem::path& path) const;

  // The file's text: keys in record order, two-space indent, no final line feed.
  std::string text() const;
};

// $XDG_CONFIG_HOME when set and not empty; else .config in $HOME (when
// set, even empty); else ".".
std::filesystem::path config_dir(const env::Env& env = env::process());
std::filesystem::path path(const env::Env& env = env::process());               // settings.json in the settings folder
std::filesystem::path panex_config_path(const env::Env& env = env::process());  // panex.toml in the settings folder
bool exists();

// Loads, changes and saves under one process-wide lock, so two changes
// never lose each other. Gives the saved record.
std::expected<Settings, std::error_code> update(const std::function<void(Settings&)>& change,
                                                const std::filesystem::path& at = path());

// The AI provider's key in the keychain item "dev.panex.wendle"+suffix /
// "model-provider". An empty key removes the item; removing a missing
// item succeeds.
std::expected<void, std::string> set_provider_key(const std::string& key, secret_store::Store& store,
                                                  const env::Env& env = env::process());
std::expected<void, std::string> set_provider_key(const std::string& key);
std::expected<void, std::string> clear_provider_key(secret_store::Store& store, const env::Env& env = env::process());
std::expected<void, std::string> clear_provider_key();

}  // namespace settings
