// Checking a phone's answer against what was offered, handing it to the
// host and telling the phone how it went.
#include <algorithm>
#include <set>

#include "cloud/moved/moved.h"
#include "cloud/room/internal/read.h"
#include "cloud/room/room.h"
#include "text/text.h"

namespace cloud::room {

using Json = nlohmann::json;

namespace {

// Takes an answer from a phone through a row of checks and passes it to the host only if they all
// hold. The answer is matched to a stored question in `offers` or `kept`, then checked for age,
// text, choice and signature, and last against the verdicts remembered in `answers`. A check that
// fails ends in a `Verdict`, and so does the host's reply. Each verdict goes back through
// `Room::outcome` as a status message, so the phone hears the result the same way whether or not
// the host was called.
constexpr size_t kMaxAnswerChars = 500;

// `result` is the word the phone acts on: sent, refused, stale, answered or mac_only. `label` is
// the sentence that goes with it.
struct Verdict {
  std::string result;
  std::string label;
};

Verdict refused(std::string label) { return {"refused", std::move(label)}; }
Verdict not_offered() { return refused("That option wasn't offered. Nothing was sent."); }

// The fields as the phone sent them, not yet checked against an offer. Absent and empty differ for
// `text` and `ticked`: an empty `ticked` is an answer with nothing ticked, an absent one means a
// single pick by `key`.
struct Answer {
  std::string question_id;
  int64_t key = -1;
  std::optional<std::string> text;
  std::optional<std::vector<int64_t>> ticked;
};

Answer read_answer(const wire::Message& message) {
  Answer a;
  a.question_id = message.str("question_id").value_or("");
  a.key = read::integer(message.body, "key").value_or(-1);
  a.text = message.str("text");
  // A "ticked" value that isn't an array leaves the field absent, so the answer is then judged as
  // a single pick.
  const auto& ticked = read::at(message.body, "ticked");
  if (ticked.is_array()) {
    a.ticked.emplace();
    for (const auto& k : ticked) {
      // Entries that aren't whole numbers are dropped, so [1, "x", 2] reads as [1, 2].
      if (auto n = read::integer(k)) a.ticked->push_back(*n);
    }
  }
  return a;
}

std::optional<Verdict> text_fault(std::string_view text) {
  if (text::trim(text).empty()) return refused("That answer has no words in it. Nothing was sent.");
  // Counted in characters, not bytes, so accented text isn't cut short. The message spells out the
  // limit and has to change with the constant.
  if (read::chars(text) > kMaxAnswerChars)
    return refused("That answer is longer than 500 characters. Nothing was sent.");
  for (auto [c, bytes] : read::scalars(text)) {
    // Covers the control characters below 0x20, DEL with the block up to 0x9F, and the two Unicode
    // line separators. Tab and line feed are among them, so an answer is a single line.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
      return refused("That answer has a character a terminal would take as a key. Nothing was sent.");
    }
  }
  return std::nullopt;
}

// A choice without a whole-number key gives an empty optional, which equals no number, so it can't
// be matched by accident.
bool has_key(const Json& choice, int64_t key) { return read::integer(choice, "key") == key; }
bool takes(const Json& choice, std::string_view what) { return read::text(choice, "takes") == what; }

// The picked choice without a ticked list, or the fault.
std::expected<const Json*, Verdict> picked(const Json& choices, const Answer& a) {
  auto it = std::ranges::find_if(choices, [&](const Json& c) { return has_key(c, a.key); });
  if (it == choices.end()) return std::unexpected(not_offered());
  const Json& choice = *it;
  auto on_mac = [&] {
    auto label = read::text_or(choice, "label");
    return Verdict{"mac_only", "Answer \"" + label + "\" on your Mac. Nothing was sent."};
  };
  if (a.text) {
    // Free text fits only a choice that takes text. With another choice, the phone is sent to the
    // Mac.
    if (!takes(choice, "text")) return std::unexpected(on_mac());
  } else if (read::text(choice, "kind") == "on_mac") {
    // An on_mac choice that takes nothing can't be answered from here at all. One that takes text
    // or a tick could be, but this answer brought neither, so it counts as not offered.
    if (!choice.contains("takes")) return std::unexpected(on_mac());
    return std::unexpected(not_offered());
  }
  // Points into `choices`, which the caller has to keep alive while it uses the result.
  return &choice;
}

// Call only when `a.ticked` is set, as it is read unchecked.
std::optional<Verdict> ticks_fault(const Json& choices, const Answer& a) {
  const auto& ticked = *a.ticked;
  if (std::ranges::none_of(choices, [](const Json& c) { return takes(c, "tick"); })) return not_offered();
  // A repeated key shrinks the set: [1, 1] has two entries but one distinct value and is refused.
  if (std::set<int64_t>(ticked.begin(), ticked.end()).size() != ticked.size()) return not_offered();
  for (int64_t k : ticked) {
    if (std::ranges::none_of(choices, [&](const Json& c) { return has_key(c, k) && takes(c, "tick"); })) {
      return not_offered();
    }
  }
  // With ticks, `key` names the choice the text belongs to. Without text it must be 0, so a
  // message that leaves the key out reads as -1 and is refused.
  if (a.text) {
    if (std::ranges::none_of(choices, [&](const Json& c) { return has_key(c, a.key) && takes(c, "text"); })) {
      return not_offered();
    }
  } else if (a.key != 0) {
    return not_offered();
  }
  // No ticks is fine when text comes along, since the text is then the whole answer.
  if (ticked.empty() && !a.text) return refused("Nothing was ticked. Nothing was sent.");
  return std::nullopt;
}

// Texts that tell absent from empty and never meet for different values.
std::string answer_key(const Answer& a, std::string_view device_id) {
  // A dumped array starts with a bracket and a dumped text with a quote, so neither can equal the
  // bare dash for absent. The text "-" becomes a dash inside quotes.
  std::string ticked = a.ticked ? Json(*a.ticked).dump() : "-";
  std::string text = a.text ? Json(*a.text).dump() : "-";
  // The question id and a bar come first because `Room::offer` finds outdated entries by that
  // prefix.
  return a.question_id + "|" + std::string(device_id) + "|" + std::to_string(a.key) + "|" + ticked + "|" + text;
}

Verdict from_host(const CallResult& outcome) {
  if (outcome) return {"sent", "Sent."};
  const auto& code = outcome.error().code;
  // Only "stale" and "answered" pass through as results. Other error codes become "refused", with
  // the host's message as the label.
  return {code == "stale" || code == "answered" ? code : "refused", outcome.error().message};
}

}  // namespace

Outs Room::outcome(const store::Device& device, std::string_view question_id, std::string_view result,
                   std::string_view label) {
  Json status = last_status ? *last_status : empty_status();
  // Set on a copy, so `last_status` keeps its empty list and the outcome isn't repeated by a later
  // status.
  status["outcomes"] = Json::array({{{"question_id", question_id}, {"result", result}, {"label", label}}});
  auto out = send(device, "status", status);
  if (!out) return {};
  return {std::move(*out)};
}

Outs Room::answer(const store::Device& device, const wire::Message& message) {
  Answer a = read_answer(message);
  auto report = [&](const Verdict& v) { return outcome(device, a.question_id, v.result, v.label); };

  // The message has to name the device whose key opened it. A missing id is refused too.
  if (message.str("device_id") != device.device_id) return report(refused("Only an answer can come from the phone."));
  const Offered* offer = nullptr;
  bool kept_answer = false;
  // A current offer wins over a kept question with the same id.
  if (auto it = offers.find(a.question_id); it != offers.end()) {
    offer = &it->second;
  } else if (auto k = kept.find(a.question_id); k != kept.end()) {
    offer = &k->second;
    kept_answer = true;
  }
  if (!offer) return report({"stale", "That question isn't waiting any more. Nothing was sent."});
  // An offer is already too old in the second it expires. Kept questions carry the largest
  // possible time and pass.
  if (offer->expires_at <= clock()) {
    return report({"stale", "That question is too old to answer from the phone. Nothing was sent."});
  }
  const Json& value = offer->value;
  if (read::text(value, "phone") == "mac_only") return report({"mac_only", "Answer this one on the Mac."});
  if (a.text) {
    if (auto fault = text_fault(*a.text)) return report(*fault);
  }
  const auto& listed = read::at(value, "choices");
  const Json choices = listed.is_array() ? listed : Json::array();
  bool declined = false;
  if (a.ticked) {
    if (auto fault = ticks_fault(choices, a)) return report(*fault);
  } else {
    auto choice = picked(choices, a);
    if (!choice) return report(choice.error());
    // Only a single pick can be a decline. Ticked answers leave this false and need a signature
    // when there are side effects.
    declined = read::text(**choice, "kind") == "decline";
  }
  const auto& side = read::at(value, "side_effects");
  // An offer that doesn't say counts as having side effects, which is the stricter case.
  bool side_effects = side.is_boolean() ? side.get<bool>() : true;
  if (side_effects && !declined) {
    auto bytes = wire::answer_signature_bytes(identity.room, message);
    auto signature = message.str("signature");
    // Any one part missing refuses the answer: the device's key, the signature, or the bytes it
    // covers.
    if (!device.signing_key || !signature || !bytes || !seal::verify_p256(*device.signing_key, *bytes, *signature)) {
      return report(refused("That answer wasn't confirmed with Face ID. Nothing was sent."));
    }
  }

  std::string key = answer_key(a, device.device_id);
  // The same answer sent again gets the remembered verdict and doesn't reach the host twice. A
  // different pick, text or tick list makes another key and goes on.
  if (auto it = answers.find(key); it != answers.end()) {
    return report({read::text(it->second, "result").value_or("answered"), read::text_or(it->second, "label")});
  }
  trace("answer " + a.question_id + " key " + std::to_string(a.key) + ": sending");
  Verdict verdict;
  // A kept question goes out with its own wording, taken from the stored offer: the label, prompt
  // and detail travel with the answer.
  if (kept_answer) {
    Json params{{"question_id", a.question_id},
                {"key", a.key},
                {"text", a.text ? Json(*a.text) : Json(nullptr)},
                {"ticked", a.ticked ? Json(*a.ticked) : Json(nullptr)},
                {"label", moved::label_of(value, a.key, a.text, a.ticked)},
                {"prompt", read::at(value, "prompt")},
                {"detail", read::at(value, "detail")}};
    auto done = core->call("moved.answer", std::move(params));
    if (done) {
      // Erased only on success, so a failed call leaves the question in `kept`. `offer` and
      // `value` point into this entry and must not be read after it.
      kept.erase(a.question_id);
      verdict = {"sent", "Sent. Di duver is starting again to carry on."};
    } else {
      verdict = refused(done.error().message);
    }
  } else if (a.ticked) {
    verdict = from_host(several(*core, *offer, a.question_id, *a.ticked, a.key, a.text));
  } else {
    Json params{{"target", offer->target}, {"question", a.question_id}, {"key", a.key}, {"source", "phone"}};
    if (a.text) params["text"] = *a.text;
    verdict = from_host(core->call("inbox.answer", std::move(params)));
  }
  trace("answer " + a.question_id + ": " + verdict.result);
  // Host refusals are remembered as well as successes.
  answers.insert_or_assign(key, Json{{"result", verdict.result}, {"label", verdict.label}});
  return report(verdict);
}

}  // namespace cloud::room
