#include "cloud/sign_in/sign_in.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/files/files.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "base/utf8/utf8.h"
#include "cloud/seal/seal.h"
#include "cloud/store/store.h"
#include "cloud/wire/wire.h"
#include "common/failure_code.h"
#include "panex/verbs.h"
#include "setup_agents/setup_agents.h"
#include "text/text.h"
#include "threads/threads.h"

namespace cloud::sign_in {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Error = std::pair<std::string, std::string>;

namespace {

constexpr int64_t kLasts = 900;
constexpr auto kFollowEvery = std::chrono::milliseconds(700);
constexpr uint32_t kFollowLines = 200;
constexpr auto kPromptWait = std::chrono::seconds(5);
constexpr auto kPromptEvery = std::chrono::milliseconds(150);
constexpr size_t kMostSettings = size_t{16} << 20;

const Error kNotFinished{std::string(failure_code::sign_in_failed), "The sign-in didn't finish. Try again."};
const Error kWrongCode{std::string(failure_code::wrong_code),
                       "That isn't the whole code. Copy all of it from the page, including the # in the middle."};

room::CallError refusal(std::string_view code, std::string message) { return {std::string(code), std::move(message)}; }
room::CallError no_sign_in() { return refusal(failure_code::no_sign_in, "That sign-in has ended. Start it again."); }
room::CallError not_installed(Kind kind) {
  return refusal(failure_code::not_installed, fmt::format("{} isn't installed on Di duver.", display_name(kind)));
}
room::CallError bad_key(Kind kind) {
  return refusal(failure_code::bad_key, fmt::format("That doesn't look like an API key for {}.", display_name(kind)));
}
room::CallError not_started(std::string_view why) {
  return refusal(failure_code::sign_in_failed, fmt::format("The sign-in didn't start ({}).", why));
}

void wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

fs::path key_file(const fs::path& data) { return data / "secrets" / "anthropic-api-key"; }

// The key kept for Claude Code, when the file holds one.
std::optional<std::string> kept_key(const fs::path& data) {
  auto bytes = files::read(key_file(data), 4096);
  if (!bytes || bytes->empty()) return std::nullopt;
  return bytes;
}

size_t count_of(std::string_view text, std::string_view phrase) {
  size_t n = 0;
  for (auto at = text.find(phrase); at != std::string_view::npos; at = text.find(phrase, at + phrase.size())) ++n;
  return n;
}

fs::path settings_file(const fs::path& home, const env::Env& env) {
  if (auto dir = env.value("CLAUDE_CONFIG_DIR")) return fs::path(*dir) / ".claude.json";
  return home / ".claude.json";
}

}  // namespace

std::string_view word(Kind kind) { return kind == Kind::claude ? "claude" : "codex"; }
std::string_view display_name(Kind kind) { return kind == Kind::claude ? "Claude Code" : "Codex"; }
std::optional<Kind> kind_of(std::string_view w) {
  if (w == "claude") return Kind::claude;
  if (w == "codex") return Kind::codex;
  return std::nullopt;
}

// ---- one sign-in ----

bool SignIn::running() const { return state == "opening" || state == "waiting_for_user" || state == "checking"; }

void SignIn::end(std::string final_state, std::optional<Error> why, int64_t at) {
  state = std::move(final_state);
  error = std::move(why);
  ended_at = at;
}

void SignIn::typed() {
  state = "checking";
  error.reset();
}

Json SignIn::json() const {
  Json error_json = error ? Json{{"code", error->first}, {"message", error->second}} : Json(nullptr);
  return Json{{"asks_code", kind == Kind::claude},
              {"code", code ? Json(*code) : Json(nullptr)},
              {"error", std::move(error_json)},
              {"expires_at", expires_at},
              {"job", job},
              {"kind", word(kind)},
              {"state", state},
              {"url", url ? Json(*url) : Json(nullptr)}};
}

Saw SignIn::saw(std::string_view screen, int64_t now) {
  if (!running()) return Saw::stop;
  // What is kept from the screen is shown on devices: valid text only.
  const std::string text = utf8::lossy(plain(screen));
  if (kind == Kind::codex) {
    if (!url) {
      auto link = find_link(text);
      auto device = find_device_code(text);
      if (link && device) {
        url = std::move(link);
        code = std::move(device);
        state = "waiting_for_user";
      }
    }
    if (text.find("Successfully logged in") != std::string::npos) return Saw::succeeded;
  } else {
    if (!url) {
      if (auto link = find_claude_link(text)) {
        url = std::move(link);
        state = "waiting_for_user";
      }
    }
    size_t complained = 0;
    for (std::string_view phrase :
         {"That doesn't look like the full code", "That's a web address, not the code",
          "That looks like a verification code", "That address only works in a browser on this machine"}) {
      complained += count_of(text, phrase);
    }
    if (complained > complaints) {
      complaints = static_cast<uint32_t>(std::min<size_t>(complained, UINT32_MAX));
      if (state == "checking") state = "waiting_for_user";
      error = kWrongCode;
    }
    if (text.find("Login successful") != std::string::npos) return Saw::succeeded;
    if (text.find("Couldn't log in") != std::string::npos) {
      end("failed",
          Error{failure_code::code_refused,
                "Claude didn't accept that code. It may be old or already used. Start the sign-in again."},
          now);
      return Saw::stop;
    }
  }
  if (auto status = ended(text)) {
    if (*status == 0) return Saw::succeeded;
    end("failed", kNotFinished, now);
    return Saw::stop;
  }
  if (now > expires_at) {
    end("failed", Error{failure_code::expired, "The sign-in waited too long. Start it again."}, now);
    return Saw::stop;
  }
  return Saw::go_on;
}

Json agent_json(bool installed, const Status& status, const SignIn* current, bool remembered) {
  std::string state = "signed_out";
  if (current != nullptr && current->running()) {
    state = "signing_in";
  } else if (status.signed_in) {
    state = "ready";
  } else if (current != nullptr && current->state == "failed") {
    state = "failed";
  }
  return Json{{"installed", installed},
              {"lapsed", remembered && !status.signed_in},
              {"method", status.method ? Json(*status.method) : Json(nullptr)},
              {"signed_in", status.signed_in},
              {"state", state}};
}

// ---- what is remembered ----

Remembered Remembered::load(const fs::path& data) {
  Remembered out;
  auto bytes = files::read(data / "sign-ins.json", 64 * 1024);
  if (!bytes) return out;
  auto value = json::parse(*bytes);
  if (!value || !value->is_object()) return out;
  auto flag = [&](const char* kind) {
    auto it = value->find(kind);
    if (it == value->end() || !it->is_object()) return false;
    auto before = it->find("signed_in_before");
    return before != it->end() && before->is_boolean() && before->get<bool>();
  };
  out.claude = flag("claude");
  out.codex = flag("codex");
  return out;
}

std::expected<void, std::error_code> Remembered::signed_in(Remembered loaded, const fs::path& data, Kind kind,
                                                           bool value) {
  (kind == Kind::claude ? loaded.claude : loaded.codex) = value;
  Json file{
      {"claude", {{"signed_in_before", loaded.claude}}}, {"codex", {{"signed_in_before", loaded.codex}}}, {"v", 1}};
  return store::write_private(data / "sign-ins.json", json::wire(file));
}

void forget_old_token(const fs::path& data) {
  std::error_code ec;
  fs::remove(data / "secrets" / "claude-oauth", ec);
}

// ---- the machine ----

int64_t Machine::now() const { return std::max<int64_t>(wire::now(*clock), 0); }

Result Machine::start(const std::shared_ptr<Slot>& slot, Kind kind) const {
  auto program = which(word(kind), environment());
  if (!program) return std::unexpected(not_installed(kind));
  {
    auto running = slot->lock();
    if (running->current && running->current->running() && running->current->kind == kind) {
      return running->current->json();
    }
    close(*running);
  }
  auto opened = panex::open_workspace(panes, home.string(), std::string(word(kind)) + "-sign-in");
  if (!opened) return std::unexpected(not_started(opened.error().text()));

  // The shell's prompt, for at most a few seconds; the line goes in regardless.
  for (auto deadline = clock->now() + kPromptWait; clock->now() < deadline; clock->sleep(kPromptEvery)) {
    auto shown = panex::read_pane(panes, opened->root_pane, 5);
    if (!shown) continue;
    bool prompt = std::ranges::any_of(text::lines(*shown), [](std::string_view line) {
      line = text::trim_end(line);
      return !line.empty() && std::string_view("$%#>").find(line.back()) != std::string_view::npos;
    });
    if (prompt) break;
  }

  auto typed = panes.run({"pane", "run", opened->root_pane, "--", login_line(kind, *program)});
  if (!typed) {
    (void)panes.run({"workspace", "close", opened->workspace_id});
    return std::unexpected(not_started(typed.error().text()));
  }

  auto job = seal::random_hex(16);
  if (!job) {
    (void)panes.run({"workspace", "close", opened->workspace_id});
    return std::unexpected(not_started(seal::to_string(job.error())));
  }
  SignIn made;
  made.job = *job;
  made.state = "opening";
  made.expires_at = now() + kLasts;
  made.kind = kind;
  Json answer = made.json();
  {
    auto running = slot->lock();
    running->current = std::move(made);
    running->pane = opened->root_pane;
    running->workspace = opened->workspace_id;
  }
  Machine copy = *this;
  std::string pane = opened->root_pane;
  std::string job_id = *job;
  // Without a follower the sign-in can't be watched: it ends at once.
  if (!threads::try_spawn([copy, slot, job_id, pane] { copy.follow(slot, job_id, pane); })) {
    auto running = slot->lock();
    if (running->current && running->current->job == job_id) {
      running->current->end("failed", kNotFinished, now());
      close(*running);
      return running->current->json();
    }
  }
  return answer;
}

void Machine::follow(const std::shared_ptr<Slot>& slot, const std::string& job, const std::string& pane) const {
  while (true) {
    clock->sleep(kFollowEvery);
    auto shown = panex::read_pane(panes, pane, kFollowLines);
    std::optional<Kind> succeeded;
    {
      auto running = slot->lock();
      if (!running->current || running->current->job != job) return;
      SignIn& signing = *running->current;
      if (!signing.running()) {
        close(*running);
        return;
      }
      if (!shown) {
        signing.end("failed", kNotFinished, now());
        close(*running);
        return;
      }
      switch (signing.saw(*shown, now())) {
        case Saw::go_on:
          continue;
        case Saw::stop:
          close(*running);
          return;
        case Saw::succeeded:
          succeeded = signing.kind;
          break;
      }
    }
    Status read = status(*succeeded);
    auto running = slot->lock();
    if (!running->current || running->current->job != job) return;
    if (read.signed_in) {
      running->current->end("done", std::nullopt, now());
      (void)Remembered::signed_in(Remembered::load(data), data, *succeeded, true);
    } else {
      running->current->end("failed", kNotFinished, now());
    }
    close(*running);
    return;
  }
}

void Machine::close(Running& running) const {
  if (auto pane = std::exchange(running.pane, std::nullopt)) (void)panex::send_pane_keys(panes, *pane, {"ctrl+c"});
  if (auto workspace = std::exchange(running.workspace, std::nullopt)) {
    (void)panes.run({"workspace", "close", *workspace});
  }
  if (running.current && running.current->running()) {
    running.current->end("cancelled", Error{failure_code::cancelled, "Sign-in cancelled."}, now());
  }
}

Result Machine::input(Slot& slot, std::string_view job, std::string text) const {
  auto running = slot.lock();
  auto takes_code = [&] {
    const auto& c = running->current;
    return c && c->job == job && (c->state == "waiting_for_user" || c->state == "checking") && c->kind == Kind::claude;
  };
  if (!takes_code()) {
    wipe(text);
    return std::unexpected(no_sign_in());
  }
  SignIn& signing = *running->current;
  auto code = clean_input(text);
  wipe(text);
  if (!code) {
    signing.error = kWrongCode;
    return signing.json();
  }
  if (!running->pane) {
    wipe(*code);
    return std::unexpected(no_sign_in());
  }
  bool sent = panex::send_text(panes, *running->pane, *code).has_value() &&
              panex::send_pane_keys(panes, *running->pane, {"enter"}).has_value();
  wipe(*code);
  if (sent) {
    signing.typed();
  } else {
    signing.end("failed", kNotFinished, now());
  }
  return signing.json();
}

Result Machine::cancel(Slot& slot, std::string_view job) const {
  auto running = slot.lock();
  if (!running->current || running->current->job != job) return std::unexpected(no_sign_in());
  close(*running);
  return running->current->json();
}

Result Machine::set_api_key(Kind kind, std::string key) const {
  auto cleaned = clean_input(key);
  wipe(key);
  if (!cleaned) return std::unexpected(bad_key(kind));
  std::string k = std::move(*cleaned);
  auto refuse = [&](room::CallError why) -> Result {
    wipe(k);
    return std::unexpected(std::move(why));
  };
  if (kind == Kind::codex) {
    if (k.size() < 20 || !k.starts_with("sk-")) return refuse(bad_key(kind));
    auto program = which("codex", environment());
    if (!program) return refuse(not_installed(kind));
    auto ran = run_briefly(*program, {"login", "--with-api-key"}, home, k, environment());
    if (!ran || !ran->ok) return refuse(refusal(failure_code::sign_in_failed, "Codex didn't take that key."));
  } else {
    if (k.size() < 30 || !k.starts_with("sk-ant-")) return refuse(bad_key(kind));
    if (auto kept = store::write_private(key_file(data), k); !kept) {
      return refuse(
          refusal(failure_code::sign_in_failed, fmt::format("The key couldn't be kept ({}).", kept.error().message())));
    }
    if (auto approved = approve_claude_key(home, k, true, environment()); !approved) {
      return refuse(
          refusal(failure_code::sign_in_failed, fmt::format("Claude Code's settings ({}).", approved.error())));
    }
  }
  wipe(k);
  (void)Remembered::signed_in(Remembered::load(data), data, kind, true);
  return Json{{"job", nullptr}, {"kind", word(kind)}, {"method", "api_key"}, {"state", "done"}};
}

Result Machine::sign_out(Kind kind, std::string_view what) const {
  if (what.empty()) what = "all";
  if (what != "api_key" && what != "sign_in" && what != "all") {
    return std::unexpected(refusal(failure_code::bad_request, "Sign out of api_key, sign_in or all."));
  }
  if (kind == Kind::claude && what != "sign_in") {
    if (auto key = files::read(key_file(data), 4096)) {
      std::string trimmed(text::trim(*key));
      wipe(*key);
      (void)approve_claude_key(home, trimmed, false, environment());
      wipe(trimmed);
    }
    std::error_code ec;
    fs::remove(key_file(data), ec);
  }
  if (what != "api_key" || kind == Kind::codex) {
    if (auto program = which(word(kind), environment())) {
      std::vector<std::string> args =
          kind == Kind::claude ? std::vector<std::string>{"auth", "logout"} : std::vector<std::string>{"logout"};
      (void)run_briefly(*program, args, home, std::nullopt, environment());
    }
  }
  Status now_status = status(kind);
  (void)Remembered::signed_in(Remembered::load(data), data, kind, now_status.signed_in);
  return Json{{"method", now_status.method ? Json(*now_status.method) : Json(nullptr)},
              {"signed_in", now_status.signed_in}};
}

Status Machine::status(Kind kind) const {
  auto program = which(word(kind), environment());
  if (kind == Kind::codex) {
    if (!program) return {};
    auto ran = run_briefly(*program, {"login", "status"}, home, std::nullopt, environment());
    if (!ran || !ran->ok) return {};
    return {true, text::ascii_lower(ran->out).find("api key") != std::string::npos ? "api_key" : "subscription"};
  }
  bool said = false;
  if (program) {
    auto ran = run_briefly(*program, {"auth", "status"}, home, std::nullopt, environment());
    said = ran && setup_agents::claude_status(ran->out).value_or(false);
  }
  if (kept_key(data)) return {true, "api_key"};
  if (said) return {true, "subscription"};
  return {};
}

std::expected<void, std::string> approve_claude_key(const fs::path& home, std::string_view key, bool approve,
                                                    const env::Env& env) {
  using Ordered = nlohmann::ordered_json;
  const fs::path file = settings_file(home, env);
  Ordered document = Ordered::object();
  std::error_code ec;
  if (fs::exists(fs::symlink_status(file, ec))) {
    auto bytes = files::read(file, kMostSettings, files::Links::follow);
    if (!bytes) return std::unexpected(fmt::format("{} can't be read", file.string()));
    try {
      document = Ordered::parse(*bytes);
    } catch (const Ordered::exception& e) {
      return std::unexpected(std::string(e.what()));
    }
  }
  std::string_view trimmed = text::trim(key);
  std::string mark(trimmed.size() > 20 ? trimmed.substr(trimmed.size() - 20) : trimmed);
  if (!document.is_object()) document = Ordered::object();
  Ordered& responses = document["customApiKeyResponses"];
  if (!responses.is_object()) responses = Ordered{{"approved", Ordered::array()}, {"rejected", Ordered::array()}};
  auto without_mark = [&](const char* name) {
    Ordered list = Ordered::array();
    auto it = responses.find(name);
    if (it != responses.end() && it->is_array()) {
      for (auto& entry : *it) {
        if (!(entry.is_string() && entry.get<std::string>() == mark)) list.push_back(entry);
      }
    }
    return list;
  };
  Ordered approved = without_mark("approved");
  if (approve) approved.push_back(mark);
  responses["rejected"] = without_mark("rejected");
  responses["approved"] = std::move(approved);
  std::fill(mark.begin(), mark.end(), '\0');
  std::string written = document.dump(2, ' ', false, Ordered::error_handler_t::replace) + "\n";
  if (auto saved = store::write_private(file, written); !saved) return std::unexpected(saved.error().message());
  return {};
}

}  // namespace cloud::sign_in
