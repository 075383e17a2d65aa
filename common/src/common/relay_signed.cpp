/*
 * Lays out the text to be signed for each of three messages, all through joined, where an empty
 * piece still keeps its separators and so its place.
 */
#include "common/relay_signed.h"

#include <initializer_list>

#include "common/base64.h"

namespace relay_signed {
namespace {

std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const auto* piece = pieces.begin(); piece != pieces.end(); ++piece) {
    if (piece != pieces.begin()) out += '\0';
    out += *piece;
  }
  return out;
}

}  // namespace

std::string task(const Task& t) {
  // The temporary strings live until the whole expression ends, so the views in the list stay
  // valid while joined reads them.
  return joined({"v1-task", t.room, t.device_id, t.request_id, t.project, t.kind, base64::encode(t.request),
                 std::to_string(t.seq), std::to_string(t.signed_at)});
}

std::string back(const Back& b) {
  return joined({"v1-back", b.room, b.device_id, b.request_id, b.project, b.task_id.value_or("-"),
                 std::to_string(b.seq), std::to_string(b.signed_at)});
}

std::string answer(const Answer& a) {
  const std::string key = std::to_string(a.key), seq = std::to_string(a.seq), at = std::to_string(a.signed_at);
  if (!a.ticked && !a.text) return joined({"v1", a.room, a.device_id, a.question_id, key, seq, at});
  std::string ticked = a.ticked ? "" : "-";
  if (a.ticked)
    for (size_t i = 0; i < a.ticked->size(); ++i) ticked += (i ? "," : "") + std::to_string((*a.ticked)[i]);
  // The "=" tells an empty text ("=") from none ("-"). Ticked 1 and 3 with the text "hi" give the
  // pieces "1,3" and "=aGk=".
  const std::string text = a.text ? "=" + base64::encode(*a.text) : "-";
  return joined({"v2", a.room, a.device_id, a.question_id, key, ticked, text, seq, at});
}

}  // namespace relay_signed
