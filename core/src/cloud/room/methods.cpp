// The methods a paired Mac may call, and the answer of a question that
// takes several ticks.
#include <algorithm>

#include "base/json/encode.h"
#include "base/utf8/utf8.h"
#include "cloud/room/internal/read.h"
#include "cloud/room/room.h"

namespace cloud::room {

using Json = nlohmann::json;

// Serves the calls a paired Mac makes and carries out answers with several ticks. `Room::call`
// admits a method only if it is in this list, handles the device methods on the room's own state
// and passes the rest to the core, rewriting some parameters first. Each result goes back sealed
// under the call's id, cut down if it is too large. Adding a phone leaves its messages in `queued`
// for the next `Room::offer`, because it can return only the call's result; removing a device
// returns its messages directly. A method added here without a branch in `call` goes straight to
// the core.
const std::vector<std::string_view> methods{
    "host.info",
    "inbox.list",
    "inbox.answer",
    "inbox.toggle",
    "inbox.submit",
    "inbox.screen",
    "agent.chat",
    "agent.type",
    "agent.interrupt",
    "agent.mark_read",
    "allow.add",
    "allow.revoke",
    "task.start",
    "task.list",
    "task.recap",
    "task.changes",
    "task.diff",
    "spend.today",
    "projects.list",
    "projects.delete",
    "transfer.receive",
    "transfer.send",
    "transfer.done",
    "continue.start",
    "agents.sign_in",
    "agents.sign_in_input",
    "agents.sign_in_cancel",
    "agents.sign_out",
    "devices.add",
    "devices.remove",
    "devices.list",
    "moved.list",
    "moved.start",
    "moved.end",
};

namespace {

// Measured in bytes of the dumped JSON, while `kKeptChars` counts characters of a single text.
constexpr size_t kResultBytes = 40960;
constexpr size_t kKeptChars = 20480;
// The "full" message in `devices_add` spells this number out and has to change with it.
constexpr size_t kMaxPhones = 5;

CallError unreadable_phone() { return CallError("bad_request", "That phone's keys couldn't be read."); }

}  // namespace

std::string workspace(const env::Env& env) {
  auto value = env.get("VORN_WORKSPACE");
  // The path ends up in JSON parameters, and dumping text that isn't valid UTF-8 throws, so such a
  // value falls back to the default, as an empty one does.
  if (value && !value->empty() && utf8::valid(*value)) return *value;
  return "/workspace";
}

CallResult task_params(const Json& params, const env::Env& env) {
  Json out = params;
  // Parameters that aren't an object, or name no project, pass through unchanged.
  if (!out.is_object()) return out;
  auto project = read::text(out, "project");
  if (!project) return out;
  // One folder right under the workspace, never a path out of it.
  if (project->empty() || project->starts_with('.') ||
      project->find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    // Refuses "", "..", ".git" and "a/b" alike. The view above is given its length of 2 so that
    // the NUL character is searched for and doesn't end the list.
    return std::unexpected(CallError("bad_request", "That project's name can't be used on Di duver."));
  }
  // The core gets a folder in place of the project: with the default workspace, "site" becomes
  // "/workspace/site".
  out.erase("project");
  out["folder"] = workspace(env) + "/" + *project;
  return out;
}

Json fitted(Json value) {
  // A value that fits is returned untouched. One that isn't an object has no known key to cut at
  // and is returned whole.
  if (value.dump().size() <= kResultBytes || !value.is_object()) return value;
  // The loop doesn't stop at the first match, so a result with both "text" and "entries" has both
  // looked at.
  for (const char* key : {"text", "chat", "messages", "entries"}) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    if (it->is_string()) {
      *it = read::last_chars(it->get_ref<const std::string&>(), kKeptChars);
      // Tells the Mac that the beginning was cut; the end is what is kept.
      value["truncated"] = true;
    } else if (it->is_array()) {
      auto& list = *it;
      // Drop from the front until it fits; measured once, then element by element.
      size_t size = list.dump().size();
      size_t drop = 0;
      while (size > kResultBytes && drop < list.size()) {
        // Takes off the element and the comma after it, which the last one lacks. [10,20,30] is 10
        // bytes; dropping 10 takes 3 and leaves 7, the size of [20,30]. This spares dumping the
        // whole list again for each element.
        size -= list[drop].dump().size() + (drop + 1 < list.size() ? 1 : 0);
        ++drop;
      }
      // Erased in one go, since taking elements off the front one at a time would shift the rest
      // each time.
      list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(drop));
      value["truncated"] = true;
    }
  }
  return value;
}

// Whatever isn't a Mac counts as a phone.
size_t Room::phones() const {
  return static_cast<size_t>(
      std::ranges::count_if(identity.devices, [](const store::Device& d) { return d.kind != "mac"; }));
}

Json Room::devices_list() const {
  Json list = Json::array();
  for (const auto& device : identity.devices) {
    // Unlike the list in `host_status`, this one has "via", null when the device has none.
    list.push_back({{"device_id", device.device_id},
                    {"kind", device.kind},
                    {"name", device.name},
                    {"last_seen", device.last_seen},
                    {"via", device.via ? Json(*device.via) : Json(nullptr)}});
  }
  return Json{{"devices", std::move(list)}};
}

std::optional<Out> Room::result(const store::Device& mac, const std::string& call_id, const CallResult& outcome) {
  Json body{{"call_id", call_id}, {"ok", outcome.has_value()}};
  if (outcome) {
    // Only successes are cut to size; an error goes out with its code and message as they are.
    body["result"] = fitted(*outcome);
  } else {
    body["error"] = Json{{"code", outcome.error().code}, {"message", outcome.error().message}};
  }
  // The "result" type gives the message its ten-minute life in `send`.
  return send(mac, "result", body);
}

Outs Room::call(const store::Device& mac, const Json& message) {
  std::string call_id = read::text_or(message, "call_id");
  std::string method = read::text_or(message, "method");
  Json params = read::at(message, "params");
  auto reply_with = [&](const CallResult& outcome) -> Outs {
    auto out = result(mac, call_id, outcome);
    if (!out) return {};
    return {std::move(*out)};
  };
  // Checked before any branch, so a name outside the list never reaches the core.
  if (std::ranges::find(methods, method) == methods.end()) {
    return reply_with(std::unexpected(CallError("unknown_method", "Di duver doesn't know that. Update Vorn.")));
  }
  if (method == "devices.add") return reply_with(devices_add(mac, params));
  if (method == "devices.list") return reply_with(devices_list());
  // Builds its own messages, because more than the call's result has to go out and the order
  // matters.
  if (method == "devices.remove") return devices_remove(mac, call_id, params);
  if (method == "task.start") {
    auto rewritten = task_params(params);
    // A refused project name is the call's result; nothing is started.
    if (!rewritten) return reply_with(rewritten);
    params = std::move(*rewritten);
  } else if (method.starts_with("transfer.") && params.is_object()) {
    // Overwrites whatever the Mac put there with the id of the device that sent the call.
    params["from_device"] = mac.device_id;
  }
  return reply_with(core->call(method, std::move(params)));
}

// Reads and checks both keys before touching the device list, so a phone with unreadable keys
// changes nothing.
CallResult Room::devices_add(const store::Device& mac, const Json& params) {
  auto hpke_key = read::text(params, "hpke_key");
  if (!hpke_key) return std::unexpected(unreadable_phone());
  auto key = seal::public_key(*hpke_key);
  if (!key) return std::unexpected(unreadable_phone());
  auto signing_key = read::text(params, "signing_key");
  if (!signing_key) return std::unexpected(unreadable_phone());
  auto signing = seal::unb64(*signing_key);
  // An uncompressed P-256 public key is 65 bytes: one leading byte and two coordinates of 32.
  if (!signing || signing->size() != 65) return std::unexpected(unreadable_phone());

  auto& devices = identity.devices;
  // A phone that pairs again with the same key replaces its old entry. This comes before the
  // count, so with 5 phones paired it goes down to 4 and there is room for the new entry.
  auto same = std::ranges::find_if(devices, [&](const store::Device& d) { return d.hpke_key == *hpke_key; });
  if (same != devices.end()) {
    devices.erase(same);
    dirty = true;
  }
  if (phones() >= kMaxPhones) return std::unexpected(CallError("full", "Di duver already has 5 phones."));
  auto name = device_name(read::text(params, "device_name").value_or("iPhone"));
  auto made = new_device(clock, "phone", name, *hpke_key, *signing_key, mac.device_id);
  if (!made) return std::unexpected(unreadable_phone());
  auto& [device, token] = *made;

  // The token itself travels only in this sealed envelope; the relay's add_device op carries its
  // hash.
  wire::Message pair_ok{"pair_ok", next_seq(), clock(),
                        Json{{"device_id", device.device_id}, {"device_token", token}, {"mac_name", "Vorn Cloud"}}};
  dirty = true;
  auto envelope = wire::seal_message(pair_ok, identity.room, "mac", device.device_id, 86400, *key, &keys);
  if (!envelope) return std::unexpected(unreadable_phone());

  auto push_token = read::at(params, "push_token");
  // Waits in `queued` until the next `offer` sends it.
  queued.push_back(Op{Json{{"op", "add_device"},
                           {"device_id", device.device_id},
                           {"token_hash", device.token_hash},
                           {"push_token", push_token.is_string() ? push_token : Json(nullptr)},
                           {"kind", "phone"}}});
  // Made before the next line moves `device` away.
  Json answer{{"device_id", device.device_id}, {"envelope", json::encode(*envelope)}};
  // Added before the Macs are told, so that `host_status` already lists the new phone.
  devices.push_back(std::move(device));
  // The Macs list the machine's devices from its report: they hear of the
  // phone now, not at the report's next change. (A removal moves the room,
  // and the Macs that follow are told the report as they join it.)
  for (auto& out : tell_macs("host", host_status())) queued.push_back(std::move(out));
  return answer;
}

Outs Room::devices_remove(const store::Device& mac, const std::string& call_id, const Json& params) {
  std::string id = read::text_or(params, "device_id");
  auto* gone = identity.device(id);
  if (!gone) {
    auto out =
        result(mac, call_id, std::unexpected(CallError("no_such_device", "That device isn't paired with Di duver.")));
    if (!out) return {};
    return {std::move(*out)};
  }
  const std::string reason = "removed on the Mac";
  Outs outs;
  // Sent while `gone` still points into the list; the erase below leaves the pointer dangling. A
  // revoke that can't be sealed doesn't stop the removal.
  if (auto out = send(*gone, "revoke", Json{{"device_id", id}, {"reason", reason}})) outs.push_back(std::move(*out));
  outs.push_back(Op{Json{{"op", "remove_device"}, {"device_id", id}}});
  std::erase_if(identity.devices, [&](const store::Device& d) { return d.device_id == id; });
  dirty = true;
  // Goes before `rekey`, which moves the room, so the Mac's result is sealed for the room it
  // called from.
  if (auto out = result(mac, call_id, Json{{"removed", id}})) outs.push_back(std::move(*out));
  for (auto& out : rekey(reason)) outs.push_back(std::move(out));
  return outs;
}

// Brings the question's ticks in line with `wanted`, types the text if there is one, and submits.
// The first call that fails ends it with that error, before anything is submitted.
CallResult Room::several(Core& core, const Offered& offered, std::string_view question_id,
                         const std::vector<int64_t>& wanted, int64_t key, const std::optional<std::string>& text) {
  // Asks for the inbox afresh, because ticks may have changed on the Mac since the question was
  // offered.
  auto listed = core.call("inbox.list", Json::object());
  if (!listed) return listed;
  Json current = Json::array();
  const auto& entries = read::at(*listed, "entries");
  if (entries.is_array()) {
    for (const auto& entry : entries) {
      // Only the first entry with the offer's target is used. If there is none, `current` stays
      // empty and nothing counts as ticked.
      if (read::at(entry, "target") != Json(offered.target)) continue;
      const auto& choices = read::at(read::at(entry, "question"), "choices");
      if (choices.is_array()) current = choices;
      break;
    }
  }
  auto ticked_now = [&](int64_t k) {
    return std::ranges::any_of(
        current, [&](const Json& c) { return read::integer(c, "key") == k && read::is_true(c, "ticked"); });
  };
  const auto& offered_choices = read::at(offered.value, "choices");
  if (offered_choices.is_array()) {
    for (const auto& choice : offered_choices) {
      if (read::text(choice, "takes") != "tick") continue;
      int64_t k = read::integer(choice, "key").value_or(-1);
      bool want = std::ranges::find(wanted, k) != wanted.end();
      // A toggle flips, so a choice already as wanted must be left alone. With 1 and 3 ticked and
      // 1 and 2 wanted, 2 is toggled on, 3 is toggled off and 1 isn't touched.
      if (ticked_now(k) == want) continue;
      auto toggled = core.call(
          "inbox.toggle", Json{{"target", offered.target}, {"question", question_id}, {"key", k}, {"source", "phone"}});
      if (!toggled) return toggled;
    }
  }
  // The text has to be in place before the submit, which closes the answer.
  if (text) {
    auto typed = core.call(
        "inbox.answer",
        Json{
            {"target", offered.target}, {"question", question_id}, {"key", key}, {"text", *text}, {"source", "phone"}});
    if (!typed) return typed;
  }
  // The submit's result stands for the whole answer.
  return core.call("inbox.submit", Json{{"target", offered.target}, {"question", question_id}, {"source", "phone"}});
}

}  // namespace cloud::room
