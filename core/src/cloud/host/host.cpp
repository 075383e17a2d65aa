#include "cloud/host/host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "base/utf8/utf8.h"
#include "cloud/wire/wire.h"
#include "session/locate.h"

namespace cloud::host {

using Json = nlohmann::json;

HostCore::HostCore(Settings settings)
    : socket(std::move(settings.socket)),
      secret(std::move(settings.secret)),
      data(std::move(settings.data)),
      home(std::move(settings.home)),
      panes(std::move(settings.panes)),
      resumed(settings.resumed),
      moved("moved lock", std::move(settings.moved)),
      env_(settings.env),
      clock_(settings.clock),
      local_limit_(settings.local_limit) {}

std::shared_ptr<HostCore> HostCore::make(Settings settings) {
  std::shared_ptr<HostCore> core(new HostCore(std::move(settings)));
  core->me_ = core;
  return core;
}

int64_t HostCore::now() const { return std::max<int64_t>(wire::now(*clock_), 0); }

void HostCore::with_moved(const std::function<void(moved::Book&)>& change) {
  auto book = moved.lock();
  change(*book);
  save_moved(*book);
}

std::expected<void, std::error_code> HostCore::change_moved(const std::function<bool(moved::Book&)>& change) {
  auto book = moved.lock();
  moved::Book before = *book;
  if (!change(*book)) return {};
  auto saved = save_moved(*book);
  if (!saved) *book = std::move(before);
  return saved;
}

std::expected<void, std::error_code> HostCore::save_moved(const moved::Book& book) {
  auto saved = book.save(data / "moved.json");
  if (!saved) {
    // Not fmt::print, which throws when standard error is a file on the same full disk.
    std::fputs(fmt::format("host: moved.json: {}\n", saved.error().message()).c_str(), stderr);
  }
  moved_changed.store(true, std::memory_order_release);
  return saved;
}

void HostCore::tell(std::string name, Json value) { events.lock()->emplace_back(std::move(name), std::move(value)); }

room::CallResult HostCore::inbox_list() { return inbox_list(ask("inbox.list", Json::object())); }

room::CallResult HostCore::inbox_list(Asked asked) {
  auto listed = reply(std::move(asked));
  if (!listed) return listed;
  std::optional<std::string> pane;
  {
    auto running = sign_in->lock();
    if (running->current && running->current->running()) pane = running->pane;
  }
  Json result = std::move(*listed);
  if (result.is_null()) result = Json::object();
  if (!result.is_object()) return result;
  Json& entries = result["entries"];
  if (entries.is_array() && pane) {
    Json kept = Json::array();
    for (auto& entry : entries) {
      const Json* id = entry.is_object() && entry.contains("pane_id") ? &entry["pane_id"] : nullptr;
      if (id != nullptr && id->is_string() && id->get<std::string>() == *pane) continue;
      kept.push_back(std::move(entry));
    }
    entries = std::move(kept);
  }
  return result;
}

sign_in::Machine HostCore::sign_ins() const { return sign_in::Machine{home, data, panes, env_, clock_}; }

Json HostCore::agents() {
  auto statuses = signed_.with([](const auto& s) { return s; });
  std::optional<sign_in::SignIn> current = sign_in->with([](const sign_in::Running& r) { return r.current; });
  auto remembered = sign_in::Remembered::load(data);
  auto one = [&](sign_in::Kind kind, const sign_in::Status& status) {
    const sign_in::SignIn* of_kind = current && current->kind == kind ? &*current : nullptr;
    return sign_in::agent_json(which(sign_in::word(kind), environment()).has_value(), status, of_kind,
                               remembered.of(kind));
  };
  return Json{{"claude", one(sign_in::Kind::claude, statuses[0])}, {"codex", one(sign_in::Kind::codex, statuses[1])}};
}

bool HostCore::signing_in() {
  auto running = sign_in->lock();
  return running->current && running->current->running();
}

std::optional<Json> HostCore::sign_in_now() {
  auto running = sign_in->lock();
  if (!running->current) return std::nullopt;
  const sign_in::SignIn& s = *running->current;
  const int64_t shown_for = s.state == "failed" ? 600 : 30;
  if (s.ended_at && now() - *s.ended_at >= shown_for) return std::nullopt;
  return s.json();
}

void HostCore::refresh_agents() {
  auto machine = sign_ins();
  std::array<sign_in::Status, 2> read{machine.status(sign_in::Kind::claude), machine.status(sign_in::Kind::codex)};
  auto remembered = sign_in::Remembered::load(data);
  if (read[0].signed_in && !remembered.claude) {
    (void)sign_in::Remembered::signed_in(sign_in::Remembered::load(data), data, sign_in::Kind::claude, true);
  }
  if (read[1].signed_in && !remembered.codex) {
    (void)sign_in::Remembered::signed_in(sign_in::Remembered::load(data), data, sign_in::Kind::codex, true);
  }
  *signed_.lock() = read;
}

std::string version(const env::Env& env) {
  auto value = env.get("VORN_IMAGE_VERSION");
  return value && utf8::valid(*value) ? *value : "0.0.0";
}

std::optional<std::filesystem::path> which(std::string_view name, const env::Env& env) {
  auto path = env.get("PATH");
  if (!path || !utf8::valid(*path)) return std::nullopt;
  std::string_view rest = *path;
  while (true) {
    auto colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    std::filesystem::path candidate =
        folder.empty() ? std::filesystem::path(name) : std::filesystem::path(folder) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<std::string> session_of(const panex::Flocket& panes, std::string_view kind, const std::string& pane,
                                      const std::string& folder) {
  auto found = kind == "codex" ? session::running_codex(panes, pane, panes.environment())
                               : session::running_in(panes, pane, folder);
  if (!found) return std::nullopt;
  return found->id;
}

std::optional<std::string> text_at(const Json& value, std::string_view key) {
  const Json& found = member_at(value, key);
  return found.is_string() ? std::optional(found.get<std::string>()) : std::nullopt;
}

const Json& member_at(const Json& value, std::string_view key) {
  static const Json none;
  if (!value.is_object()) return none;
  auto it = value.find(key);
  return it != value.end() ? *it : none;
}

bool inside(std::string_view path, const std::filesystem::path& folder) {
  std::filesystem::path p(path);
  auto a = p.begin();
  for (auto b = folder.begin(); b != folder.end(); ++a, ++b) {
    if (b->empty() && std::next(b) == folder.end()) break;  // a trailing "/"
    if (a == p.end() || *a != *b) return false;
  }
  return true;
}

bool plain_name(std::string_view name) {
  return !name.empty() && !name.starts_with('.') && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace cloud::host
