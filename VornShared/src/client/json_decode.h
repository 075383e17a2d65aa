// The one decoder of the service's JSON on the app side. A record is
// declared by a table, found by lookup on the pointer type, that names each
// JSON key as the service writes it and the member it fills:
//
//   inline auto jsonRecord(const Choice*) {
//     return record(required("key", &Choice::key),         // missing, null or wrong kind fails
//                   optional("kind", &Choice::kind),       // missing or null keeps the default
//                   tolerant("ticked", &Choice::ticked));  // anything undecodable keeps it too
//   }
//
// An entry may read the value as another type and convert it:
//   optional<std::string>("turn_started", &Entry::turnStarted, dateFromText)
// and `fallback(&Entry::needsYou, rule)` sets a member from the entries
// read before it, for a later key to override.
//
// Members keep their initial value as the default. Strings, bools, whole
// numbers, doubles, worded enums (enum_words.h), std::optional (null is
// none), std::vector, std::map keyed by text (an object) and
// nlohmann::json itself decode as they stand. The first failure, in table
// order, ends a record; tolerant keys never fail it. Unknown keys are ignored. Failures name the place in member names
// ("entries[2].question.confidence", "waitedMs" for "waited_ms").
#pragma once

#include "models/enum_words.h"

#include <nlohmann/json.hpp>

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

namespace VornShared {

using Json = nlohmann::json;

struct DecodeError {
  std::string path;  // where, in member names: "entries[2].question.confidence"
  std::string what;  // "is missing", "expects a string, found a number", ...
  std::string description() const;
  bool operator==(const DecodeError&) const = default;
};

// The member name a failure under `key` is told by: "waited_ms" → "waitedMs",
// "_a_b_" → "_aB_"; a key without inner underscores stays as it is.
std::string camelFromSnake(std::string_view key);

enum class Presence { required, optional, tolerant };

// One key of a record's table: decoded as `Read`, then `convert`ed into the member.
template <class R, class M, class Read = M, class Convert = std::identity>
struct Field {
  std::string_view key;
  M R::*member;
  Presence presence;
  Convert convert{};
};

// A member set from the record as decoded so far.
template <class R, class M, class Rule>
struct Fallback {
  M R::*member;
  Rule rule;
};

template <class... Entries>
struct RecordTable {
  std::tuple<Entries...> entries;
};

template <class... Entries>
constexpr RecordTable<Entries...> record(Entries... entries) {
  return {{entries...}};
}

namespace detail {

template <class Read, class R, class M, class... Convert>
constexpr auto field(std::string_view key, M R::*member, Presence presence, Convert... convert) {
  if constexpr (sizeof...(Convert) == 0) {
    return Field<R, M>{key, member, presence};
  } else {
    static_assert(!std::is_void_v<Read>, "a conversion names the type it reads: optional<std::string>(...)");
    return Field<R, M, Read, Convert...>{key, member, presence, convert...};
  }
}

}  // namespace detail

// The entries of a table; `Read` and a conversion come together or not at all.
template <class Read = void, class R, class M, class... Convert>
constexpr auto required(std::string_view key, M R::*member, Convert... convert) {
  return detail::field<Read>(key, member, Presence::required, convert...);
}
template <class Read = void, class R, class M, class... Convert>
constexpr auto optional(std::string_view key, M R::*member, Convert... convert) {
  return detail::field<Read>(key, member, Presence::optional, convert...);
}
template <class Read = void, class R, class M, class... Convert>
constexpr auto tolerant(std::string_view key, M R::*member, Convert... convert) {
  return detail::field<Read>(key, member, Presence::tolerant, convert...);
}

template <class R, class M, class Rule>
constexpr Fallback<R, M, Rule> fallback(M R::*member, Rule rule) {
  return {member, rule};
}

template <class T>
concept Record = requires(const T* t) {
  jsonRecord(t);
};

namespace detail {

std::optional<DecodeError> mismatch(const Json& value, std::string_view expected);
void prefix(DecodeError& error, std::string_view segment);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {};

template <std::integral T>
std::optional<DecodeError> wholeNumber(const Json& value, T& out) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      out = static_cast<T>(n);
      return std::nullopt;
    }
  } else if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
        (n < 0 || static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      out = static_cast<T>(n);
      return std::nullopt;
    }
  }
  return mismatch(value, std::numeric_limits<T>::is_signed ? "a whole number" : "a whole number of at least 0");
}

template <class T>
std::optional<DecodeError> decodeValue(const Json& value, T& out);

// Reads one entry of a table into `record`; false, with `failure` set, ends the record.
template <class R, class M, class Read, class Convert>
bool readEntry(const Json& object, const Field<R, M, Read, Convert>& field, R& record,
               std::optional<DecodeError>& failure) {
  auto found = object.find(field.key);
  if (found == object.end() || found->is_null()) {
    if (field.presence != Presence::required) return true;
    failure = DecodeError{camelFromSnake(field.key), "is missing"};
    return false;
  }
  std::optional<DecodeError> error;
  if constexpr (std::same_as<Convert, std::identity>) {
    error = decodeValue(*found, record.*field.member);  // a failed decode leaves the member as it was
  } else {
    Read read{};
    error = decodeValue(*found, read);
    if (!error) record.*field.member = field.convert(std::move(read));
  }
  if (!error || field.presence == Presence::tolerant) return true;
  prefix(*error, camelFromSnake(field.key));
  failure = std::move(error);
  return false;
}

template <class R, class M, class Rule>
bool readEntry(const Json&, const Fallback<R, M, Rule>& fallback, R& record, std::optional<DecodeError>&) {
  record.*fallback.member = fallback.rule(std::as_const(record));
  return true;
}

}  // namespace detail

namespace detail {

// Leaves `out` as it was when it fails.
template <class T>
std::optional<DecodeError> decodeValue(const Json& value, T& out) {
  if constexpr (std::same_as<T, Json>) {
    out = value;
  } else if constexpr (std::same_as<T, std::string>) {
    if (!value.is_string()) return mismatch(value, "a string");
    out = value.get_ref<const std::string&>();
  } else if constexpr (std::same_as<T, bool>) {
    if (!value.is_boolean()) return mismatch(value, "a boolean");
    out = value.get<bool>();
  } else if constexpr (std::integral<T>) {
    return wholeNumber(value, out);
  } else if constexpr (std::floating_point<T>) {
    if (!value.is_number()) return mismatch(value, "a number");
    out = value.get<T>();
  } else if constexpr (Worded<T>) {
    if (!value.is_string()) return mismatch(value, "a string");
    auto found = fromRawValue<T>(value.get_ref<const std::string&>());
    if (!found) {
      std::string words;
      for (const auto& [each, word] : EnumWords<T>::words) words += (words.empty() ? "" : ", ") + std::string(word);
      return DecodeError{"", "\"" + value.get<std::string>() + "\" is not one of " + words};
    }
    out = *found;
  } else if constexpr (IsOptional<T>::value) {
    if (value.is_null()) {
      out.reset();
      return std::nullopt;
    }
    typename T::value_type inner{};
    if (auto error = decodeValue(value, inner)) return error;
    out = std::move(inner);
  } else if constexpr (IsVector<T>::value) {
    if (!value.is_array()) return mismatch(value, "a list");
    T list;
    list.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      typename T::value_type element{};
      if (auto error = decodeValue(value[i], element)) {
        prefix(*error, "[" + std::to_string(i) + "]");
        return error;
      }
      list.push_back(std::move(element));
    }
    out = std::move(list);
  } else if constexpr (IsTextMap<T>::value) {
    if (!value.is_object()) return mismatch(value, "an object");
    T map;
    for (const auto& [key, each] : value.items()) {
      typename T::mapped_type element{};
      if (auto error = decodeValue(each, element)) {
        prefix(*error, "[\"" + key + "\"]");
        return error;
      }
      map.emplace(key, std::move(element));
    }
    out = std::move(map);
  } else {
    static_assert(Record<T>, "decodable types: string, bool, numbers, worded enums, optional, vector, records");
    if (!value.is_object()) return mismatch(value, "an object");
    T record{};
    std::optional<DecodeError> failure;
    std::apply([&](const auto&... entry) { (readEntry(value, entry, record, failure) && ...); },
               jsonRecord(static_cast<const T*>(nullptr)).entries);
    if (failure) return failure;
    out = std::move(record);
  }
  return std::nullopt;
}

}  // namespace detail

// Decodes a whole value: a reply's result, an element, a record.
template <class T>
std::expected<T, DecodeError> decode(const Json& value) {
  T out{};
  if (auto error = detail::decodeValue(value, out)) return std::unexpected(std::move(*error));
  return out;
}

}  // namespace VornShared
