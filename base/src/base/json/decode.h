// The one record decoder: turns a JSON value into a plain struct from a
// short declaration of its fields, with failure texts in the familiar form
// "missing field `method`" or "invalid type: integer `7`, expected a string".
//
// Declaring a record (in the record's own namespace, found by lookup on
// the pointer type):
//
//   struct SizeParams { uint16_t cols = 0; uint16_t rows = 0; std::optional<std::string> pane; };
//   inline auto json_record(const SizeParams*) {
//     return json::record("SizeParams",
//         json::required("cols", &SizeParams::cols),
//         json::required("rows", &SizeParams::rows),
//         json::field("pane", &SizeParams::pane));
//   }
//
// `json::field` keeps the member's default when the key is absent; a null
// value is none for a std::optional member and a type failure otherwise.
// A std::optional<std::optional<T>> member tells the three apart: absent
// (outer none), null (inner none) and a value.
// `json::required` fails with "missing field `cols`" when the key is absent.
// Unknown keys are ignored. The fields may also arrive as an array of their
// values in declaration order.
//
// Declaring enum words:
//
//   enum class OnQuit { ask, keep, stop };
//   inline auto json_enum(const OnQuit*) {
//     return json::words<OnQuit>({{"ask", OnQuit::ask}, {"keep", OnQuit::keep}, {"stop", OnQuit::stop}});
//   }
//
// A word is read from a string or from an object whose one key is the word
// (`{"ask": null}`); `json::word(OnQuit::keep)` gives "keep" back.
//
// Any other type can take part by declaring, in its namespace,
//   std::expected<T, std::string> json_decode(const nlohmann::json&, const T*);
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json/read.h"

namespace json {

template <class T>
using Result = std::expected<T, std::string>;

// How the failure texts name a value: "integer `7`", "string \"x\"", "null", "map".
std::string unexpected(const nlohmann::json& value);
// "invalid type: {unexpected}, expected {expected}".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);
// "unknown variant `w`, expected one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view word, const std::vector<std::string_view>& words);

template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
  bool required;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member) {
  return {name, member, false};
}

template <class R, class M>
constexpr Field<R, M> required(std::string_view name, M R::*member) {
  return {name, member, true};
}

template <class R, class... Fields>
struct Record {
  std::string_view name;
  std::tuple<Fields...> fields;
};

template <class R, class... M>
constexpr Record<R, Field<R, M>...> record(std::string_view name, Field<R, M>... fields) {
  return {name, {fields...}};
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
concept IsRecord = requires(const T* t) {
  json_record(t);
};
template <class T>
concept IsEnum = requires(const T* t) {
  json_enum(t);
};
template <class T>
concept HasDecoder = requires(const nlohmann::json& v, const T* t) {
  { json_decode(v, t) } -> std::same_as<Result<T>>;
};

template <IsEnum E>
std::string_view word(E value) {
  for (const auto& [w, e] : json_enum(static_cast<const E*>(nullptr)).list)
    if (e == value) return w;
  return {};
}

template <class T>
Result<T> decode(const nlohmann::json& value);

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
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, uint8_t>)
    return "u8";
  else if constexpr (std::is_same_v<T, uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<T, uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<T, uint64_t>)
    return "u64";
  else if constexpr (std::is_same_v<T, int8_t>)
    return "i8";
  else if constexpr (std::is_same_v<T, int16_t>)
    return "i16";
  else if constexpr (std::is_same_v<T, int32_t>)
    return "i32";
  else
    return "i64";
}

// "invalid value: integer `300`, expected u8".
std::string invalid_integer(const nlohmann::json& value, std::string_view expected);
// "invalid length 1, expected struct X with 2 elements".
std::string wrong_length(size_t got, std::string_view record, size_t fields);
// "invalid length 3, expected fewer elements in array".
std::string too_long(size_t got);

template <std::integral T>
Result<T> integer(const nlohmann::json& v) {
  constexpr auto name = integer_name<T>();
  if (v.is_number_unsigned()) {
    auto n = v.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::unexpected(invalid_integer(v, name));
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (n < 0 || static_cast<uint64_t>(n) > std::numeric_limits<T>::max())
        return std::unexpected(invalid_integer(v, name));
    } else {
      if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
        return std::unexpected(invalid_integer(v, name));
    }
    return static_cast<T>(n);
  }
  return std::unexpected(invalid_type(v, name));
}

template <class E>
Result<E> enumeration(const nlohmann::json& v) {
  std::string_view text;
  if (v.is_string()) {
    text = v.get_ref<const std::string&>();
  } else if (v.is_object()) {
    if (v.size() != 1) return std::unexpected("invalid value: map, expected map with a single key");
    if (!v.begin().value().is_null()) return std::unexpected(invalid_type(v.begin().value(), "unit"));
    text = v.begin().key();
  } else {
    return std::unexpected(invalid_type(v, "string or map"));
  }
  std::vector<std::string_view> names;
  for (const auto& [w, e] : json_enum(static_cast<const E*>(nullptr)).list) {
    if (w == text) return e;
    names.push_back(w);
  }
  return std::unexpected(unknown_variant(text, names));
}

// Decodes one present value into `out`; keeps the first failure.
template <class M>
bool take(const nlohmann::json& v, M& out, std::string& error) {
  auto r = decode<M>(v);
  if (!r) {
    error = std::move(r.error());
    return false;
  }
  out = std::move(*r);
  return true;
}

// Values are judged in the object's key order (bytes), as a reader walking
// the object would meet them, so the bad value whose key sorts first is the
// one reported; a bad value wins over a missing key.
template <class R, class... F>
Result<R> from_object(const nlohmann::json& v, const Record<R, F...>& rec) {
  R out{};
  std::string error;
  std::string_view error_key;
  std::string_view missing;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              auto it = v.find(f.name);
              if (it == v.end()) {
                if (f.required && missing.empty()) missing = f.name;
                return;
              }
              std::string bad;
              if (!take(*it, out.*(f.member), bad) && (error_key.empty() || f.name < error_key)) {
                error_key = f.name;
                error = std::move(bad);
              }
            }(),
            ...);
      },
      rec.fields);
  if (!error_key.empty()) return std::unexpected(error);
  if (!missing.empty()) return std::unexpected("missing field `" + std::string(missing) + "`");
  return out;
}

template <class R, class... F>
Result<R> from_array(const nlohmann::json& v, const Record<R, F...>& rec) {
  constexpr size_t count = sizeof...(F);
  if (v.size() > count) return std::unexpected(too_long(v.size()));
  R out{};
  std::string error;
  size_t i = 0;
  bool ok = std::apply(
      [&](const auto&... f) {
        return ([&] {
          size_t at = i++;
          if (at >= v.size()) {
            if (!f.required) return true;
            error = wrong_length(v.size(), rec.name, count);  // names the elements that came
            return false;
          }
          return take(v[at], out.*(f.member), error);
        }() && ...);
      },
      rec.fields);
  if (!ok) return std::unexpected(error);
  return out;
}

}  // namespace detail

template <class T>
Result<T> decode(const nlohmann::json& v) {
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    return v;
  } else if constexpr (HasDecoder<T>) {
    return json_decode(v, static_cast<const T*>(nullptr));
  } else if constexpr (detail::is_optional<T>::value) {
    // In an optional of an optional, null is the inner none: the key was
    // given as null, which differs from an absent key.
    if (v.is_null() && !detail::is_optional<typename T::value_type>::value) return T{};
    auto inner = decode<typename T::value_type>(v);
    if (!inner) return std::unexpected(inner.error());
    return T{std::move(*inner)};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    return v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    return detail::integer<T>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return std::unexpected(invalid_type(v, sizeof(T) == 4 ? "f32" : "f64"));
    return v.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    return v.get<std::string>();
  } else if constexpr (IsEnum<T>) {
    return detail::enumeration<T>(v);
  } else if constexpr (detail::is_vector<T>::value) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    T out;
    out.reserve(v.size());
    for (const auto& item : v) {
      auto r = decode<typename T::value_type>(item);
      if (!r) return std::unexpected(r.error());
      out.push_back(std::move(*r));
    }
    return out;
  } else if constexpr (detail::is_map<T>::value) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
    T out;
    for (const auto& [key, item] : v.items()) {
      auto r = decode<typename T::mapped_type>(item);
      if (!r) return std::unexpected(r.error());
      out.emplace(key, std::move(*r));
    }
    return out;
  } else if constexpr (IsRecord<T>) {
    const auto rec = json_record(static_cast<const T*>(nullptr));
    if (v.is_object()) return detail::from_object(v, rec);
    if (v.is_array()) return detail::from_array(v, rec);
    return std::unexpected(invalid_type(v, "struct " + std::string(rec.name)));
  } else {
    static_assert(IsRecord<T>, "declare json_record, json_enum or json_decode for this type");
  }
}

}  // namespace json
