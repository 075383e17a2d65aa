// The push a waiting question can bring to a paired phone's lock screen:
// the small notice sealed for that one phone (the body of a "notice"
// message), what a sender hands the relay beside the sealed message, and
// the push service's two environments. Texts are cleaned and cut to
// `PushNotice::most` user-perceived characters when a notice is made.
//
//   PushNotice notice = PushNotice::of(offer);
//   PushRequest push{sealedNotice, PushNotice::collapseId(offer.questionId)};
#pragma once

#include "vornshared/codable/enum_words.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/relay/envelope.h"
#include "vornshared/relay/question_offer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VornShared {

struct PushNotice {
  static constexpr std::size_t most = 180;  // user-perceived characters of any text

  std::string questionId;
  std::string agent;
  std::optional<std::string> project;
  QuestionOffer::Kind kind = QuestionOffer::Kind::dialog;
  std::string prompt;
  std::optional<std::string> detail;
  std::optional<std::int64_t> moreLines;  // further lines of the command, at least 1

  // The notice with its texts cleaned; a `moreLines` below 1 is dropped.
  static PushNotice make(std::string questionId, std::string_view agent, std::optional<std::string_view> project,
                         QuestionOffer::Kind kind, std::string_view prompt, std::optional<std::string_view> detail,
                         std::optional<std::int64_t> moreLines);
  // What the lock screen shows of an offer: its headline and one line of detail.
  static PushNotice of(const QuestionOffer& offer);
  // Line feeds become spaces, blanks at the ends go, and a text over `most`
  // characters keeps `most` − 1 of them and "…".
  static std::string clean(std::string_view text);
  // The same for every push of one question: 32 lower-case hexadecimal characters.
  static std::string collapseId(std::string_view questionId);

  // The prompt and the detail (with its further lines), one line each.
  std::string body() const;
  bool operator==(const PushNotice&) const = default;
};

// A notification handed to the relay with a send.
struct PushRequest {
  Envelope notice;  // the sealed PushNotice
  std::string collapseId;
  bool operator==(const PushRequest&) const = default;
};

enum class PushEnvironment { sandbox, production };

constexpr auto json_enum(const PushEnvironment*) {
  return json::words<PushEnvironment>(
      {{"sandbox", PushEnvironment::sandbox}, {"production", PushEnvironment::production}});
}

inline auto json_record(const PushNotice*) {
  using N = PushNotice;
  return json::record("PushNotice", json::required("question_id", &N::questionId), json::required("agent", &N::agent),
                      json::field("project", &N::project), json::required("kind", &N::kind),
                      json::required("prompt", &N::prompt), json::field("detail", &N::detail),
                      json::field("more_lines", &N::moreLines));
}
inline auto json_record(const PushRequest*) {
  return json::record("PushRequest", json::required("notice", &PushRequest::notice),
                      json::required("collapse_id", &PushRequest::collapseId));
}

}  // namespace VornShared
