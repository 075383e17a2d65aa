/*
 * Turns an address string into a checked connection target and sets up the TLS checks for it.
 * target_of parses through absolute, then refuses a wrong scheme, user info or plain traffic to a
 * host that loopback rejects. For TLS, tls_context has the certificate chain verified, but the
 * host name is checked only once pin_host has run on the connection, before its handshake.
 */
#include "base/http/internal/peer.h"

#include <fmt/format.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>
#include <exception>

namespace http::internal {

namespace asio = boost::asio;

bool loopback(std::string_view host) {
  if (host == "localhost") return true;
  boost::system::error_code bad;
  auto address = asio::ip::make_address(host, bad);
  return !bad && address.is_loopback();
}

std::optional<boost::urls::url_view> absolute(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return std::nullopt;
  const auto path = parsed->encoded_path();
  if (!path.empty() && !path.starts_with('/')) return std::nullopt;
  // The view points into the caller's characters, so they must outlive it; target_of copies its
  // parts into strings.
  return *parsed;
}

std::expected<Target, std::string> target_of(std::string_view url, std::string_view secure, std::string_view plain) {
  auto parsed = absolute(url);
  if (!parsed) return std::unexpected("not an absolute address");
  const auto& u = *parsed;
  Target t;
  if (u.scheme() == secure)
    t.tls = true;
  else if (u.scheme() != plain)
    return std::unexpected(fmt::format("only {} and {} are spoken", plain, secure));
  if (u.has_userinfo() || u.encoded_host().empty()) return std::unexpected("the address needs a plain host");
  // Drops IPv6 brackets, [::1] becoming ::1, as make_address needs; authority keeps them.
  t.host = u.host_address();
  if (!t.tls && !loopback(t.host)) return std::unexpected(fmt::format("plain {} only to this machine", plain));
  t.port = u.has_port() ? std::string(u.port()) : (t.tls ? "443" : "80");
  t.path = u.encoded_target().empty() ? "/" : std::string(u.encoded_target());
  t.authority = u.encoded_host_and_port();
  return t;
}

bool pin_host(SSL* tls, const std::string& host) {
  boost::system::error_code not_ip;
  asio::ip::make_address(host, not_ip);
  // An IP address is matched against the certificate's IP entries; SNI carries only names.
  if (!not_ip) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host.c_str()) == 1;
  return SSL_set_tlsext_host_name(tls, host.c_str()) == 1 && SSL_set1_host(tls, host.c_str()) == 1;
}

std::expected<std::unique_ptr<asio::ssl::context>, std::string> tls_context(
    const std::optional<std::filesystem::path>& trust) {
  // The context's constructor reports failure by throwing, not through ec.
  try {
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    context->set_verify_mode(asio::ssl::verify_peer);
    boost::system::error_code ec;
    if (trust)
      context->load_verify_file(trust->string(), ec);
    else
      context->set_default_verify_paths(ec);
    if (ec) return std::unexpected(fmt::format("trusted certificates: {}", ec.message()));
    return context;
  } catch (const std::exception& e) {
    return std::unexpected(e.what());
  }
}

}  // namespace http::internal
