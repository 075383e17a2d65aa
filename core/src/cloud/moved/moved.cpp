/*
 * Turns the book into ordered JSON text for its file, moves its aways and agents from state to
 * state, and matches a past answer against a repeated question. An away enters through take, its
 * live agents leave through end or ran, and rows, targets and kept read what stands. Whether an
 * away is live is worked out from its agents each time, so changing an agent's state is enough to
 * change what the lookups find. Nothing here locks or saves by itself: a change reaches the file
 * only when save is called after it.
 */
#include "cloud/moved/moved.h"

#include <algorithm>

#include "base/json/read.h"
#include "base/json/write.h"
#include "cloud/store/store.h"

namespace cloud::moved {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

namespace {

// An absent value is written as null instead of being dropped, so the key still appears in the
// file.
template <class T>
Ordered or_null(const std::optional<T>& value) {
  return value ? Ordered(*value) : Ordered(nullptr);
}

Ordered to_ordered(const Answer& a) {
  Ordered out;
  out["key"] = a.key;
  out["text"] = or_null(a.text);
  out["ticked"] = or_null(a.ticked);
  out["label"] = a.label;
  out["prompt"] = a.prompt;
  out["detail"] = or_null(a.detail);
  out["at"] = a.at;
  out["pressed"] = a.pressed;
  out["told_at"] = or_null(a.told_at);
  return out;
}

Ordered to_ordered(const Kept& k) {
  Ordered out;
  out["question_id"] = k.question_id;
  // The offer is held in the plain JSON type, so it goes through text to become the ordered one.
  // Its own keys come out sorted by name, while the keys set here keep the order of assignment.
  out["offer"] = Ordered::parse(k.offer.dump());
  out["at"] = k.at;
  return out;
}

Ordered to_ordered(const Agent& g) {
  Ordered out;
  out["mark_id"] = g.mark_id;
  out["target"] = g.target;
  out["name"] = g.name;
  out["project"] = g.project;
  out["kind"] = g.kind;
  out["title"] = g.title;
  out["from"] = g.from;
  out["state"] = g.state;
  out["applied"] = g.applied;
  out["question"] = g.question ? to_ordered(*g.question) : Ordered(nullptr);
  out["answer"] = g.answer ? to_ordered(*g.answer) : Ordered(nullptr);
  out["at"] = g.at;
  out["ended_at"] = or_null(g.ended_at);
  return out;
}

Ordered to_ordered(const Away& a) {
  Ordered out;
  out["away_id"] = a.away_id;
  out["reason"] = a.reason;
  out["at"] = a.at;
  out["device_id"] = a.device_id;
  out["running_s"] = a.running_s;
  out["state"] = a.state;
  out["agents"] = Ordered::array();
  for (const auto& g : a.agents) out["agents"].push_back(to_ordered(g));
  out["skipped"] = Ordered::array();
  for (const auto& s : a.skipped) out["skipped"].push_back(Ordered::parse(s.dump()));
  return out;
}

// A whole number in the signed 64-bit range, else none.
std::optional<int64_t> integer(const Json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_unsigned() && value.get<uint64_t>() <= uint64_t(INT64_MAX)) return value.get<int64_t>();
  return std::nullopt;
}

// The label of `key` in the offer's option list.
std::optional<std::string> key_label(const Json& offer, int64_t key) {
  const Json* options = options_of(offer);
  if (options == nullptr) return std::nullopt;
  for (const auto& option : *options) {
    // A key that isn't a whole number gives none, which never equals the key sought, so such an
    // option is passed over.
    if (!option.is_object() || !option.contains("key") || integer(option["key"]) != key) continue;
    const auto label = option.find("label");
    if (label != option.end() && label->is_string()) return label->get<std::string>();
    // The first option with the key decides: when its label is missing or isn't text, later
    // options with the same key aren't tried.
    return std::nullopt;
  }
  return std::nullopt;
}

// `now - then`, held at the ends of the range: the file's times are outside input.
int64_t since(int64_t now, int64_t then) {
  int64_t out = 0;
  // The subtraction can only overflow upwards when `then` is negative, and downwards when it
  // isn't. With now 5 and then INT64_MIN the result is INT64_MAX, a very old time.
  if (__builtin_sub_overflow(now, then, &out)) return then < 0 ? INT64_MAX : INT64_MIN;
  return out;
}

std::string lower(std::string text) {
  // Only ASCII letters change, 'D' (68) to 'd' (100); the bytes of other UTF-8 characters pass
  // through untouched.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return text;
}

std::optional<std::string> text_at(const Json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

bool Agent::live() const { return state == "starting" || state == "working" || state == "waiting" || state == "idle"; }

bool Away::live() const {
  return std::ranges::any_of(agents, [](const Agent& g) { return g.live(); });
}

// All four conditions matter, because take may erase such an away: one with an agent or a skipped
// entry must stay in the book.
bool Away::untaken() const { return state == "failed" && device_id.empty() && agents.empty() && skipped.empty(); }

std::string Book::text() const {
  Ordered out;
  out["v"] = v;
  out["aways"] = Ordered::array();
  for (const auto& a : aways) out["aways"].push_back(to_ordered(a));
  return json::pretty(out);
}

std::expected<void, std::error_code> Book::save(const std::filesystem::path& path) const {
  return store::write_private(path, text());
}

bool Book::take(std::string_view away_id, std::string_view reason, int64_t now) {
  if (std::ranges::any_of(aways, [&](const Away& a) { return a.away_id == away_id; })) return false;
  if (std::ranges::count_if(aways, &Away::untaken) >= std::ptrdiff_t(most_untaken)) {
    // New aways go to the end, so the first match is the oldest. The count just made ensures there
    // is one, so erase never gets the end iterator.
    aways.erase(std::ranges::find_if(aways, &Away::untaken));
  }
  aways.push_back(Away{.away_id = std::string(away_id), .reason = std::string(reason), .at = now, .state = "taking"});
  return true;
}

std::optional<std::string> Book::end(std::string_view mark_id, int64_t now) {
  std::optional<std::string> target;
  for (auto& away : aways) {
    for (auto& g : away.agents) {
      // Agents already ended or capped are passed over, which keeps their first ended_at.
      if (g.mark_id != mark_id || !g.live()) continue;
      g.state = "ended";
      g.ended_at = now;
      target = g.target;
    }
  }
  for (auto& away : aways) {
    // Looks at every away, not just those touched above. One still "taking" has no live agent yet
    // and must not be ended for that.
    if (!away.live() && away.state == "started") away.state = "ended";
  }
  return target;
}

std::vector<std::pair<std::string, std::vector<std::string>>> Book::ran(int64_t secs, int64_t now) {
  // A negative step would give run time back, so it counts as zero.
  secs = std::max<int64_t>(secs, 0);
  std::vector<std::pair<std::string, std::vector<std::string>>> capped;
  for (auto& away : aways) {
    if (!away.live()) continue;
    // The sum is stored even when it wraps, so it is replaced by the maximum, which is past the
    // cap as well.
    if (__builtin_add_overflow(away.running_s, secs, &away.running_s)) away.running_s = INT64_MAX;
    // The cap itself counts as reached: 21,590 s plus 15 s gives 21,605, over 21,600, and the away
    // is capped.
    if (away.running_s < cap_s) continue;
    std::vector<std::string> targets;
    for (auto& g : away.agents) {
      if (!g.live()) continue;
      targets.push_back(g.target);
      g.state = "capped";
      g.ended_at = now;
    }
    // With its agents capped the away is no longer live, so later calls pass it over and it is
    // reported once.
    away.state = "capped";
    capped.emplace_back(away.away_id, std::move(targets));
  }
  return capped;
}

std::vector<Json> Book::rows(int64_t now) const {
  std::vector<Json> rows;
  for (const auto& away : aways) {
    for (const auto& g : away.agents) {
      // Live agents have no ended_at and stay. One ended exactly 604,800 s ago is still shown; a
      // second later it is left out.
      if (g.ended_at && since(now, *g.ended_at) > rows_for_s) continue;
      rows.push_back(Json{{"mark_id", g.mark_id},
                          {"away_id", away.away_id},
                          {"target", g.target},
                          {"name", g.name},
                          {"project", g.project},
                          {"kind", g.kind},
                          {"title", g.title},
                          {"from", g.from},
                          {"at", g.at},
                          {"state", g.state},
                          {"running_s", away.running_s}});
    }
  }
  return rows;
}

bool Book::answered(std::string_view question_id, const Answer& answer) {
  for (auto& away : aways) {
    for (auto& g : away.agents) {
      if (!g.question || g.question->question_id != question_id) continue;
      g.answer = answer;
      // Clearing the question makes a second answer to the same id return false, unless another
      // agent holds that id too.
      g.question.reset();
      return true;
    }
  }
  return false;
}

std::vector<std::string> Book::targets() const {
  std::vector<std::string> out;
  for (const auto& away : aways) {
    for (const auto& g : away.agents) {
      if (g.live()) out.push_back(g.target);
    }
  }
  return out;
}

// The pointer leads into the book's vectors: adding or erasing aways or agents, as take does, can
// leave it dangling. Null when no live agent has the target.
Agent* Book::agent_mut(std::string_view target) {
  for (auto& away : aways) {
    for (auto& g : away.agents) {
      if (g.live() && g.target == target) return &g;
    }
  }
  return nullptr;
}

Agent* Book::live_mark(std::string_view mark_id) {
  for (auto& away : aways) {
    for (auto& g : away.agents) {
      if (g.live() && g.mark_id == mark_id) return &g;
    }
  }
  return nullptr;
}

std::vector<std::tuple<std::string, std::string, Json>> Book::kept() const {
  std::vector<std::tuple<std::string, std::string, Json>> out;
  for (const auto& away : aways) {
    for (const auto& g : away.agents) {
      // end and ran leave the question on the agent, so the live check is what keeps stale ones
      // out.
      if (g.live() && g.question) out.emplace_back(g.question->question_id, g.target, g.question->offer);
    }
  }
  return out;
}

const Json* options_of(const Json& offer) {
  if (!offer.is_object()) return nullptr;
  for (const char* key : {"choices", "options"}) {
    auto it = offer.find(key);
    // An empty "choices" list still wins over "options". The pointer is into the offer and lasts
    // no longer than it.
    if (it != offer.end() && it->is_array()) return &*it;
  }
  return nullptr;
}

// Typed text comes first, then the ticked labels, then the single key. Ticked keys without a label
// are dropped, so the result may be empty; a single key 2 without one reads "option 2".
std::string label_of(const Json& offer, int64_t key, const std::optional<std::string>& text,
                     const std::optional<std::vector<int64_t>>& ticked) {
  if (text && !text->empty()) return *text;
  if (ticked) {
    std::string out;
    for (int64_t k : *ticked) {
      auto label = key_label(offer, k);
      if (!label) continue;
      if (!out.empty()) out += ", ";
      out += *label;
    }
    return out;
  }
  return key_label(offer, key).value_or("option " + std::to_string(key));
}

std::optional<int64_t> carried_key(const Answer& answer, const Json& offer, int64_t now) {
  // Told at 1000, an answer still carries over at 1600 but not at 1601. Answers already pressed,
  // never told or made of ticks don't carry over.
  if (answer.pressed || !answer.told_at || answer.ticked || since(now, *answer.told_at) > 600) return std::nullopt;
  // A missing prompt differs even from an empty one, whereas a missing detail below matches an
  // answer that had none.
  if (text_at(offer, "prompt") != answer.prompt) return std::nullopt;
  if (text_at(offer, "detail") != answer.detail) return std::nullopt;
  const Json* options = options_of(offer);
  if (options == nullptr) return std::nullopt;
  for (const auto& option : *options) {
    if (!option.is_object() || !option.contains("key") || integer(option["key"]) != answer.key) continue;
    std::string label = text_at(option, "label").value_or("");
    // The same key may stand for another choice in the new offer, so the label must match exactly
    // too.
    if (label != answer.label) return std::nullopt;
    auto lasting = option.find("lasting");
    // An option marked as lasting is not pressed a second time on the person's behalf; the label
    // check below refuses by wording, whatever the case of its letters.
    if (lasting != option.end() && lasting->is_boolean() && lasting->get<bool>()) return std::nullopt;
    std::string folded = lower(label);
    if (folded.contains("don't ask again") || folded.contains("chat about")) return std::nullopt;
    return answer.key;
  }
  return std::nullopt;
}

}  // namespace cloud::moved
