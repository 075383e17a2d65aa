/*
 * Picks the service's address, keeps one client for it and sends questions as JSON with a bearer
 * credential. A call takes the credential from the cache or its source, sends, and retries once
 * after a 401; the final status is then judged into either a cleaned JSON value or a failure kind.
 * The process-wide slot holds the client with the credential source and trust file it should
 * match, and a mismatch leads to a new client at the next request for one.
 */
#include "ai/ai.h"

#include <atomic>

#include "base/http/http.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "base/utf8/utf8.h"
#include "text/text.h"

namespace ai {
namespace {

constexpr std::string_view kDefaultUrl = "https://ai.panex.dev";

// The environment VORN_AI_URL is read from; none until use_env_url.
std::atomic<const env::Env*>& url_env() {
  static std::atomic<const env::Env*> given{nullptr};
  return given;
}

bool digits(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "http://" + a loopback host + ":" + a port, then nothing or a path.
bool loopback_http(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return false;
  url.remove_prefix(kScheme.size());
  for (std::string_view host : {"127.0.0.1:", "localhost:", "[::1]:"}) {
    if (!url.starts_with(host)) continue;
    auto rest = url.substr(host.size());
    return digits(rest.substr(0, rest.find('/')));
  }
  return false;
}

Unanswered kind_of(const http::Error& error) {
  switch (error.kind) {
    case http::Failure::timed_out:
      return Unanswered::TimedOut;
    case http::Failure::unreachable:
    case http::Failure::broken:
      return Unanswered::Offline;
    case http::Failure::unusable:
    case http::Failure::unreadable:
      break;
  }
  return Unanswered::Unreadable;
}

// Every text in the reply without control characters, as the reply comes
// in: its reasons and words reach the person's screens.
void clean_texts(nlohmann::json& value) {
  if (value.is_string())
    value = utf8::without_controls(value.get_ref<const std::string&>(), utf8::Sequences::whole);
  else if (value.is_structured())
    for (auto& inner : value) clean_texts(inner);
}

// Expects the status left after the one retry, so a 401 here is final. The 504 test must precede
// the general 5xx range, or a timeout would be reported as Down. Redirects and other unlisted
// statuses end as Unreadable.
std::expected<nlohmann::json, Unanswered> judge(const http::Response& response) {
  auto status = response.status;
  if (status >= 200 && status <= 299) {
    auto value = json::parse(response.body);
    if (!value) return std::unexpected(Unanswered::Unreadable);
    clean_texts(*value);
    return std::move(*value);
  }
  if (status == 401 || status == 403) return std::unexpected(Unanswered::Refused);
  if (status == 429) return std::unexpected(refusal(Unanswered::TooMany, response.body));
  if (status == 504) return std::unexpected(Unanswered::TimedOut);
  if (status >= 500 && status <= 599) return std::unexpected(Unanswered::Down);
  return std::unexpected(Unanswered::Unreadable);
}

struct Slot {
  std::shared_ptr<Service> client;
  std::shared_ptr<Credentials> credentials;  // the current source; the standard one when empty
  std::optional<std::filesystem::path> trust;
};

locks::Named<Slot>& slot() {
  // Allocated once and not freed, so threads still running while the process exits can use the
  // slot.
  static auto* shared = new locks::Named<Slot>("ai client lock");
  return *shared;
}

}  // namespace

std::string_view name(Unanswered kind) {
  switch (kind) {
    case Unanswered::Off:
      return "Off";
    case Unanswered::TooMany:
      return "TooMany";
    case Unanswered::Offline:
      return "Offline";
    case Unanswered::TimedOut:
      return "TimedOut";
    case Unanswered::Unreadable:
      return "Unreadable";
    case Unanswered::Refused:
      return "Refused";
    case Unanswered::NoService:
      return "NoService";
    case Unanswered::Down:
      return "Down";
    case Unanswered::DailyShare:
      return "DailyShare";
    case Unanswered::BetaFull:
      return "BetaFull";
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // when a new kind lacks a case.
  return "Unreadable";
}

// Keeps the address of the environment, not a copy.
void use_env_url(const env::Env& env) { url_env() = &env; }

std::optional<std::string> service_url() {
  const env::Env* env = url_env();
  if (env == nullptr) return pick_url(std::nullopt);
  auto value = env->get("VORN_AI_URL");
  if (!value) return pick_url(std::nullopt);
  return pick_url(std::string_view(*value));
}

std::optional<std::string> pick_url(std::optional<std::string_view> value) {
  if (value) {
    std::string url(text::trim(*value));
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (!url.empty()) {
      if (url.starts_with("https://") || loopback_http(url)) return url;
      return std::nullopt;
    }
  }
  return std::string(kDefaultUrl);
}

// Falls back to the given kind whenever the body is not an object with a known text under "error",
// so a malformed body still gives an answer.
Unanswered refusal(Unanswered kind, std::string_view body) {
  auto value = json::parse(body);
  if (!value || !value->is_object()) return kind;
  auto error = value->find("error");
  if (error == value->end() || !error->is_string()) return kind;
  if (*error == "daily_limit") return Unanswered::DailyShare;
  if (*error == "beta_full") return Unanswered::BetaFull;
  return kind;
}

// Trailing slashes are cut because call() appends the path directly; paths therefore bring their
// own leading "/".
Service::Service(std::string base, std::shared_ptr<Credentials> credentials, std::optional<std::filesystem::path> trust,
                 clocks::Clock& clock)
    : base_(std::move(base)), credentials_(std::move(credentials)), trust_(std::move(trust)), clock_(clock) {
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

std::expected<std::string, Unanswered> Service::bearer() {
  // Read before the credential is fetched, so its lifetime counts from before a slow fetch rather
  // than after it.
  auto now = clock_.now();
  {
    // The inner block releases the lock before obtain() runs. Two threads that find the cache
    // expired may both fetch; the later store wins, and each returns the bearer it fetched.
    auto cached = cached_.lock();
    if (*cached && now < (*cached)->expires) return (*cached)->bearer;
  }
  auto fresh = credentials_->obtain(now);
  if (!fresh) return std::unexpected(fresh.error());
  // Copied out first, because the next line moves the credential into the cache.
  auto bearer = fresh->bearer;
  *cached_.lock() = std::move(*fresh);
  return bearer;
}

void Service::forget_bearer() { cached_.lock()->reset(); }

std::expected<nlohmann::json, Unanswered> Service::call(std::string_view path, const nlohmann::json& body,
                                                        milliseconds limit) {
  http::Request request{.url = base_ + std::string(path), .body = json::wire(body)};
  // Both sends get the full limit, so a retried call can last about twice as long.
  http::Options options{.limit = limit, .trust = trust_};
  for (bool retried = false;; retried = true) {
    // The local variable hides the method's name, hence the explicit this.
    auto bearer = this->bearer();
    if (!bearer) return std::unexpected(bearer.error());
    // Set inside the loop because the retry may carry a different bearer.
    request.headers = {{"Authorization", "Bearer " + *bearer}, {"Accept", "application/json"}};
    auto response = http::send(request, options);
    if (!response) return std::unexpected(kind_of(response.error()));
    // A first 401 may mean that the stored credential was replaced while the old one was cached,
    // so the cache is dropped and the source asked again. A second 401 goes to judge, which ends
    // the loop.
    if (response->status == 401 && !retried) {
      forget_bearer();
      continue;
    }
    return judge(*response);
  }
}

// Leaves the current client in place; shared() notices the change by comparison. A null source
// makes shared() fall back to the standard one.
void use_credentials(std::shared_ptr<Credentials> credentials, std::optional<std::filesystem::path> trust) {
  auto held = slot().lock();
  held->credentials = std::move(credentials);
  held->trust = std::move(trust);
}

std::shared_ptr<Service> shared(const std::string& base) {
  auto held = slot().lock();
  // Stored in the slot, so later calls compare against the same object and keep the client with
  // its cached credential.
  if (!held->credentials) held->credentials = Keychain::standard();
  auto& client = held->client;
  // Sources are compared by address, which can't be reused while the client still owns its source.
  // Callers holding the replaced client can go on using it. An address with a trailing slash would
  // differ from the stripped base() and cause a new client at each call, so pass one from
  // pick_url.
  if (!client || client->base() != base || &client->credentials() != held->credentials.get() ||
      client->trust() != held->trust)
    client = std::make_shared<Service>(base, held->credentials, held->trust);
  return client;
}

}  // namespace ai
