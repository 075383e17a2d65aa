// The one record decoder of both sides: turns a JSON value into a plain
// struct from a short declaration of its fields.
//
// Declaring a record (in the record's own namespace, found by lookup on
// the pointer type):
//
//   struct SizeParams { uint16_t cols = 0; uint16_t rows = 0; std::optional<std::string> pane; };
//   inline auto json_record(const SizeParams*) {
//     return json::record("SizeParams",
//         json::required("cols", &SizeParams::cols),   // absent fails: "missing field `cols`"
//         json::required("rows", &SizeParams::rows),
//         json::field("pane", &SizeParams::pane));     // absent keeps the member's default
//   }
//
// More kinds of entry:
//   json::tolerant("step", &Entry::step)   // anything that doesn't decode keeps the default too
//   json::field<std::string>("turn_started", &Entry::turnStarted, dateFromText)
//                                          // read as another type, then converted into the member
//   json::fallback(&Entry::needsYou, rule) // set from the record as read so far, for a later key to override
//
// A null value is none for a std::optional member and a type failure
// otherwise (unless the rules take a null key as absent); a
// std::optional<std::optional<T>> member tells absent (outer none), null
// (inner none) and a value apart. Unknown keys are ignored.
// Values are judged in the object's key order (bytes), as a reader walking
// the object meets them: the bad value whose key sorts first is reported,
// and a bad value wins over a missing key (the first missing in the table).
//
// Declaring enum words:
//
//   enum class OnQuit { ask, keep, stop };
//   constexpr auto json_enum(const OnQuit*) {
//     return json::words<OnQuit>({{"ask", OnQuit::ask}, {"keep", OnQuit::keep}, {"stop", OnQuit::stop}});
//   }
//
// `json::word(OnQuit::keep)` gives "keep" back, `json::from_word<OnQuit>("keep")`
// the case.
//
// Any other type can take part by declaring, in its namespace,
//   std::expected<T, std::string> json_decode(const nlohmann::json&, const T*);
//
// The rules (json::Rules) differ between the two sides' readers: the
// service reads its requests and files with the defaults; the app reads
// the service's replies placing failures in member names, taking null as
// absent, and only in the plain shapes.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json/read.h"

namespace json {

template <class T>
using Result = std::expected<T, std::string>;

// The words failures are told in.
enum class Texts {
  // By key, with no place: "missing field `method`", "invalid type: integer `7`, expected a string".
  keys,
  // Placed in member names (keys in camel case): "entries[2].question.confidence is missing",
  // "waitedMs expects a whole number of at least 0, found -1".
  members,
};

struct Rules {
  Texts texts = Texts::keys;
  // A key given null counts as absent: a required one is missing, another keeps its default.
  bool null_is_absent = false;
  // A record may also come as an array of its values in table order, and an
  // enum word as an object whose one key is the word (`{"ask": null}`).
  bool other_shapes = true;
};

// A failure and where it happened ("entries[2].question"; empty at the top
// and always with Texts::keys).
struct Failure {
  std::string path;
  std::string what;
  std::string description() const;
  bool operator==(const Failure&) const = default;
};

// How the failure texts name a value: "integer `7`", "string \"x\"", "null", "map".
std::string unexpected(const nlohmann::json& value);
// "invalid type: {unexpected}, expected {expected}".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);
// "unknown variant `w`, expected one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view word, const std::vector<std::string_view>& words);
// The member name a key is told by: "waited_ms" → "waitedMs", "_a_b_" →
// "_aB_"; a key without inner underscores stays as it is.
std::string camel_from_snake(std::string_view key);

enum class Presence { optional, required, tolerant };

// One key of a record's table: decoded as `Read`, then `convert`ed into the member.
template <class R, class M, class Read = M, class Convert = std::identity>
struct Field {
  using record_type = R;
  using read_type = Read;
  std::string_view name;
  M R::*member;
  Presence presence;
  Convert convert{};
};

// A member set from the record as decoded so far.
template <class R, class M, class Rule>
struct Fallback {
  using record_type = R;
  M R::*member;
  Rule rule;
};

namespace detail {

template <class Read, class R, class M, class... Convert>
constexpr auto entry(std::string_view name, M R::*member, Presence presence, Convert... convert) {
  if constexpr (sizeof...(Convert) == 0) {
    static_assert(std::is_void_v<Read>, "a type to read as comes with its conversion");
    return Field<R, M>{name, member, presence};
  } else {
    static_assert(!std::is_void_v<Read>, "a conversion names the type it reads: json::field<std::string>(...)");
    return Field<R, M, Read, Convert...>{name, member, presence, convert...};
  }
}

}  // namespace detail

template <class Read = void, class R, class M, class... Convert>
constexpr auto field(std::string_view name, M R::*member, Convert... convert) {
  return detail::entry<Read>(name, member, Presence::optional, convert...);
}
template <class Read = void, class R, class M, class... Convert>
constexpr auto required(std::string_view name, M R::*member, Convert... convert) {
  return detail::entry<Read>(name, member, Presence::required, convert...);
}
template <class Read = void, class R, class M, class... Convert>
constexpr auto tolerant(std::string_view name, M R::*member, Convert... convert) {
  return detail::entry<Read>(name, member, Presence::tolerant, convert...);
}
template <class R, class M, class Rule>
constexpr Fallback<R, M, Rule> fallback(M R::*member, Rule rule) {
  return {member, rule};
}

template <class R, class... Entries>
struct Record {
  std::string_view name;
  std::tuple<Entries...> entries;
};

template <class First, class... Entries>
constexpr auto record(std::string_view name, First first, Entries... entries) {
  return Record<typename First::record_type, First, Entries...>{name, {first, entries...}};
}

template <class E, size_t N>
struct Words {
  std::array<std::pair<std::string_view, E>, N> list;
};

template <class E, size_t N>
constexpr Words<E, N> words(const std::pair<std::string_view, E> (&list)[N]) {
  Words<E, N> out{};
  for (size_t i = 0; i < N; ++i) out.list[i] = list[i];
  return out;
}

template <class T>
concept IsRecord = requires(const T* t) { json_record(t); };
template <class T>
concept IsEnum = requires(const T* t) { json_enum(t); };
template <class T>
concept HasDecoder = requires(const nlohmann::json& v, const T* t) {
  { json_decode(v, t) } -> std::same_as<Result<T>>;
};

template <IsEnum E>
constexpr std::string_view word(E value) {
  for (const auto& [w, e] : json_enum(static_cast<const E*>(nullptr)).list)
    if (e == value) return w;
  return {};
}

// The case whose word is exactly `text`, else none.
template <IsEnum E>
constexpr std::optional<E> from_word(std::string_view text) {
  for (const auto& [w, e] : json_enum(static_cast<const E*>(nullptr)).list)
    if (w == text) return e;
  return std::nullopt;
}

// Decodes with the service's rules; the failure is its text.
template <class T>
Result<T> decode(const nlohmann::json& value);

// Decodes with `rules`; the failure says where.
template <class T>
std::expected<T, Failure> decode(const nlohmann::json& value, const Rules& rules);

// Parses `text` (refusing duplicate keys) and decodes it; parse failures
// carry their line and column.
template <class T>
Result<T> read(std::string_view text) {
  auto value = parse(text, Duplicates::refuse);
  if (!value) return std::unexpected(value.error());
  return decode<T>(*value);
}

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class U>
struct is_optional<std::optional<U>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class U, class A>
struct is_vector<std::vector<U, A>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class U, class C, class A>
struct is_map<std::map<std::string, U, C, A>> : std::true_type {};
template <class T>
struct is_field : std::false_type {};
template <class R, class M, class Read, class Convert>
struct is_field<Field<R, M, Read, Convert>> : std::true_type {};

template <class T>
using Decoded = std::expected<T, Failure>;

// What a type is called in each wording: "u16" and "a whole number of at least 0".
struct Expect {
  std::string_view keys;
  std::string_view members;
};

// The failures, in the rules' words.
Failure mismatch(const nlohmann::json& value, Expect expected, const Rules& rules);
Failure out_of_range(const nlohmann::json& value, Expect expected, const Rules& rules);
Failure missing(std::string_view key, const Rules& rules);
Failure unknown_word(std::string_view word, const std::vector<std::string_view>& words, const Rules& rules);
// "invalid length 1, expected struct X with 2 elements".
Failure wrong_length(size_t got, std::string_view record, size_t fields);
// "invalid length 3, expected fewer elements in array".
Failure too_long(size_t got);
// Puts the failure under `segment` ("waitedMs", "[2]", "[\"key\"]") when the rules place failures.
void place(Failure& failure, const std::string& segment, const Rules& rules);

template <class T>
constexpr Expect integer_names() {
  constexpr std::string_view members = std::is_signed_v<T> ? "a whole number" : "a whole number of at least 0";
  if constexpr (std::is_same_v<T, uint8_t>)
    return {"u8", members};
  else if constexpr (std::is_same_v<T, uint16_t>)
    return {"u16", members};
  else if constexpr (std::is_same_v<T, uint32_t>)
    return {"u32", members};
  else if constexpr (std::is_same_v<T, uint64_t>)
    return {"u64", members};
  else if constexpr (std::is_same_v<T, int8_t>)
    return {"i8", members};
  else if constexpr (std::is_same_v<T, int16_t>)
    return {"i16", members};
  else if constexpr (std::is_same_v<T, int32_t>)
    return {"i32", members};
  else
    return {"i64", members};
}

template <std::integral T>
Decoded<T> integer(const nlohmann::json& v, const Rules& rules) {
  constexpr Expect names = integer_names<T>();
  if (v.is_number_unsigned()) {
    auto n = v.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::unexpected(out_of_range(v, names, rules));
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (n < 0 || static_cast<uint64_t>(n) > std::numeric_limits<T>::max())
        return std::unexpected(out_of_range(v, names, rules));
    } else {
      if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
        return std::unexpected(out_of_range(v, names, rules));
    }
    return static_cast<T>(n);
  }
  return std::unexpected(mismatch(v, names, rules));
}

template <class E>
Decoded<E> enumeration(const nlohmann::json& v, const Rules& rules) {
  std::string_view text;
  if (v.is_string()) {
    text = v.get_ref<const std::string&>();
  } else if (v.is_object() && rules.other_shapes) {
    if (v.size() != 1) return std::unexpected(Failure{"", "invalid value: map, expected map with a single key"});
    if (!v.begin().value().is_null()) return std::unexpected(mismatch(v.begin().value(), {"unit", "null"}, rules));
    text = v.begin().key();
  } else {
    return std::unexpected(mismatch(v, {rules.other_shapes ? "string or map" : "a string", "a string"}, rules));
  }
  if (auto e = from_word<E>(text)) return *e;
  std::vector<std::string_view> names;
  for (const auto& [w, e] : json_enum(static_cast<const E*>(nullptr)).list) names.push_back(w);
  return std::unexpected(unknown_word(text, names, rules));
}

template <class T>
Decoded<T> value(const nlohmann::json& v, const Rules& rules);

// Decodes one present value into `out` (left as it was on failure).
template <class Read, class M, class Convert>
std::optional<Failure> take(const nlohmann::json& v, M& out, const Convert& convert, const Rules& rules) {
  auto r = value<Read>(v, rules);
  if (!r) return std::move(r.error());
  out = std::invoke(convert, std::move(*r));
  return std::nullopt;
}

// What reading an object has found wrong so far.
struct Faults {
  std::optional<Failure> bad;
  std::string_view bad_key;
  std::string_view missing;
};

template <class R, class M, class Read, class Convert>
void read_entry(const nlohmann::json& v, const Field<R, M, Read, Convert>& f, R& out, Faults& faults,
                const Rules& rules) {
  auto it = v.find(f.name);
  if (it == v.end() || (rules.null_is_absent && it->is_null())) {
    if (f.presence == Presence::required && faults.missing.empty()) faults.missing = f.name;
    return;
  }
  auto bad = take<Read>(*it, out.*(f.member), f.convert, rules);
  if (!bad || f.presence == Presence::tolerant) return;
  if (!faults.bad || f.name < faults.bad_key) {
    place(*bad, camel_from_snake(f.name), rules);
    faults.bad = std::move(bad);
    faults.bad_key = f.name;
  }
}

template <class R, class M, class Rule>
void read_entry(const nlohmann::json&, const Fallback<R, M, Rule>& f, R& out, Faults&, const Rules&) {
  out.*(f.member) = f.rule(std::as_const(out));
}

template <class R, class... E>
Decoded<R> from_object(const nlohmann::json& v, const Record<R, E...>& rec, const Rules& rules) {
  R out{};
  Faults faults;
  std::apply([&](const auto&... e) { (read_entry(v, e, out, faults, rules), ...); }, rec.entries);
  if (faults.bad) return std::unexpected(std::move(*faults.bad));
  if (!faults.missing.empty()) return std::unexpected(missing(faults.missing, rules));
  return out;
}

template <class R, class... E>
Decoded<R> from_array(const nlohmann::json& v, const Record<R, E...>& rec, const Rules& rules) {
  constexpr size_t count = (size_t{0} + ... + size_t{is_field<E>::value});
  if (v.size() > count) return std::unexpected(too_long(v.size()));
  R out{};
  std::optional<Failure> failure;
  size_t i = 0;
  auto one = [&](const auto& e) {
    if constexpr (is_field<std::decay_t<decltype(e)>>::value) {
      size_t at = i++;
      if (at >= v.size()) {
        // names the elements that came
        if (e.presence == Presence::required) failure = wrong_length(v.size(), rec.name, count);
        return !failure;
      }
      auto bad = take<typename std::decay_t<decltype(e)>::read_type>(v[at], out.*(e.member), e.convert, rules);
      if (bad && e.presence != Presence::tolerant) failure = std::move(bad);
      return !failure;
    } else {
      out.*(e.member) = e.rule(std::as_const(out));
      return true;
    }
  };
  std::apply([&](const auto&... e) { (one(e) && ...); }, rec.entries);
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

template <class T>
Decoded<T> value(const nlohmann::json& v, const Rules& rules) {
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    return v;
  } else if constexpr (HasDecoder<T>) {
    auto r = json_decode(v, static_cast<const T*>(nullptr));
    if (!r) return std::unexpected(Failure{"", std::move(r.error())});
    return std::move(*r);
  } else if constexpr (is_optional<T>::value) {
    // In an optional of an optional, null is the inner none: the key was
    // given as null, which differs from an absent key.
    if (v.is_null() && !is_optional<typename T::value_type>::value) return T{};
    auto inner = value<typename T::value_type>(v, rules);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return T{std::move(*inner)};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return std::unexpected(mismatch(v, {"a boolean", "a boolean"}, rules));
    return v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    return integer<T>(v, rules);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return std::unexpected(mismatch(v, {sizeof(T) == 4 ? "f32" : "f64", "a number"}, rules));
    return v.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return std::unexpected(mismatch(v, {"a string", "a string"}, rules));
    return v.get<std::string>();
  } else if constexpr (IsEnum<T>) {
    return enumeration<T>(v, rules);
  } else if constexpr (is_vector<T>::value) {
    if (!v.is_array()) return std::unexpected(mismatch(v, {"a sequence", "a list"}, rules));
    T out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      auto r = value<typename T::value_type>(v[i], rules);
      if (!r) {
        place(r.error(), "[" + std::to_string(i) + "]", rules);
        return std::unexpected(std::move(r.error()));
      }
      out.push_back(std::move(*r));
    }
    return out;
  } else if constexpr (is_map<T>::value) {
    if (!v.is_object()) return std::unexpected(mismatch(v, {"a map", "an object"}, rules));
    T out;
    for (const auto& [key, item] : v.items()) {
      auto r = value<typename T::mapped_type>(item, rules);
      if (!r) {
        place(r.error(), "[\"" + key + "\"]", rules);
        return std::unexpected(std::move(r.error()));
      }
      out.emplace(key, std::move(*r));
    }
    return out;
  } else if constexpr (IsRecord<T>) {
    const auto rec = json_record(static_cast<const T*>(nullptr));
    if (v.is_object()) return from_object(v, rec, rules);
    if (v.is_array() && rules.other_shapes) return from_array(v, rec, rules);
    const std::string keys = "struct " + std::string(rec.name);
    return std::unexpected(mismatch(v, {keys, "an object"}, rules));
  } else {
    static_assert(IsRecord<T>, "declare json_record, json_enum or json_decode for this type");
  }
}

}  // namespace detail

template <class T>
std::expected<T, Failure> decode(const nlohmann::json& value, const Rules& rules) {
  return detail::value<T>(value, rules);
}

template <class T>
Result<T> decode(const nlohmann::json& value) {
  auto r = detail::value<T>(value, Rules{});
  if (!r) return std::unexpected(std::move(r.error().what));
  return std::move(*r);
}

}  // namespace json
