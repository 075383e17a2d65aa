/*
 * Reads, changes and writes the settings record as one JSON file, and puts the provider key in a
 * secret store. A load goes to the file each time and gives the defaults as a whole when a check
 * fails. Both ways of writing, `save_to` and `update`, take the same mutex and end in
 * `save_locked`, while loads take no lock. The profile suffix goes into the folder name and the
 * keychain service name alike, so profiles with different suffixes share neither.
 */
#include "settings/settings.h"

#include <mutex>

#include "base/files/files.h"
#include "common/atomic_file.h"
#include "base/json/write.h"
#include "common/profile.h"
#include "base/utf8/utf8.h"

namespace settings {

// The pointer only selects this overload by its type and is never read. The names must match the
// keys `text()` writes, so a new setting needs a line in both places.
inline auto json_record(const Settings*) {
  using S = Settings;
  return json::record("Settings", json::field("threshold_secs", &S::threshold_secs),
                      json::field("never_send_to_model", &S::never_send_to_model), json::field("model", &S::model),
                      json::field("on_quit", &S::on_quit), json::field("suggest_next_steps", &S::suggest_next_steps),
                      json::field("agents_talk", &S::agents_talk), json::field("talk_level", &S::talk_level),
                      json::field("talk_turns", &S::talk_turns), json::field("talk_rate", &S::talk_rate),
                      json::field("start_without_asking", &S::start_without_asking),
                      json::field("keep_agent_ready", &S::keep_agent_ready), json::field("explain", &S::explain));
}

namespace {

const char* kAccount = "model-provider";
// A settings file is a few hundred bytes; anything past this isn't ours.
constexpr std::size_t kMostSettingsBytes = 1 << 20;

std::string keychain_service(const env::Env& env) { return "dev.panex.wendle" + profile::suffix(env); }

std::filesystem::path folder(const env::Env& env) { return config_dir(env) / ("wendle" + profile::suffix(env)); }

// Allocated once and never freed, so a thread still saving while the process exits can't lock a
// destroyed mutex.
std::mutex& write_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The caller must already hold `write_lock()`. `std::mutex` isn't recursive, which is why `update`
// comes here and not through `save_to`.
std::expected<void, std::error_code> save_locked(const Settings& s, const std::filesystem::path& at) {
  std::error_code ec;
  if (at.has_parent_path()) std::filesystem::create_directories(at.parent_path(), ec);
  if (ec) return std::unexpected(ec);
  return atomic_file::write(at, s.text(), 0600);
}

}  // namespace

Settings Settings::load() { return load_from(path()); }

Settings Settings::load_from(const std::filesystem::path& at) {
  auto text = files::read(at, kMostSettingsBytes, files::Links::follow);
  if (!text || !utf8::valid(*text)) return {};
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return {};
  // A record that doesn't decode gives the defaults for every setting, not just for the bad one.
  return json::decode<Settings>(*value).value_or(Settings{});
}

std::string Settings::text() const {
  // The ordered type keeps keys in the order they are assigned, where plain `json` would sort
  // them. An unset optional is written as null, so its key still appears.
  nlohmann::ordered_json o;
  o["threshold_secs"] = threshold_secs ? nlohmann::ordered_json(*threshold_secs) : nlohmann::ordered_json();
  o["never_send_to_model"] = never_send_to_model;
  o["model"] = model ? nlohmann::ordered_json(*model) : nlohmann::ordered_json();
  o["on_quit"] = json::word(on_quit);
  o["suggest_next_steps"] = suggest_next_steps;
  o["agents_talk"] = agents_talk;
  o["talk_level"] = json::word(talk_level);
  o["talk_turns"] = talk_turns;
  o["talk_rate"] = talk_rate;
  o["start_without_asking"] = start_without_asking;
  o["keep_agent_ready"] = keep_agent_ready;
  o["explain"] = explain;
  return json::pretty(o);
}

std::expected<void, std::error_code> Settings::save() const { return save_to(path()); }

// Writes the whole record, so saving a copy loaded earlier also puts back its old values for
// settings changed since; `update` avoids that.
std::expected<void, std::error_code> Settings::save_to(const std::filesystem::path& at) const {
  std::lock_guard<std::mutex> hold(write_lock());
  return save_locked(*this, at);
}

std::expected<Settings, std::error_code> update(const std::function<void(Settings&)>& change,
                                                const std::filesystem::path& at) {
  // Held from the load to the write, so a second change starts from the first one's result.
  // `change` runs under it and must not call `save` or `update`, which would lock the same mutex
  // again.
  std::lock_guard<std::mutex> hold(write_lock());
  Settings s = Settings::load_from(at);
  change(s);
  if (auto saved = save_locked(s, at); !saved) return std::unexpected(saved.error());
  return s;
}

std::filesystem::path config_dir(const env::Env& env) {
  if (auto config = env.value("XDG_CONFIG_HOME")) return *config;
  if (auto home = env.get("HOME")) return std::filesystem::path(*home) / ".config";
  return ".";
}

std::filesystem::path path(const env::Env& env) { return folder(env) / "settings.json"; }

std::filesystem::path panex_config_path(const env::Env& env) { return folder(env) / "panex.toml"; }

bool exists() {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link counts as existing; with `ec`
  // a failed look doesn't throw.
  return std::filesystem::exists(std::filesystem::symlink_status(path(), ec));
}

std::expected<void, std::string> set_provider_key(const std::string& key, secret_store::Store& store,
                                                  const env::Env& env) {
  if (key.empty()) return clear_provider_key(store, env);
  return store.set(keychain_service(env), kAccount, key);
}

std::expected<void, std::string> set_provider_key(const std::string& key) {
  auto store = secret_store::FileStore::standard();
  return set_provider_key(key, store);
}

std::expected<void, std::string> clear_provider_key(secret_store::Store& store, const env::Env& env) {
  return store.remove(keychain_service(env), kAccount);
}

std::expected<void, std::string> clear_provider_key() {
  auto store = secret_store::FileStore::standard();
  return clear_provider_key(store);
}

}  // namespace settings
