// The one decoder of the service's JSON on the app side. JSON keys in lower
// case with underscores are matched to members in lower camel case
// ("waited_ms" fills `waitedMs`), as a record's decodeFields names them:
//
//   void decodeFields(Fields& f, Choice& c) {
//     f.required("key", c.key);        // missing, null or wrong kind fails
//     f.optional("kind", c.kind);      // missing or null keeps the default
//     f.tolerant("step", c.step);      // anything undecodable keeps it too
//   }
//
// A record is any type with such a decodeFields found by argument lookup;
// members keep their initial value as the default. Strings, bools, whole
// numbers, doubles, worded enums (enum_words.h), std::optional (null is
// none), std::vector and nlohmann::json itself decode as they stand. The
// first failure ends a record; tolerant keys never fail it.
#pragma once

#include "models/enum_words.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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

// "waited_ms" → "waitedMs", "_a_b_" → "_aB_"; a key without inner
// underscores stays as it is.
std::string camelFromSnake(std::string_view key);

class Fields;

template <class T>
concept Record = requires(Fields& f, T& t) {
  decodeFields(f, t);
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

}  // namespace detail

// The keys of one JSON object, converted to member names.
class Fields {
 public:
  explicit Fields(const Json& object);

  // The value under `member`, null included; nullptr when the key is missing.
  const Json* find(std::string_view member) const;

  template <class T>
  void required(std::string_view member, T& out) {
    read(member, out, true);
  }

  template <class T>
  void optional(std::string_view member, T& out) {
    read(member, out, false);
  }

  template <class T>
  void tolerant(std::string_view member, T& out) {
    if (failure_) return;
    const Json* value = find(member);
    if (value == nullptr || value->is_null()) return;
    T decoded = out;
    if (!detail::decodeValue(*value, decoded)) out = std::move(decoded);
  }

  void fail(std::string_view member, std::string what);
  const std::optional<DecodeError>& failure() const { return failure_; }

 private:
  template <class T>
  void read(std::string_view member, T& out, bool required) {
    if (failure_) return;
    const Json* value = find(member);
    if (value == nullptr || value->is_null()) {
      if (required) fail(member, "is missing");
      return;
    }
    T decoded = out;
    if (auto error = detail::decodeValue(*value, decoded)) {
      detail::prefix(*error, member);
      failure_ = std::move(*error);
      return;
    }
    out = std::move(decoded);
  }

  std::vector<std::pair<std::string, const Json*>> keys_;  // member name, value; in key order
  std::optional<DecodeError> failure_;
};

namespace detail {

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
  } else {
    static_assert(Record<T>, "decodable types: string, bool, numbers, worded enums, optional, vector, records");
    if (!value.is_object()) return mismatch(value, "an object");
    Fields fields(value);
    T record{};
    decodeFields(fields, record);
    if (fields.failure()) return fields.failure();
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
