/*
 * Turns a relay message into flat JSON and back. Both directions rest on one table of type words
 * kept in step with the body variant: writing looks the word up by the variant's index, reading
 * walks the table to find the record to decode. Reading goes in a fixed order (parse, header,
 * phone key check, body), and the first failure ends it with a MessageError.
 */
#include "vornshared/relay/relay_message.h"

#include "base/json/encode.h"
#include "base/json/read.h"
#include "vornshared/relay/relay_json.h"

#include <algorithm>
#include <array>
#include <utility>

namespace VornShared {
namespace {

// The keys shared by every kind, decoded before the body because the type decides how the rest is
// read.
struct Header {
  std::string type;
  std::uint64_t seq = 0;
  std::int64_t sentAt = 0;
};

auto json_record(const Header*) {
  return json::record("Header", json::required("type", &Header::type), json::required("seq", &Header::seq),
                      json::required("sent_at", &Header::sentAt));
}

// The wire types, in the order of the body's alternatives.
constexpr std::array<std::string_view, std::variant_size_v<RelayMessage::Body>> types{
    "question",   "recap",        "answer",       "status",        "revoke",         "rekey",      "pair_request",
    "pair_ok",    "pair_refused", "diff_request", "diff",          "notice",         "host_offer", "host_removed",
    "task_start", "bring_back",   "sign_in",      "sign_in_input", "sign_in_cancel", "here",
};

struct PhoneKeys {
  std::string_view type;
  std::vector<std::string_view> keys;
};

// The kinds a phone may send, each with the body keys it can carry (every
// other kind comes from the Mac); "device_kind" in a pairing request is
// allowed and dropped.
const std::vector<PhoneKeys>& phoneKeys() {
  static const std::vector<PhoneKeys> table{
      {"answer", {"question_id", "key", "device_id", "signed_at", "signature", "ticked", "text"}},
      {"pair_request", {"otc", "device_name", "hpke_key", "signing_key", "push_token", "device_kind"}},
      {"diff_request", {"task_id", "path", "device_id"}},
      {"task_start", {"request_id", "project", "kind", "request", "device_id", "signed_at", "signature"}},
      {"bring_back", {"request_id", "project", "task_id", "device_id", "signed_at", "signature"}},
      {"here", {}},
      {"sign_in", {"request_id", "kind", "device_id"}},
      {"sign_in_input", {"request_id", "job", "text", "device_id"}},
      {"sign_in_cancel", {"request_id", "job", "device_id"}},
  };
  return table;
}

MessageError protocol(RelayProtocolError::Case kind, std::string text) {
  return MessageError{RelayProtocolError{kind, std::move(text)}};
}

template <std::size_t I = 0>
std::expected<RelayMessage::Body, MessageError> readBody(std::string_view type, const Json& object) {
  if constexpr (I == std::variant_size_v<RelayMessage::Body>) {
    // Past the last alternative no word matched, so the type goes back as received.
    return std::unexpected(protocol(RelayProtocolError::Case::unknownType, std::string(type)));
  } else {
    if (types[I] != type) return readBody<I + 1>(type, object);
    using Record = std::variant_alternative_t<I, RelayMessage::Body>;
    // Here has no fields, so there is nothing to decode from the object.
    if constexpr (std::is_same_v<Record, Here>) {
      return RelayMessage::Body(std::in_place_index<I>);
    } else {
      auto record = decode<Record>(object);
      if (!record) return std::unexpected(MessageError{std::move(record.error())});
      return RelayMessage::Body(std::in_place_index<I>, std::move(*record));
    }
  }
}

}  // namespace

std::string_view typeOf(const RelayMessage::Body& body) { return types[body.index()]; }

bool fromPhone(const RelayMessage::Body& body) {
  // Asks the same table that `from` checks keys against, so a row added there changes both.
  return std::ranges::any_of(phoneKeys(), [type = typeOf(body)](const PhoneKeys& kind) { return kind.type == type; });
}

std::string RelayMessage::json() const {
  Json out = std::visit(
      [](const auto& record) -> Json {
        if constexpr (std::is_same_v<std::decay_t<decltype(record)>, Here>)
          return Json::object();
        else
          return json::encode(record);
      },
      body);
  // A missing task id goes out as an explicit null.
  if (const auto* back = std::get_if<BringBackRequest>(&body); back && !back->taskId) out["task_id"] = nullptr;
  // The header is set after the body, so these three would replace body keys of the same name.
  out["type"] = std::string(typeOf(body));
  out["seq"] = seq;
  out["sent_at"] = sentAt;
  return RelayJSON::written(out);
}

std::expected<RelayMessage, MessageError> RelayMessage::from(std::string_view json) {
  // A repeated key fails the parse, so no value depends on which copy would win.
  auto parsed = json::parse(json, json::Duplicates::refuse);
  if (!parsed) return std::unexpected(MessageError{DecodeError{"", std::move(parsed.error())}});
  if (!parsed->is_object()) return std::unexpected(MessageError{DecodeError{"", "isn't an object"}});
  auto object = RelayJSON::readKeys(*parsed);
  if (!object) return std::unexpected(MessageError{std::move(object.error())});
  auto header = decode<Header>(*object);
  if (!header) return std::unexpected(MessageError{std::move(header.error())});

  const auto& table = phoneKeys();
  auto row = std::ranges::find(table, header->type, &PhoneKeys::type);
  // A type without a row, the Mac's or an unknown one, skips the key check; readBody refuses the
  // unknown ones.
  if (row != table.end()) {
    for (const auto& [key, _] : object->items()) {
      bool header_key = key == "type" || key == "seq" || key == "sent_at";
      // An "answer" that carries "project" stops here with notAllowedFromPhone and the text
      // "project".
      if (!header_key && std::ranges::find(row->keys, key) == row->keys.end())
        return std::unexpected(protocol(RelayProtocolError::Case::notAllowedFromPhone, key));
    }
  }
  auto body = readBody(header->type, *object);
  if (!body) return std::unexpected(std::move(body.error()));
  return RelayMessage{header->seq, header->sentAt, std::move(*body)};
}

namespace RelayClock {

// 1999 ms after the epoch gives 1; 500 ms before it gives 0, not -1.
std::int64_t seconds(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

std::int64_t now() { return seconds(std::chrono::system_clock::now()); }

}  // namespace RelayClock
}  // namespace VornShared
