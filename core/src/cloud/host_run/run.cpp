// The host's start: everything the loop needs, in order, then the loop.
#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "base/utf8/utf8.h"
#include "cloud/host_run/host_run.h"
#include "cloud/keys/keys.h"
#include "cloud/seal/seal.h"
#include "cloud/sign_in/sign_in.h"
#include "cloud/store/host.h"
#include "cloud/wire/wire.h"
#include "settings/settings.h"
#include "threads/threads.h"

namespace cloud::host {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kRelay = "https://relay.panex.dev";

std::atomic<bool>* g_stop = nullptr;

void on_signal(int) {
  if (g_stop != nullptr) g_stop->store(true);
}

std::optional<std::string> text_env(const env::Env& env, const char* name) {
  auto value = env.get(name);
  return value && utf8::valid(*value) ? value : std::nullopt;
}

// Whether `path` is `home` or lies below it, compared by whole components.
bool below(const fs::path& path, const fs::path& home) {
  auto inside = path.lexically_normal().lexically_relative(home.lexically_normal());
  return path.is_absolute() && !inside.empty() && *inside.begin() != "..";
}

// The host's environment with its folders those of its own home: a config,
// data or state folder a desktop around it set elsewhere (the Mac's own)
// would have the host's service adopt the Mac's pane server.
const env::Env& own_home_env(const env::Env& env) {
  static const env::Fixed own = [&] {
    env::Fixed made(env);
    auto home = text_env(env, "HOME");
    if (!home || !home->starts_with('/')) return made;
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"}, {"XDG_STATE_HOME", ".local/state"}};
    for (const auto& [name, standard] : folders) {
      auto set = text_env(env, name);
      if (!set || !below(*set, *home)) made.set(name, (fs::path(*home) / standard).string());
    }
    return made;
  }();
  return own;
}

// What the host's children start from: the host's environment without the
// machine token, which only the host's own calls to the control service
// carry. The local service, its pane server and every pane inherit this.
const env::Env& children_env(const env::Env& env) {
  static const env::Fixed children = [&] {
    env::Fixed made(env);
    made.unset("VORN_MACHINE_TOKEN");
    return made;
  }();
  return children;
}

std::expected<process::Child, std::string> start_local(const std::string& socket, const std::string& secret,
                                                       const env::Env& env) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  process::Command command{.program = exe.string(), .args = {"serve"}, .from = &children_env(env)};
  command.env = {{"VORN_EXIT_WITH_APP", "1"}, {"VORN_SOCKET", socket}, {"VORN_TASK_ROOT", room::workspace(env)}};
  auto child = process::spawn(
      command, {.in = process::Stream::pipe, .out = process::Stream::inherit, .err = process::Stream::inherit});
  if (!child) return std::unexpected(fmt::format("Vorn's service didn't start ({})", child.error()));
  if (child->in.get() < 0) return std::unexpected(std::string("no stdin"));
  const std::string line = secret + "\n";
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(child->in.get(), line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(std::string(std::strerror(n < 0 ? errno : EPIPE)));
    done += size_t(n);
  }
  return std::move(*child);
}

// Asks until the local service's own terminals are up, or the host is stopped.
bool terminals_up(HostCore& core, clocks::Clock& clock, const std::atomic<bool>& stop) {
  const auto deadline = clock.now() + 120s;
  while (!stop.load()) {
    auto status = core.local("setup.status", Json::object());
    if (status && text_at(*status, "state") == "ready") return true;
    if (clock.now() >= deadline) return false;
    clock.sleep(500ms);
  }
  return false;
}

// The host runs no ready agent of its own.
void settle_settings(HostCore& core) {
  auto settings = core.local("settings.get", Json::object());
  if (!settings || member_at(*settings, "keep_agent_ready") != true) return;
  (void)core.local("settings.set",
                   Json{{"threshold_secs", member_at(*settings, "threshold_secs")}, {"keep_agent_ready", false}});
}

// Whether no agent runs in the local service's own terminals.
bool cold_start(HostCore& core) {
  auto listed = core.local("inbox.list", Json::object());
  const Json& entries = listed ? member_at(*listed, "entries") : member_at(Json(nullptr), "entries");
  if (!entries.is_array()) return true;
  return std::ranges::none_of(entries, [](const Json& entry) { return text_at(entry, "origin") == "vorn"; });
}

void start_resume(HostCore& core, const resume::Resume& list) {
  std::vector<std::string> asked;
  for (auto& [question, target, offer] : core.moved.with([](const moved::Book& book) { return book.kept(); })) {
    asked.push_back(target);
  }
  (void)threads::try_spawn([panes = core.panes, rows = list.agents, asked = std::move(asked)] {
    for (const auto& [name, why] : resume::restore(panes, rows, asked)) {
      fmt::print(stderr, "host: {} didn't come back: {}\n", name, why);
    }
  });
}

}  // namespace

std::optional<std::string> run() {
  const env::Env& env = own_home_env(env::process());
  // A closed connection (the relay's, the local service's) fails its one
  // request, never the host.
  signal(SIGPIPE, SIG_IGN);
  // Whatever signal ends the host, it ends its service, that service's pane
  // server and the agents in it first: set before anything is started.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  g_stop = stop.get();
  for (int ending : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(ending, on_signal);
  const fs::path data = keys::host_data(env);
  std::error_code ec;
  fs::create_directories(data, ec);
  // The identity, the keys' files and the agents' records: the owner's alone.
  if (!ec) fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return fmt::format("{}: {}", data.string(), ec.message());
  const auto relay_url = text_env(env, "VORN_RELAY_URL");
  relay::Relay relay(relay_url ? *relay_url : std::string(kRelay));
  auto control = control::Control::for_machine(env);

  auto loaded = store::HostIdentity::load(data / "host.json");
  if (!loaded) return loaded.error().text;
  store::HostIdentity identity;
  if (*loaded) {
    identity = std::move(**loaded);
  } else {
    auto fresh = store::HostIdentity::fresh();
    if (!fresh) return std::string(seal::to_string(fresh.error()));
    identity = std::move(*fresh);
    if (auto saved = identity.save(data / "host.json"); !saved) return saved.error().message();
  }

  const std::string socket =
      text_env(env, "VORN_HOST_SOCKET").value_or(fmt::format("/tmp/vorn-host-{}.sock", getpid()));
  auto secret = seal::random_hex(32);
  if (!secret) return std::string(seal::to_string(secret.error()));
  auto local = start_local(socket, *secret, env);
  if (!local) return local.error();

  const auto resumed = resume::Resume::load(data / "resume.json");
  Settings settings{socket,
                    *secret,
                    data,
                    text_env(env, "HOME").value_or("/data/home"),
                    panex::Owned::vorn(settings::panex_config_path(env), children_env(env)),
                    moved::Book::load(data / "moved.json")};
  settings.resumed = !resumed.agents.empty();
  auto core = HostCore::make(std::move(settings));
  sign_in::forget_old_token(data);

  if (!terminals_up(*core, clocks::real(), *stop)) {
    end_local(*core, *local);
    if (stop->load()) return std::nullopt;
    return std::string("Vorn's terminals didn't start within two minutes.");
  }
  settle_settings(*core);
  core->refresh_agents();
  const bool cold = cold_start(*core);
  if (cold && !resumed.agents.empty()) start_resume(*core, resumed);

  auto made =
      // The room names its relay as the client keeps it, without a scheme: the Mac hands that to its phones.
      room::Room::with_clock(identity, relay.host(), core, [] { return wire::now(); });
  if (!made) {
    end_local(*core, *local);
    return std::string(seal::to_string(made.error()));
  }
  made->facts.version = version(env);
  made->facts.agents = core->agents();
  for (auto& [question, target, offer] : core->moved.with([](const moved::Book& book) { return book.kept(); })) {
    made->keep(question, target, offer);
  }

  Loop loop{.core = core,
            .room = std::move(*made),
            .relay = std::move(relay),
            .control = std::move(control),
            .resume = resumed,
            .cold = cold,
            .env = &env,
            .stop = stop,
            .local = std::move(*local)};
  loop.begin();
  std::optional<std::string> failed;
  while (true) {
    auto next = loop.pass();
    if (!next) failed = next.error();
    if (!next || *next == Loop::Next::end) break;
  }
  loop.shut_down();
  return failed;
}

}  // namespace cloud::host
