// Offering the inbox's waiting questions to every device, the status the
// phones see and the inbox event the Macs get.
#include <algorithm>
#include <array>
#include <string_view>

#include "base/json/encode.h"
#include "cloud/room/internal/read.h"
#include "cloud/room/room.h"

namespace cloud::room {

using Json = nlohmann::json;

namespace {

// Turns the inbox into what each device is sent. `Room::offer` stores each newly waiting question
// in `offers`, sends it to all devices with a push for the phones, and resends a stored one only
// when its details changed. It then sends phones the status and Macs the inbox event, each only
// when it differs from the last one sent, and empties `queued`. `last_status` and `last_inbox`
// hold what was last sent and are what the next pass compares with. `Room::restate` sends the
// host's report again without comparing.
constexpr int64_t kOfferSeconds = 3600;
// Applied to the prompt and to the detail separately, in characters.
constexpr size_t kNoticeChars = 180;
// Measured on `ticks`, not on the wall clock that dates the offers.
constexpr auto kInboxEvery = std::chrono::seconds(2);

bool is_mac(const store::Device& device) { return device.kind == "mac"; }

Json copied(const Json& value, std::string_view key) { return read::at(value, key); }

// Expects choices already passed through `offer_of`. A question without choices ends up here too,
// as none_of is true for an empty list.
bool mac_only(const Json& question, const Json& choices) {
  if (read::text(question, "confidence") == "unsure") return true;
  return std::ranges::none_of(choices, [](const Json& c) {
    auto kind = read::text_or(c, "kind");
    // A choice marked on_mac still counts as answerable from the phone when it takes a tick or
    // text.
    return kind == "answer" || kind == "decline" || c.contains("takes");
  });
}

Json offered_question(const Json& entry, int64_t now) {
  const auto& question = read::at(entry, "question");
  bool several = read::is_true(read::at(question, "ask"), "several_answers");
  Json choices = Json::array();
  const auto& given = read::at(question, "choices");
  if (given.is_array()) {
    for (const auto& choice : given) choices.push_back(offer_of(choice, several));
  }
  bool only_mac = mac_only(question, choices);
  const auto& side = read::at(question, "side_effects");
  // A question that doesn't say is taken to have side effects, so its offer asks for Face ID.
  bool side_effects = side.is_boolean() ? side.get<bool>() : true;
  // The prompt, or else the subject, or else null.
  Json prompt = nullptr;
  if (auto p = read::text(question, "prompt")) {
    prompt = *p;
  } else if (auto s = read::text(question, "subject")) {
    prompt = *s;
  }
  // Target serves as both the agent's id and name. An offer for the Mac only has its choices
  // emptied, so the phone has nothing to pick. The expiry follows from `now`: asked at 1000, it
  // ends at 4600.
  Json offer{
      {"question_id", read::text_or(question, "id")},
      {"agent",
       {{"id", copied(entry, "target")},
        {"name", copied(entry, "target")},
        {"kind", copied(entry, "kind")},
        {"project", copied(entry, "project")},
        {"title", copied(entry, "title")}}},
      {"prompt", prompt},
      {"detail", copied(question, "detail")},
      {"command", copied(question, "command")},
      {"choices", only_mac ? Json::array() : choices},
      {"side_effects", side_effects},
      {"phone", only_mac       ? "mac_only"
                : side_effects ? "face_id"
                               : "ok"},
      {"asked_at", now},
      {"expires_at", now + kOfferSeconds},
      {"kind", "dialog"},
  };
  for (const char* key : {"file", "risk", "explain"}) {
    // Left out when null, so an offer has these keys only when there is something to show.
    if (!read::at(question, key).is_null()) offer[key] = read::at(question, key);
  }
  // What was said with the question itself wins over the entry's last words.
  if (auto said = read::text(question, "said")) {
    offer["last_said"] = *said;
  } else if (auto last = read::text(entry, "last_said")) {
    offer["last_said"] = *last;
  }
  return offer;
}

// Treats a carriage return and a line feed as a break each; `notice_detail` joins the pair.
bool line_break(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The notice's "detail" and "more_lines".
std::pair<Json, Json> notice_detail(const Json& offer) {
  if (auto command = read::text(offer, "command")) {
    auto chars = read::scalars(*command);
    while (!chars.empty() && line_break(chars.back().first)) chars.pop_back();
    // Starts with one empty line, so `lines.back()` is valid from the first character on.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < chars.size(); ++i) {
      if (!line_break(chars[i].first)) {
        lines.back().append(chars[i].second);
        continue;
      }
      // Skips the line feed of a CR LF pair, so "a", CR, LF, "b" gives two lines and not three.
      if (chars[i].first == 0x0D && i + 1 < chars.size() && chars[i + 1].first == 0x0A) ++i;
      lines.emplace_back();
    }
    // A command of three lines gives its first line and a count of 2. Breaks at the end were
    // removed above, so "ls" with a line feed is one line, and a one-line command falls through to
    // the detail.
    if (lines.size() >= 2) return {read::first_chars(lines[0], kNoticeChars), lines.size() - 1};
  }
  if (auto detail = read::text(offer, "detail")) return {read::first_chars(*detail, kNoticeChars), nullptr};
  return {nullptr, nullptr};
}

Json notice_body(const Json& offer) {
  // `detail` and `more` may both be null; the notice carries them as null then.
  auto [detail, more] = notice_detail(offer);
  const auto& agent = read::at(offer, "agent");
  // The phone reads "agent" and "prompt" as texts, so neither is ever null.
  return Json{{"question_id", copied(offer, "question_id")},
              {"agent", read::text_or(agent, "name")},
              {"project", copied(agent, "project")},
              {"kind", read::text(offer, "kind").value_or("dialog")},
              {"prompt", read::first_chars(read::text_or(offer, "prompt"), kNoticeChars)},
              {"detail", detail},
              {"more_lines", more}};
}

// The stored offer with the entry's late "last_said" and the question's
// current "explain" and "risk", when that changes it; none otherwise.
std::optional<Json> refreshed_offer(const Json& stored, const Json& entry) {
  const auto& question = read::at(entry, "question");
  // Filled in only while the stored offer has none; later words from the agent don't replace it.
  auto said = read::at(stored, "last_said").is_null() ? read::text(entry, "last_said") : std::nullopt;
  auto changes = [&](const char* key) {
    const auto& current = read::at(question, key);
    // A value that is gone from the question isn't a change, so the stored one stays.
    return !current.is_null() && read::at(stored, key) != current;
  };
  // None tells `offer` that there is nothing to send again.
  if (!said && !changes("explain") && !changes("risk")) return std::nullopt;
  Json copy = stored;
  if (said) copy["last_said"] = *said;
  for (const char* key : {"explain", "risk"}) {
    if (!read::at(question, key).is_null()) copy[key] = read::at(question, key);
  }
  return copy;
}

// The keys of an entry that change while an agent merely works.
constexpr std::array<std::string_view, 5> kBusyKeys{"waited_ms", "turn_started", "stuck", "activity", "step"};

bool busy_key(std::string_view key) { return std::ranges::find(kBusyKeys, key) != kBusyKeys.end(); }

// Works on its own copy. Without these keys, an agent that is merely busy doesn't make the inbox
// look changed.
Json inbox_snapshot(Json inbox) {
  auto it = inbox.is_object() ? inbox.find("entries") : inbox.end();
  // An inbox without a list of entries is kept as it is; `shows_as` has the same exception and
  // must go on matching.
  if (it == inbox.end() || !it->is_array()) return inbox;
  for (auto& entry : *it) {
    if (!entry.is_object()) continue;
    for (auto key : kBusyKeys) entry.erase(std::string(key));
  }
  return inbox;
}

// Whether `entry` without its busy keys equals `kept`.
bool entry_shows_as(const Json& kept, const Json& entry) {
  if (!entry.is_object() || !kept.is_object()) return kept == entry;
  size_t shown = 0;
  for (const auto& [key, value] : entry.items()) {
    if (busy_key(key)) continue;
    auto it = kept.find(key);
    if (it == kept.end() || *it != value) return false;
    ++shown;
  }
  // Catches a key the entry has lost. With `kept` holding two keys and the entry only one of them
  // plus "step", one is counted against two, and they differ.
  return shown == kept.size();
}

// Whether `inbox_snapshot(inbox)` would equal `snapshot`, without making it.
bool shows_as(const Json& snapshot, const Json& inbox) {
  auto entries = inbox.is_object() ? inbox.find("entries") : inbox.end();
  if (entries == inbox.end() || !entries->is_array()) return snapshot == inbox;
  // Equal sizes, with each key of the inbox found in the snapshot below, mean that both have the
  // same keys.
  if (!snapshot.is_object() || snapshot.size() != inbox.size()) return false;
  for (const auto& [key, value] : inbox.items()) {
    auto kept = snapshot.find(key);
    if (kept == snapshot.end()) return false;
    if (key != "entries") {
      if (*kept != value) return false;
      continue;
    }
    if (!kept->is_array() || kept->size() != value.size()) return false;
    for (size_t i = 0; i < value.size(); ++i) {
      if (!entry_shows_as((*kept)[i], value[i])) return false;
    }
  }
  return true;
}

}  // namespace

// Turns an inbox choice into what a device is offered. "kind" says who may pick it and "takes"
// what the phone must send with it; `picked` and `ticks_fault` check answers against these two.
Json offer_of(const Json& choice, bool several) {
  auto own = read::text(choice, "kind").value_or("answer");
  Json out{{"key", copied(choice, "key")}, {"label", copied(choice, "label")}};
  if (auto note = read::text(choice, "description")) out["note"] = *note;
  // Comes first, so a lasting choice stays on the Mac whatever its kind, and without "takes" no
  // phone answer fits it.
  if (read::is_true(choice, "lasting")) {
    out["kind"] = "on_mac";
  } else if (several) {
    out["kind"] = "on_mac";
    // Where several answers are allowed, a choice is open to the phone only if it has a tick
    // state; without one it is left to the Mac.
    if (read::at(choice, "ticked").is_boolean()) {
      if (own == "answer") out["takes"] = "tick";
      if (own == "typed") out["takes"] = "text";
    }
  } else if (own == "typed") {
    out["kind"] = "on_mac";
    // Kind on_mac with takes text means that it can't be simply picked, but can be answered with
    // typed words.
    out["takes"] = "text";
  } else if (own == "answer") {
    // The "decline" kind matters later: `answer` asks for no signature when such a choice is
    // picked.
    out["kind"] = read::is_true(choice, "declines") ? "decline" : "answer";
  } else {
    out["kind"] = "on_mac";
  }
  return out;
}

// Expects the moved records to carry a target, a state and where they came from.
Json agent_lines(const Json& entries, const std::vector<Json>& moved) {
  Json lines = Json::array();
  if (!entries.is_array()) return lines;
  for (const auto& entry : entries) {
    // An entry that needs the user isn't listed as an agent line; `status_sends` counts it under
    // "needs_you".
    if (read::is_true(entry, "needs_you")) continue;
    auto reported = read::text_or(entry, "reported");
    if (reported != "working" && reported != "done") continue;
    auto title = read::text(entry, "title");
    std::string line;
    if (reported == "working") {
      line = title.value_or("Working");
    } else if (auto n = read::integer(entry, "changed"); n && *n > 0) {
      // One changed file gives "1 file changed", three give "3 files changed". With zero or no
      // number the line falls back to the title.
      line = "Done \u00b7 " + std::to_string(*n) + (*n == 1 ? " file" : " files") + " changed";
    } else {
      line = title ? "Done \u00b7 " + *title : "Done";
    }
    Json agent{{"name", copied(entry, "target")},
               {"kind", copied(entry, "kind")},
               {"project", copied(entry, "project")},
               {"state", reported},
               {"line", line},
               {"activity", reported == "working" ? copied(entry, "activity") : Json(nullptr)},
               {"title", copied(entry, "title")}};
    for (const auto& record : moved) {
      auto state = read::text(record, "state");
      // Skips records of other agents and those capped or ended. A record without a state counts
      // as still moved, and the first that fits decides.
      if (read::at(record, "target") != agent["name"] || state == "capped" || state == "ended") continue;
      agent["moved"] = true;
      agent["from"] = copied(record, "from");
      break;
    }
    lines.push_back(std::move(agent));
  }
  return lines;
}

// For comparing two statuses; the one that is sent keeps its activity.
Json without_activity(Json status) {
  auto it = status.is_object() ? status.find("agents") : status.end();
  if (it == status.end() || !it->is_array()) return status;
  for (auto& agent : *it) {
    if (agent.is_object()) agent.erase("activity");
  }
  return status;
}

// The machine's report: part of each status to the phones and, on its own, the "host" event to the
// Macs. State reads as "ready" until `facts` says otherwise.
Json Room::host_status() const {
  Json devices = Json::array();
  for (const auto& device : identity.devices) {
    devices.push_back({{"device_id", device.device_id},
                       {"kind", device.kind},
                       {"name", device.name},
                       {"last_seen", device.last_seen}});
  }
  return Json{{"kind", "cloud"},
              {"name", "Vorn Cloud"},
              {"version", facts.version},
              {"state", facts.state.value_or("ready")},
              {"projects", facts.projects},
              {"hours", facts.hours},
              {"sign_in", facts.sign_in.value_or(nullptr)},
              {"agents", facts.agents},
              {"devices", std::move(devices)},
              {"moved", facts.moved}};
}

// Has the same keys as the status built in `status_sends`, so a phone gets the same shape before
// the first real one.
Json Room::empty_status() const {
  return Json{{"counts", {{"needs_you", 0}, {"working", 0}, {"finished", 0}}},
              {"pending", Json::array()},
              {"outcomes", Json::array()},
              {"agents", Json::array()},
              {"pushes", true},
              {"host", host_status()}};
}

// Hands out a copy and looks in `offers` only, not among the kept questions.
std::optional<Json> Room::offered(const std::string& question_id) const {
  auto it = offers.find(question_id);
  if (it == offers.end()) return std::nullopt;
  return it->second.value;
}

std::optional<Json> Room::push_notice(const store::Device& phone, const Json& question) {
  auto sealed = sealed_notice(phone, notice_body(question));
  // Without a sealed notice or a collapse id there is no push, and the question is sent without
  // one.
  if (!sealed) return std::nullopt;
  auto collapse = seal::random_hex(16);
  if (!collapse) return std::nullopt;
  return Json{{"notice", json::encode(*sealed)}, {"collapse_id", *collapse}};
}

namespace {

// The status to the phones when it changed.
Outs status_sends(Room& room, const Json& entries) {
  Json counts{{"needs_you", 0}, {"working", 0}, {"finished", 0}};
  Json waiting = Json::array();
  for (const auto& entry : entries) {
    // Counted apart from the reported state, so one entry can add to "needs_you" and to "working"
    // or "finished".
    if (read::is_true(entry, "needs_you")) counts["needs_you"] = counts["needs_you"].get<int64_t>() + 1;
    auto reported = read::text(entry, "reported");
    if (reported == "working") counts["working"] = counts["working"].get<int64_t>() + 1;
    if (reported == "done") counts["finished"] = counts["finished"].get<int64_t>() + 1;
    if (auto id = read::text(read::at(entry, "question"), "id")) {
      waiting.push_back({{"question_id", *id}, {"agent", copied(entry, "target")}});
    }
  }
  // Outcomes stay empty here; `Room::outcome` puts one into a copy for the phone concerned.
  Json status{{"counts", std::move(counts)},
              {"pending", std::move(waiting)},
              {"outcomes", Json::array()},
              {"agents", agent_lines(entries, room.facts.moved)},
              {"pushes", true},
              {"host", room.host_status()}};
  // Equal as they stand is the usual case and needs no copies.
  if (room.last_status &&
      (*room.last_status == status || without_activity(*room.last_status) == without_activity(status))) {
    // A change in activity alone isn't sent, and `last_status` stays as it was. The new activity
    // reaches the phones with the next other change.
    return {};
  }
  room.last_status = std::move(status);
  Outs outs;
  for (const auto& device : std::vector(room.identity.devices)) {
    if (is_mac(device)) continue;
    if (auto out = room.send(device, "status", *room.last_status)) outs.push_back(std::move(*out));
  }
  return outs;
}

// The inbox event to the Macs when it changed and is due.
Outs inbox_sends(Room& room, const Json& inbox) {
  auto instant = room.ticks->now();
  // Too soon after the last event nothing is sent, changed or not.
  if (room.last_inbox_at && instant - *room.last_inbox_at < kInboxEvery) return {};
  // Compared with the last event sent, not the last inbox seen. A change one second after an event
  // is passed over, and the first pass at two seconds or later picks it up if it still stands.
  if (room.last_inbox && shows_as(*room.last_inbox, inbox)) return {};
  room.last_inbox = inbox_snapshot(inbox);
  room.last_inbox_at = instant;
  Outs outs;
  for (const auto& device : std::vector(room.identity.devices)) {
    if (!is_mac(device)) continue;
    // The Macs get the snapshot too, without the busy keys.
    if (auto out = room.send_event(device, "inbox", *room.last_inbox, 600)) outs.push_back(std::move(*out));
  }
  return outs;
}

}  // namespace

Outs Room::offer(const Json& inbox) {
  // Lives as long as the program, so `entries` can refer to it and no list is copied.
  static const Json none = Json::array();
  int64_t now = clock();
  const auto& given = read::at(inbox, "entries");
  const Json& entries = given.is_array() ? given : none;

  // The flag says whether the question deserves a push: true for a new one, false for a refreshed
  // one.
  std::vector<std::pair<Json, bool>> pending;
  for (const auto& entry : entries) {
    const auto& question = read::at(entry, "question");
    auto id = read::text(question, "id");
    // Needs the user's attention, a question object and an id that isn't empty. The id is the key
    // in `offers`, so without one there is nothing to answer to.
    if (!read::is_true(entry, "needs_you") || !question.is_object() || !id || id->empty()) continue;
    if (auto it = offers.find(*id); it != offers.end()) {
      if (auto refreshed = refreshed_offer(it->second.value, entry)) {
        it->second.value = *refreshed;
        // A refreshed offer keeps its expiry and goes out without a push, so the phone isn't
        // alerted twice for one question.
        pending.emplace_back(std::move(*refreshed), false);
      }
      continue;
    }
    Json offer = offered_question(entry, now);
    // The same expiry as in the offer's own "expires_at"; this copy is the one `answer` checks.
    offers.insert_or_assign(*id, Offered{read::text_or(entry, "target"), offer, now + kOfferSeconds});
    pending.emplace_back(std::move(offer), true);
  }

  // Runs after the loop, so a question still waiting when its hour is up is removed now and
  // offered anew, with a push, on the next pass.
  std::erase_if(offers, [&](const auto& item) { return item.second.expires_at <= now; });
  // A remembered verdict goes with its offer, so this must follow the line above. The bar keeps
  // "q1" from matching an answer to "q12".
  std::erase_if(answers, [&](const auto& item) {
    return std::ranges::none_of(offers, [&](const auto& o) { return item.first.starts_with(o.first + "|"); });
  });

  Outs questions;
  for (const auto& device : std::vector(identity.devices)) {
    for (const auto& [question, wants_push] : pending) {
      std::optional<Json> push;
      // Each phone gets its own notice, as it is sealed for that phone's key.
      if (wants_push && !is_mac(device) && seal::public_key(device.hpke_key)) push = push_notice(device, question);
      if (auto out = send(device, "question", question, std::move(push))) questions.push_back(std::move(*out));
    }
  }

  // With no phone paired nobody reads the status: the first phone added
  // gets one from the next offer, as the devices in it differ.
  Outs statuses = phones() > 0 ? status_sends(*this, entries) : Outs{};
  Outs events = inbox_sends(*this, inbox);
  Outs outs = std::move(questions);
  // Fixes the order: questions, status, inbox events, then what `devices_add` left waiting.
  for (auto* list : {&statuses, &events, &queued}) {
    for (auto& out : *list) outs.push_back(std::move(out));
  }
  // The elements were moved from and must not go out again on the next pass.
  queued.clear();
  return outs;
}

Outs Room::restate() {
  Json status = last_status ? *last_status : empty_status();
  // Only the host part is renewed; counts, pending questions and agents stay as last sent.
  status["host"] = host_status();
  // Stored so that the next `offer` compares with what the phones now have and doesn't send the
  // same status again.
  last_status = status;
  Outs outs;
  for (const auto& device : std::vector(identity.devices)) {
    if (is_mac(device)) continue;
    if (auto out = send(device, "status", status)) outs.push_back(std::move(*out));
  }
  for (auto& out : tell_macs("host", host_status())) outs.push_back(std::move(out));
  return outs;
}

}  // namespace cloud::room
