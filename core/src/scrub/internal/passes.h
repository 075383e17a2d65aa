// The three passes of `scrub::text`, in the order it runs them.
#pragma once

#include <string>
#include <string_view>

namespace scrub {

// Private-key blocks become "[redacted private key]".
std::string private_keys(std::string_view text);
// Token by token: values of secret names, options and headers, credentials
// in addresses, and the known token forms become "[redacted]".
std::string tokens(std::string_view text);
// "/Users/<name>" and "/home/<name>" become "~".
std::string home_folders(std::string_view text);

// Within one token: the known token forms, then an address's password, then
// the values of secret-named assignments.
std::string read_token(std::string_view token);

}  // namespace scrub
