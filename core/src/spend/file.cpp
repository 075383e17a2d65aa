// spend.json: read once when the ledger opens, written whole at each change.
#include "common/atomic_file.h"
#include "base/json/decode.h"
#include "base/json/state_file.h"
#include "base/json/write.h"
#include "settings/settings.h"
#include "spend/spend.h"

namespace spend {

inline auto json_record(const Tokens*) {
  return json::record("Tokens", json::required("input", &Tokens::input), json::required("output", &Tokens::output),
                      json::required("cache_read", &Tokens::cache_read),
                      json::required("cache_write", &Tokens::cache_write));
}

namespace {

namespace fs = std::filesystem;

// Used as the file writes it: the set of unpriced models as a list.
struct UsedText {
  Tokens tokens;
  double usd = 0;
  std::uint64_t unpriced = 0;
  std::map<std::string, std::uint64_t> models;
  std::vector<std::string> unpriced_models;
};

// These keys are the ones used_text writes, so the two must change together: a required key that
// the writer leaves out makes the file's entry fail to decode.
inline auto json_record(const UsedText*) {
  using U = UsedText;
  return json::record("Used", json::required("tokens", &U::tokens), json::required("usd", &U::usd),
                      json::required("unpriced", &U::unpriced), json::required("models", &U::models),
                      json::required("unpriced_models", &U::unpriced_models));
}

}  // namespace

// Decodes through UsedText and then moves the parts over. Building the set from the list drops
// repeats, so a model listed twice in the file is held once.
std::expected<Used, std::string> json_decode(const nlohmann::json& value, const Used*) {
  auto text = json::decode<UsedText>(value);
  if (!text) return std::unexpected(text.error());
  return Used{text->tokens, text->usd, text->unpriced, std::move(text->models),
              std::set<std::string>(text->unpriced_models.begin(), text->unpriced_models.end())};
}

inline auto json_record(const Kept*) {
  return json::record("Kept", json::required("target", &Kept::target), json::required("kind", &Kept::kind),
                      json::required("used", &Kept::used));
}

inline auto json_record(const Saved*) {
  return json::record("Saved", json::field("limit", &Saved::limit), json::field("day", &Saved::day),
                      json::field("kept", &Saved::kept));
}

namespace {

// The 0 has to go here because limit_of divides by the limit it is given.
std::expected<Saved, std::string> decode_saved(std::string_view text) {
  auto saved = json::read<Saved>(text);
  if (!saved) return std::unexpected(saved.error());
  if (saved->limit == 0) saved->limit.reset();  // no limit is none, never a limit of 0
  return saved;
}

// An ordered_json keeps the order of insertion, so the keys come out in the order they are set
// below.
nlohmann::ordered_json used_text(const Used& used) {
  nlohmann::ordered_json models = nlohmann::ordered_json::object();
  for (const auto& [name, n] : used.models) models[name] = n;
  nlohmann::ordered_json out;
  out["tokens"] = {{"input", used.tokens.input},
                   {"output", used.tokens.output},
                   {"cache_read", used.tokens.cache_read},
                   {"cache_write", used.tokens.cache_write}};
  out["usd"] = used.usd;
  out["unpriced"] = used.unpriced;
  out["models"] = std::move(models);
  out["unpriced_models"] = used.unpriced_models;
  return out;
}

}  // namespace

// When load_state gives nothing, the ledger starts from a default Saved. The path is set either
// way, so a later save goes to the same file.
Ledger Ledger::open(const fs::path& path) {
  Ledger ledger;
  ledger.path = path;
  if (auto saved = json::load_state<Saved>(path, "spend", decode_saved)) ledger.saved = std::move(*saved);
  return ledger;
}

std::string Ledger::text() const {
  nlohmann::ordered_json kept = nlohmann::ordered_json::object();
  for (const auto& [path, k] : saved.kept) {
    nlohmann::ordered_json one;
    one["target"] = k.target;
    one["kind"] = k.kind;
    one["used"] = used_text(k.used);
    kept[path] = std::move(one);
  }
  nlohmann::ordered_json out;
  // A default-built json value is null, so no limit is written as null and the key is still there.
  out["limit"] = saved.limit ? nlohmann::ordered_json(*saved.limit) : nlohmann::ordered_json();
  out["day"] = saved.day;
  out["kept"] = std::move(kept);
  return json::pretty(out);
}

// Makes the missing folders first. A bare file name has no parent and skips that step, leaving ec
// clear. Mode 0600 lets only the file's owner read and write it.
std::expected<void, std::error_code> Ledger::save() const {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ec);
  return atomic_file::write(path, text(), 0600);
}

// Opened once, on the first call, even when several threads call together. The ledger is never
// deleted, so the reference holds until the process ends. The file sits beside the settings file:
// "/a/settings.json" would give "/a/spend.json".
locks::Named<Ledger>& shared() {
  static auto* ledger =
      new locks::Named<Ledger>("spend lock", Ledger::open(settings::path().replace_filename("spend.json")));
  return *ledger;
}

}  // namespace spend
