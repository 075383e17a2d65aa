// The encoder from the record decoder's own field tables (base/json/decode.h):
// what a table reads, this writes, so a record declared once goes both ways.
//
//   nlohmann::json wire = json::encode(params);                    // keys sorted
//   auto file = json::encode<nlohmann::ordered_json>(params);      // keys in table order
//
// Keys are the table's names. A std::optional member that is none is left
// out; a std::optional<std::optional<T>> writes null for the inner none, as
// the decoder reads absent and null apart. Enums write their word. A field
// read through a conversion can't be written; a fallback writes nothing.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <tuple>

#include "base/json/decode.h"

namespace json {

template <class J = nlohmann::json, class T>
J encode(const T& value);

namespace detail {

// Whether a member with this value is written at all.
template <class M>
bool present(const M& value) {
  if constexpr (is_optional<M>::value)
    return value.has_value();
  else
    return true;
}

// Writes one entry of a record's table; a fallback has no key of its own.
template <class J, class R, class M, class Read, class Convert>
void put(J& out, const R& value, const Field<R, M, Read, Convert>& f) {
  static_assert(std::is_same_v<Convert, std::identity>, "a converted field reads one way only");
  if (present(value.*(f.member))) out[std::string(f.name)] = encode<J>(value.*(f.member));
}
template <class J, class R, class M, class Rule>
void put(J&, const R&, const Fallback<R, M, Rule>&) {}

}  // namespace detail

template <class J, class T>
J encode(const T& value) {
  if constexpr (std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>) {
    return J(value);
  } else if constexpr (detail::is_optional<T>::value) {
    if (!value) return J(nullptr);
    return encode<J>(*value);
  } else if constexpr (IsEnum<T>) {
    return J(std::string(word(value)));
  } else if constexpr (IsRecord<T>) {
    J out = J::object();
    std::apply([&](const auto&... e) { (detail::put<J>(out, value, e), ...); },
               json_record(static_cast<const T*>(nullptr)).entries);
    return out;
  } else if constexpr (detail::is_vector<T>::value) {
    J out = J::array();
    for (const auto& item : value) out.push_back(encode<J>(item));
    return out;
  } else if constexpr (detail::is_map<T>::value) {
    J out = J::object();
    for (const auto& [key, item] : value) out[key] = encode<J>(item);
    return out;
  } else {
    static_assert(std::is_arithmetic_v<T> || std::is_same_v<T, std::string>,
                  "declare json_record or json_enum for this type");
    return J(value);
  }
}

}  // namespace json
