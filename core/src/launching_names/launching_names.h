// The names new agents get: a folder's name folded into the rules of an
// agent name, and the first of its numbered forms that is free. Pure.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace launching::names {

// The text folded into an agent name: lower-case ASCII letters, digits and
// "_", every other run one "-", nothing before the first letter, at most
// 32 bytes, no trailing "-"; may be empty.
std::string sanitize_name(std::string_view text);

// The folder's last non-empty component folded, else "agent".
std::string name_base(std::string_view folder);

// `base` when `taken` refuses it not, else the first free of base-2,
// base-3... with the base cut so the whole stays within 32 bytes.
std::string free_name(const std::string& base, const std::function<bool(const std::string&)>& taken);

}  // namespace launching::names
