/*
 * Serves a small cloud-control service from memory: one machine record, the aways told to it, a
 * log of requests and a queue of scripted answers, all behind one mutex. Each accepted connection
 * gets its own detached thread, which holds the shared state and passes its requests to `answer`.
 * There a control path is handled first; any other request is logged, checked for its credential,
 * matched against the scripts and then routed by `service`. Two waits give the mutex up while they
 * sleep, one for a slow answer and one for a pairing invitation, so other requests can end them.
 * The destructor ends both through `stopping`.
 */
#include "control_standin.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "standin_server.h"

namespace services::control {
namespace {

namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = boost::asio::ip::tcp;
using nlohmann::json;

// An answer to give instead of, or ahead of, the usual one. `path` must equal the request's path
// without its query; it is not a prefix.
struct Scripted {
  std::string path;
  std::string say;
  std::chrono::milliseconds delay{0};
  int times = 1;
};

// How long making a machine waits for the invitation of one already up.
constexpr auto kInvitationWait = std::chrono::seconds(10);

// Text that isn't valid UTF-8 is written with replacement characters, where the default handler
// would throw on a test's odd bytes.
std::string wire(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
Reply error(unsigned status, std::string_view word) { return {status, wire({{"error", word}})}; }
// `key` of an object, null for anything else.
json member(const json& value, const char* key) {
  return value.is_object() && value.contains(key) ? value[key] : json();
}

}  // namespace

// Shared by the Standin and the connection threads, so it lives on until the last of them lets go.
// The methods down to `service` take no lock themselves: their caller holds `mutex`.
struct Standin::State {
  Options options;
  Server server;
  std::thread accepting;

  mutable std::mutex mutex;  // "stand-in lock"
  std::condition_variable released;
  // A count rather than a flag: a slow answer notes it when its wait begins and ends once it
  // differs, so a release made earlier doesn't end a later wait.
  std::uint64_t releases = 0;
  bool stopping = false;
  json record;  // null: no machine
  std::deque<Scripted> scripts;
  std::vector<Seen> seen;
  json pair;  // the Mac's key to invite, until the host posts its invitation
  std::uint64_t pairs = 0;
  bool host_up = false;  // a host reported ready
  std::condition_variable invited;
  std::vector<json> aways;                     // the Macs' aways, oldest first, each with the host's reports
  std::function<std::vector<json>()> objects;  // the Macs' uploads; none without a transfer stand-in

  // The leaving Mac's plan, in the slot named by its device, and the newest
  // change set of every slot: what the host reads to take the agents over.
  void tie_uploads(json& away) const {
    // Without a source the away keeps the null plan and the empty change list it was made with.
    if (!objects) return;
    auto device = member(away, "device_id");
    std::string plan_slot = "plan:" + (device.is_string() ? device.get<std::string>() : std::string());
    for (auto& object : objects()) {
      if (object["slot"] == plan_slot)
        away["plan"] = std::move(object);
      else if (object["kind"] == "changes")
        away["changes"].push_back(std::move(object));
    }
  }

  // The record with the latest aways under "away"."recent", as the Macs read
  // them: each with the host's last report, "waking" until there is one.
  json with_aways(json shown) const {
    // `shown` is a copy, so the "away" member added below goes out with the answer and never into
    // the stored record.
    if (!shown.is_object() || aways.empty()) return shown;
    constexpr std::size_t kRecent = 10;
    json recent = json::array();
    // With 13 aways this starts at index 3 and shows the last ten, still oldest first.
    for (auto it = aways.size() > kRecent ? aways.end() - kRecent : aways.begin(); it != aways.end(); ++it) {
      const json& away = *it;
      json told{{"away_id", away["away_id"]},
                {"device_id", away["device_id"]},
                {"reason", away["reason"]},
                {"at", away["at"]},
                {"state", "waking"}};
      // The newest report replaces "waking"; a field it lacks, or a report that isn't an object,
      // is shown as null.
      if (!away["reports"].empty()) {
        const json& last = away["reports"].back();
        for (const char* key : {"state", "moved", "skipped", "running_s"}) told[key] = member(last, key);
      }
      recent.push_back(std::move(told));
    }
    shown["away"] = {{"recent", std::move(recent)}};
    return shown;
  }

  // A Mac's away as `asked` tells it, with its latest uploads.
  void add_away(const std::string& id, const json& asked) {
    const auto at =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Fields missing from `asked` become null. "plan", "changes" and "reports" are made here even
    // when empty, since other methods index them without asking whether they exist.
    aways.push_back({{"away_id", id},
                     {"at", at},
                     {"device_id", member(asked, "device_id")},
                     {"reason", member(asked, "reason")},
                     {"marks", member(asked, "marks")},
                     {"plan", nullptr},
                     {"changes", json::array()},
                     {"reports", json::array()}});
    tie_uploads(aways.back());
  }

  // The oldest script for the path wins. With `times` 2, the first request leaves 1 and the second
  // removes the entry; the copy is taken before that, as erasing ends the entry's life.
  std::optional<Scripted> script_for(const std::string& path) {
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
      if (it->path != path) continue;
      Scripted use = *it;
      if (--it->times <= 0) scripts.erase(it);
      return use;
    }
    return std::nullopt;
  }

  Reply control(const std::string& method, const std::string& path, const std::string& body) {
    if (path == "/control/requests" && method == "GET") {
      json list = json::array();
      for (const auto& s : seen)
        list.push_back({{"method", s.method}, {"path", s.path}, {"authorization", s.authorization}, {"body", s.body}});
      return {200, wire({{"requests", list}})};
    }
    if (path == "/control/release" && method == "POST") {
      // The count must change before the waiters look again, or they would find it equal and go
      // back to sleep.
      ++releases;
      released.notify_all();
      return {200, "{}"};
    }
    // Parsing doesn't throw: a malformed body gives a discarded value, which fails the checks
    // below and ends as 400.
    auto asked = json::parse(body, nullptr, false);
    // An away the relay made, as the maker's relay leaves it with its control service.
    if (path == "/control/away" && method == "POST" && asked.is_object() && member(asked, "away_id").is_string()) {
      add_away(asked["away_id"].get<std::string>(), asked);
      return {200, "{}"};
    }
    // Valid JSON of any kind is taken, null among it, which leaves no machine.
    if (path == "/control/machine" && method == "POST" && !asked.is_discarded()) {
      record = asked;
      return {200, "{}"};
    }
    if (path == "/control/script" && method == "POST" && asked.is_object() && asked.contains("path") &&
        asked["path"].is_string() && asked.contains("say") && asked["say"].is_string()) {
      auto delay = member(asked, "delay_ms");
      auto times = member(asked, "times");
      // A delay that is missing, negative or not a whole number counts as 0, and a missing `times`
      // as 1.
      scripts.push_back({asked["path"].get<std::string>(), asked["say"].get<std::string>(),
                         std::chrono::milliseconds(delay.is_number_unsigned() ? delay.get<std::uint32_t>() : 0),
                         times.is_number_integer() ? times.get<int>() : 1});
      return {200, "{}"};
    }
    return error(400, "bad_request");
  }

  // The path decides which credential counts, and a credential that wasn't set in the options
  // isn't asked for. The whole header text is compared, so "bearer" in small letters doesn't
  // match.
  bool allowed(const std::string& path, const std::string& authorization) const {
    if (path.starts_with("/v1/cloud/host/"))
      return !options.machine_token || authorization == "Machine " + *options.machine_token;
    return !options.token || authorization == "Bearer " + *options.token;
  }

  // `hold` is the caller's lock on `mutex`, passed in so that the wait for an invitation can
  // release it; without that the host's own request could never get in to deliver one.
  Reply service(const std::string& method, const std::string& path, const json& asked,
                std::unique_lock<std::mutex>& hold) {
    if (path == "/v1/cloud/machine") {
      if (method == "POST") {
        record = {{"state", "starting"}, {"region", member(asked, "region")}, {"hours", nullptr}};
        if (member(asked, "pair_key").is_string()) {
          // A new key takes the place of one still waiting, under the next number: "pair1", then
          // "pair2".
          pair = {{"key", asked["pair_key"]}, {"pair_id", fmt::format("pair{}", ++pairs)}};
          // A machine already up answers with its next ready report; the
          // answer waits a little for its invitation, as a service making
          // the machine would hand it back with the machine.
          if (host_up) invited.wait_for(hold, kInvitationWait, [&] { return stopping || pair.is_null(); });
        }
        // Read after the wait, so an invitation that arrived in time is already in the record as
        // "pairing"; when ten seconds pass without one, the answer goes out without it.
        return {200, wire(record)};
      }
      // Tested before the method, so an unsupported method gets 404 while there is no machine and
      // 405 once there is one.
      if (record.is_null()) return error(404, "no_machine");
      if (method == "GET") return {200, wire(with_aways(record))};
      if (method == "DELETE") {
        if (member(asked, "confirm") != "delete") return error(400, "bad_request");
        record = nullptr;
        return {200, "{}"};
      }
      return error(405, "method");
    }
    constexpr std::string_view kHostAway = "/v1/cloud/host/away/";
    if (path.starts_with(kHostAway)) {
      auto id = path.substr(kHostAway.size());
      auto away = std::find_if(aways.begin(), aways.end(), [&](const json& a) { return a["away_id"] == id; });
      if (away == aways.end()) return error(404, "no_away");
      if (method == "GET") return {200, wire(*away)};
      if (method != "POST") return error(405, "method");
      (*away)["reports"].push_back(asked);
      return {200, "{}"};
    }
    if (method != "POST") return error(405, "method");
    if (path == "/v1/cloud/host/ready") {
      host_up = true;
      // An away stays in this list through repeated ready reports until the host has posted its
      // first report on it.
      json waiting = json::array();
      for (const auto& away : aways)
        if (away["reports"].empty()) waiting.push_back({{"away_id", away["away_id"]}, {"reason", away["reason"]}});
      // A machine that reports ready is up: the record says so.
      if (record.is_object()) record["state"] = "ready";
      json said{{"hours", member(record, "hours")}, {"state", "running"}, {"away", waiting}};
      // The pair is told again at each ready report, until the posted invitation clears it.
      if (!pair.is_null()) said["pair"] = pair;
      return {200, wire(said)};
    }
    // Placed ahead of the record check, so a host may report idle when there is no machine record.
    if (path == "/v1/cloud/host/idle") return {200, "{}"};
    if (record.is_null()) return error(404, "no_machine");
    if (path == "/v1/cloud/machine/wake") {
      // A machine that is up has nothing to wake.
      if (record.is_object() && record["state"] != "ready") record["state"] = "waking";
      return {200, wire({{"state", member(record, "state")}})};
    }
    if (path == "/v1/cloud/machine/paired") {
      if (record.is_object()) record.erase("pairing");
      return {200, "{}"};
    }
    if (path == "/v1/cloud/machine/away") {
      // The first id is 31 zeros and a 1. Aways are never removed, so the count gives a new number
      // each time.
      std::string id = fmt::format("{:032x}", aways.size() + 1);  // an away id has 32 hexadecimal digits
      add_away(id, asked);
      return {200, wire({{"away_id", id}})};
    }
    if (path == "/v1/cloud/host/pairing") {
      if (!asked.is_object() || !record.is_object()) return error(400, "bad_request");
      record["pairing"] = asked;
      // A null `pair` is what the waiting machine request tests for, so it is cleared before the
      // wake-up; the record already holds the invitation by then.
      pair = nullptr;
      invited.notify_all();
      return {200, "{}"};
    }
    return error(404, "not_found");
  }

  Reply answer(const std::string& method, const std::string& target, const std::string& authorization,
               const std::string& body) {
    // "/v1/cloud/machine?x=1" is handled and logged as "/v1/cloud/machine".
    std::string path = target.substr(0, target.find('?'));
    std::unique_lock hold(mutex);
    // Control requests leave before the log and the credential check, so tests need no token and
    // don't see their own calls among the recorded ones.
    if (path.starts_with("/control/")) return control(method, path, body);
    // Logged before the check below, so a request refused with 401 can be seen too.
    seen.push_back({method, path, authorization, body});
    if (!allowed(path, authorization)) return error(401, "unauthorized");
    // A script whose `say` is none of these words still uses up one of its times, and the request
    // then gets the usual answer.
    if (auto scripted = script_for(path)) {
      if (scripted->say == "over_hours") return error(402, "over_hours");
      if (scripted->say == "no_machine") return error(404, "no_machine");
      if (scripted->say == "500") return {500, "the stand-in broke"};
      if (scripted->say == "not_json") return {200, "the stand-in broke"};
      if (scripted->say == "slow") {
        auto at = releases;
        // The lock is free during this wait, so other requests are served meanwhile, the release
        // among them. Afterwards the request carries on to its usual answer.
        released.wait_for(hold, scripted->delay, [&] { return stopping || releases != at; });
      }
    }
    // An empty body also fails to parse, but it counts as null; a body with text that isn't JSON
    // gets 400.
    auto asked = json::parse(body, nullptr, false);
    if (!body.empty() && asked.is_discarded()) return error(400, "bad_request");
    return service(method, path, asked.is_discarded() ? json() : asked, hold);
  }

  // `self` is passed beside `this` so that each connection thread can own a reference to the
  // state.
  void accept_all(const std::shared_ptr<State>& self) {
    for (;;) {
      tcp::socket socket(server.io);
      boost::system::error_code ec;
      // This call blocks, so `stopping` is looked at after it returns; the destructor has to wake
      // it by hand.
      server.acceptor.accept(socket, ec);
      {
        std::lock_guard hold(mutex);
        if (stopping) return;
      }
      if (ec) continue;
      std::thread([self, socket = std::move(socket)]() mutable {
        self->server.serve(std::move(socket), [&](auto& stream) {
          services::answer_requests(stream, [&](const auto& request) {
            return self->answer(std::string(request.method_string()), std::string(request.target()),
                                std::string(request[bhttp::field::authorization]), request.body());
          });
        });
      }).detach();
    }
  }
};

Standin::Standin(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The flag is set under the lock, so a waiter can't test it just before the change and then sleep
// through the notice. The accepting thread is woken only after the flag is up, or it would go back
// to accepting.
Standin::~Standin() {
  {
    std::lock_guard hold(state_->mutex);
    state_->stopping = true;
    state_->released.notify_all();
    state_->invited.notify_all();
  }
  if (state_->accepting.joinable()) {
    state_->server.wake_accept();
    state_->accepting.join();
  }
}

// Opens the port but accepts nobody yet: that begins with `run` or `serve_in_background`.
std::expected<std::unique_ptr<Standin>, std::string> Standin::start(const Options& options) {
  auto state = std::make_shared<State>();
  state->options = options;
  if (auto opened = state->server.open(options.tls, options.port); !opened) return std::unexpected(opened.error());
  return std::unique_ptr<Standin>(new Standin(std::move(state)));
}

std::string Standin::url() const { return state_->server.url(); }
std::string Standin::certificate_pem() const { return state_->server.certificate_pem(); }
void Standin::serve_in_background() {
  state_->accepting = std::thread([state = state_] { state->accept_all(state); });
}
void Standin::run() { state_->accept_all(state_); }

// Takes no lock here, as the state's own `answer` does. The call may block for a scripted delay or
// an invitation.
Reply Standin::answer(const std::string& method, const std::string& target, const std::string& authorization,
                      const std::string& body) {
  return state_->answer(method, target, authorization, body);
}

void Standin::set_machine(json record) {
  std::lock_guard hold(state_->mutex);
  state_->record = std::move(record);
}

json Standin::machine() const {
  std::lock_guard hold(state_->mutex);
  return state_->record;
}

void Standin::objects_from(std::function<std::vector<json>()> objects) {
  std::lock_guard hold(state_->mutex);
  state_->objects = std::move(objects);
}

void Standin::script(const std::string& path, const std::string& say, int times, std::chrono::milliseconds delay) {
  std::lock_guard hold(state_->mutex);
  state_->scripts.push_back({path, say, delay, times});
}

void Standin::release() {
  std::lock_guard hold(state_->mutex);
  ++state_->releases;
  state_->released.notify_all();
}

std::vector<Seen> Standin::seen() const {
  std::lock_guard hold(state_->mutex);
  return state_->seen;
}

}  // namespace services::control
