// The peer checks of both clients: which addresses may be spoken to and how
// (TLS with the chain and host name checked, plain only to this machine).
#pragma once

#include <openssl/ssl.h>

#include <boost/asio/ssl/context.hpp>
#include <boost/url/url_view.hpp>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace http::internal {

struct Target {
  bool tls = false;
  std::string host;  // a name or an IP address without brackets
  std::string port;
  std::string path;       // path and query
  std::string authority;  // the Host header
};

// `url` as an absolute address with a host. A path after the host must start
// with "/": the URL parser reads "http://127.0.0.1.example" as the loopback
// address with the path ".example".
std::optional<boost::urls::url_view> absolute(std::string_view url);

// `url` as a target when its scheme is `secure` (TLS) or `plain` and it
// names a plain host; plain only to a loopback host. Else why not.
std::expected<Target, std::string> target_of(std::string_view url, std::string_view secure, std::string_view plain);

// localhost or a loopback IP address.
bool loopback(std::string_view host);

// Makes the handshake check that the certificate names this host.
bool pin_host(SSL* tls, const std::string& host);

// A client context that checks the peer against `trust` (PEM), or the
// system's store without it.
std::expected<std::unique_ptr<boost::asio::ssl::context>, std::string> tls_context(
    const std::optional<std::filesystem::path>& trust);

}  // namespace http::internal
