// Requests about agents talking to each other: the person asks one agent for
// another, decides on messages that wait for approval, stops, resumes,
// hides and clears threads, takes back a pair's freedom, leaves and reads
// notes, and sees the whole talk book.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "service/method.h"
#include "service/request.h"
#include "service/service.h"
#include "talk/talk.h"

namespace service {

// `action` is checked by the handler: send, edit, decline or always.
struct DecideParams {
  uint64_t message = 0;
  std::string action;
  std::optional<std::string> text;
  bool back = false;
  Source source = Source::mac;
  std::optional<std::string> device;
};
inline auto json_record(const DecideParams*) {
  return json::record("DecideParams", json::required("message", &DecideParams::message),
                      json::required("action", &DecideParams::action), json::field("text", &DecideParams::text),
                      json::field("back", &DecideParams::back), json::field("source", &DecideParams::source),
                      json::field("device", &DecideParams::device));
}

struct ThreadParams {
  std::string thread;
};
inline auto json_record(const ThreadParams*) {
  return json::record("ThreadParams", json::required("thread", &ThreadParams::thread));
}

struct TalkAskParams {
  std::string from;
  std::string to;
  std::string text;
};
inline auto json_record(const TalkAskParams*) {
  return json::record("TalkAskParams", json::required("from", &TalkAskParams::from),
                      json::required("to", &TalkAskParams::to), json::required("text", &TalkAskParams::text));
}

// "talk.ask": the person asks one agent for another. Takes the params
// undecoded: the phone is refused before they are read.
Outcome talk_ask(Parts& service, const nlohmann::json& params);
// "talk.decide": the person's decision on a message waiting for approval.
Outcome talk_decide(Parts& service, const DecideParams& decided);
// "talk.list": every thread's summary, note, message and allowed pair.
Outcome talk_list(Parts& service);
// "talk.note": the person's note; `topic` and `text` that aren't strings count as empty.
Outcome talk_note(Parts& service, const nlohmann::json& params);

// A member of a request's params that counts only as a string.
std::optional<std::string> string_member(const nlohmann::json& params, const char* key);

// The family's rows of the method table.
std::span<const Method> talk_methods();

}  // namespace service
