// What a phone asks of the cloud machine itself: starting a task, bringing
// a project back to the Mac, signing an agent kind in, a file's diff.
#include <algorithm>

#include "cloud/room/internal/read.h"
#include "cloud/room/room.h"
#include "text/text.h"

namespace cloud::room {

using Json = nlohmann::json;

namespace {

// Counted with read::chars, not in bytes.
constexpr size_t kMaxRequestChars = 2000;

bool known_kind(std::string_view kind) { return kind == "claude" || kind == "codex"; }

// Line feed is the one control character let through, so a request may have several lines; a tab
// or carriage return makes it fail. Blank text fails too.
bool words_fit(std::string_view request) {
  if (text::is_blank(request) || read::chars(request) > kMaxRequestChars) return false;
  return std::ranges::none_of(read::scalars(request), [](const auto& s) {
    char32_t c = s.first;
    return (c < 0x20 && c != 0x0A) || (c >= 0x7F && c <= 0x9F);
  });
}

// The signature is checked with the key stored for this phone, never one from the message. The
// message must also name this phone's device_id. A phone stored without a signing key can't pass.
bool signed_by(const store::Device& phone, const wire::Message& message, const std::optional<std::string>& bytes) {
  auto signature = message.str("signature");
  if (!phone.signing_key || !signature) return false;
  if (!seal::verify_p256(*phone.signing_key, bytes.value_or(""), *signature)) return false;
  return message.str("device_id") == phone.device_id;
}

// An entry without a text "name" yields nullopt, which equals no project, not even an empty one.
bool has_project(const HostFacts& facts, const std::string& project) {
  return std::ranges::any_of(facts.projects, [&](const Json& p) { return read::text(p, "name") == project; });
}

// Whether a "task.changes" answer lists `path`: only those files' diffs are
// shown, so a phone can't read any file of the machine.
bool lists_path(const Json& changes, const std::string& path) {
  // A missing "changes" comes back as JSON null, which fails the is_array test and so lists
  // nothing.
  const auto& list = read::at(changes, "changes");
  return list.is_array() && std::ranges::any_of(list, [&](const Json& c) { return read::text(c, "path") == path; });
}

}  // namespace

// Each check returns before the core is called, so a refusal means no task was started. The
// signature comes first; the words, kind and project are judged only once it holds. Every path
// ends in an outcome carrying the phone's request_id, empty if it sent none.
Outs Room::task_start(const store::Device& phone, const wire::Message& message) {
  auto id = message.str("request_id").value_or("");
  auto refuse = [&](std::string_view label) { return outcome(phone, id, "refused", label); };
  // The room's id goes into the signed bytes along with the message.
  if (!signed_by(phone, message, wire::task_signature_bytes(identity.room, message))) {
    return refuse("That task wasn't confirmed with Face ID. Nothing was started.");
  }
  auto request = message.str("request").value_or("");
  if (!words_fit(request)) return refuse("That task's words can't be sent. Nothing was started.");
  auto kind = message.str("kind").value_or("");
  if (!known_kind(kind)) return refuse("Vorn Cloud runs Claude Code and Codex. Nothing was started.");
  auto project = message.str("project").value_or("");
  if (!has_project(facts, project)) return refuse("That project isn't on Di duver any more.");
  const auto& agent = read::at(facts.agents, kind);
  // Only an explicit "signed_out" stops the task here. An agent with no entry or no state goes on,
  // and the core's own answer decides.
  if (read::text(agent, "state") == "signed_out") {
    return refuse(kind == "claude" ? "Claude Code isn't signed in on Di duver. Nothing was started."
                                   : "Codex isn't signed in on Di duver. Nothing was started.");
  }
  auto params = task_params(Json{{"project", project}, {"prompt", request}, {"agent_kind", kind}});
  if (!params) return refuse(params.error().message);
  auto started = core->call("task.start", std::move(*params));
  if (!started) return refuse(started.error().message);
  return outcome(phone, id, "sent", "Started on Di duver.");
}

// The request is stored in the identity, not just sent, so it outlasts a Mac that is offline. It
// stays there until back_done() clears its project.
Outs Room::bring_back(const store::Device& phone, const wire::Message& message) {
  auto id = message.str("request_id").value_or("");
  if (!signed_by(phone, message, wire::back_signature_bytes(identity.room, message))) {
    return outcome(phone, id, "refused", "That wasn't confirmed with Face ID. Nothing was sent.");
  }
  auto project = message.str("project").value_or("");
  if (!has_project(facts, project)) return outcome(phone, id, "refused", "That project isn't on Di duver any more.");
  // A repeated request_id isn't stored twice, but the phone still hears "sent" and the Macs are
  // told again.
  if (std::ranges::none_of(identity.back, [&](const store::BackRequest& b) { return b.request_id == id; })) {
    identity.back.push_back(store::BackRequest{id, project, message.str("task_id"), clock(), phone.name});
    dirty = true;
  }
  // nullopt addresses every paired Mac, and all stored requests go out, not only this one.
  Outs outs = tell_back(std::nullopt);
  for (auto& out : outcome(phone, id, "sent", "It comes back when your Mac is next online.")) {
    outs.push_back(std::move(out));
  }
  return outs;
}

// Sends each stored request to each chosen Mac: two Macs and three requests give up to six events.
// With a device_id only that Mac is told, and an id belonging to a phone gives nothing. The
// requests are left in place, so calling again repeats them.
Outs Room::tell_back(const std::optional<std::string>& device_id) {
  Outs outs;
  // Both loops run over copies, so they stay valid even if the lists change while sending.
  for (const auto& device : std::vector(identity.devices)) {
    if (device.kind != "mac" || (device_id && device.device_id != *device_id)) continue;
    for (const auto& request : std::vector(identity.back)) {
      Json data{{"request_id", request.request_id},
                {"project", request.project},
                {"task_id", request.task_id ? Json(*request.task_id) : Json(nullptr)},
                {"asked_at", request.asked_at},
                {"device_name", request.device_name}};
      // The event's lifetime is in seconds; 86400 is one day.
      if (auto out = send_event(device, "bring_back", data, 86400)) outs.push_back(std::move(*out));
    }
  }
  return outs;
}

// Matches by project, not by request_id, so two phones' requests for the same project are both
// cleared at once. The identity is marked for saving only if something was removed.
void Room::back_done(std::string_view project) {
  if (std::erase_if(identity.back, [&](const store::BackRequest& b) { return b.project == project; }) > 0) {
    dirty = true;
  }
}

// Turns three message types into one core call each, differing in method, params and the label
// shown on success. A failure shows the core's own message instead.
Outs Room::sign_in(const store::Device& phone, const wire::Message& message) {
  auto id = message.str("request_id").value_or("");
  if (message.str("device_id") != phone.device_id) {
    return outcome(phone, id, "refused", "That sign-in has ended. Start it again.");
  }
  std::string method;
  Json params;
  std::string_view label;
  if (message.type == "sign_in") {
    auto kind = message.str("kind").value_or("");
    if (!known_kind(kind)) return outcome(phone, id, "refused", "Vorn Cloud runs Claude Code and Codex.");
    method = "agents.sign_in";
    params = Json{{"kind", kind}};
    label = "Opening the sign-in\u2026";
  } else if (message.type == "sign_in_input") {
    method = "agents.sign_in_input";
    params = Json{{"job", message.str("job").value_or("")}, {"text", message.str("text").value_or("")}};
    label = "Checking the code\u2026";
  } else {
    method = "agents.sign_in_cancel";
    params = Json{{"job", message.str("job").value_or("")}};
    label = "Sign-in cancelled.";
  }
  auto done = core->call(method, std::move(params));
  if (!done) return outcome(phone, id, "refused", done.error().message);
  return outcome(phone, id, "sent", label);
}

// The body starts as "refused" and is replaced only when task.diff returns an object, so every
// other path answers with a refusal. A message naming another device gets no answer at all.
Outs Room::diff(const store::Device& phone, const wire::Message& message) {
  if (message.str("device_id") != phone.device_id) return {};
  auto task_id = message.str("task_id").value_or("");
  auto path = message.str("path").value_or("");
  Json body{{"state", "refused"}};
  auto changes = core->call("task.changes", Json{{"task_id", task_id}});
  if (!changes) {
    body["said"] = changes.error().message;
  } else if (!lists_path(*changes, path)) {
    body["said"] = "That file isn't one of the task's changes. Nothing was sent.";
  } else if (auto got = core->call("task.diff", Json{{"task_id", task_id}, {"path", path}}); !got) {
    body["said"] = got.error().message;
  } else if (got->is_object()) {
    body = std::move(*got);
  }
  // Set after the body may have been replaced whole, so the phone can match refusals and diffs
  // alike to its request.
  body["task_id"] = task_id;
  body["path"] = path;
  auto out = send(phone, "diff", body);
  if (!out) return {};
  return {std::move(*out)};
}

}  // namespace cloud::room
