// Reading one token: the published shapes of vendor credentials and JSON
// Web Tokens, passwords in addresses, and secret-named assignments.
#include <algorithm>
#include <array>

#include "scrub/internal/chars.h"
#include "scrub/internal/passes.h"
#include "scrub/scrub.h"

namespace scrub {
namespace {

constexpr std::string_view kRedacted = "[redacted]";

struct Form {
  std::string_view prefix;
  std::size_t shortest_tail;
};

// In order: a prefix whose tail fails lets the later forms be tried.
constexpr std::array<Form, 32> kForms = {{
    {"sk-ant-", 20},                                                          // Anthropic API key
    {"sk-proj-", 20},                                                         // OpenAI project key
    {"sk-or-", 20},                                                           // OpenRouter key
    {"sk-", 20},                                                              // OpenAI-style secret key
    {"sk_live_", 10},                                                         // Stripe secret and restricted keys
    {"sk_test_", 10},    {"rk_live_", 10}, {"rk_test_", 10}, {"whsec_", 16},  // Stripe webhook signing secret
    {"github_pat_", 20},                                                      // GitHub fine-grained token
    {"ghp_", 20},  // GitHub personal, OAuth, user, server and refresh tokens
    {"gho_", 20},        {"ghu_", 20},     {"ghs_", 20},     {"ghr_", 20},   {"glpat-", 16},  // GitLab personal token
    {"xoxb-", 10},  // Slack bot, user, app, refresh and session tokens
    {"xoxp-", 10},       {"xapp-", 10},    {"xoxe-", 10},    {"xoxs-", 10},  {"xai-", 30},  // xAI key
    {"gsk_", 30},                                                                           // Groq key
    {"AKIA", 16},                       // AWS access key ids, long-term and temporary
    {"ASIA", 16},        {"AIza", 30},  // Google API key
    {"npm_", 30},                       // npm token
    {"hf_", 30},                        // Hugging Face token
    {"pypi-", 30},                      // PyPI token
    {"dop_v1_", 30},                    // DigitalOcean token
    {"shpat_", 20},                     // Shopify access token and shared secret
    {"shpss_", 20},
}};

std::size_t run_at(std::string_view token, std::size_t at) {
  std::size_t end = at;
  while (end < token.size() && is_run_char(token[end])) ++end;
  return end - at;
}

// A digit, or both cases: a plain word after a prefix is no key.
bool mixed(std::string_view tail) {
  bool upper = false, lower = false;
  for (char c : tail) {
    if (is_digit(c)) return true;
    upper = upper || is_upper(c);
    lower = lower || is_lower(c);
  }
  return upper && lower;
}

std::size_t jwt_at(std::string_view token, std::size_t at) {
  if (!token.substr(at).starts_with("eyJ")) return 0;
  const std::size_t head = run_at(token, at);
  std::size_t end = at + head;
  if (head < 10 || end >= token.size() || token[end] != '.') return 0;
  const std::size_t body = run_at(token, end + 1);
  end += 1 + body;
  if (body < 10 || end >= token.size() || token[end] != '.') return 0;
  end += 1 + run_at(token, end + 1);
  return end - at;
}

// The size of the credential that starts at `at`, 0 for none.
std::size_t credential_at(std::string_view token, std::size_t at) {
  if (std::size_t size = jwt_at(token, at)) return size;
  std::string_view rest = token.substr(at);
  for (const Form& form : kForms) {
    if (!rest.starts_with(form.prefix)) continue;
    const std::size_t tail = run_at(token, at + form.prefix.size());
    if (tail >= form.shortest_tail && mixed(rest.substr(form.prefix.size(), tail))) return form.prefix.size() + tail;
  }
  return 0;
}

// Only the first letters of the forms can start one.
bool may_start(char c) { return std::string_view("Adeghnprswx").find(c) != std::string_view::npos; }

std::string known_forms(std::string_view token) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < token.size();) {
    const bool boundary = i == 0 || !is_run_char(token[i - 1]);
    if (std::size_t size = boundary && may_start(token[i]) ? credential_at(token, i) : 0) {
      out.append(token.substr(copied, i - copied)).append(kRedacted);
      i += size;
      copied = i;
    } else {
      ++i;
    }
  }
  return out.append(token.substr(copied));
}

// scheme://user:password@host: the password goes, the rest stays.
void address_password(std::string& token) {
  const std::size_t scheme = token.find("://");
  if (scheme == std::string::npos) return;
  const std::size_t from = scheme + 3;
  const std::size_t authority_end = std::min(token.find_first_of("/?#", from), token.size());
  const std::size_t at = token.rfind('@', authority_end - 1);
  if (at == std::string::npos || at < from) return;
  const std::size_t colon = token.find(':', from);
  if (colon == std::string::npos || colon > at) return;
  if (keeps(std::string_view(token).substr(colon + 1, at - colon - 1))) return;
  token.replace(colon + 1, at - colon - 1, kRedacted);
}

// Values of "name=value" and "\"name\":value" whose name is secret.
std::string assignments(std::string_view token) {
  constexpr std::string_view kValueEnds = "\"&'),;`]}";
  std::string out;
  std::size_t last_quote = std::string_view::npos;   // the latest double quote passed
  std::size_t before_last = std::string_view::npos;  // the one before it
  std::size_t i = 0;
  while (i < token.size()) {
    const char c = token[i];
    out += c;
    ++i;
    bool introduces = false;
    if (c == '=') {
      introduces = secret_name(name_before(token, i - 1));
    } else if (c == ':' && i >= 2 && token[i - 2] == '"' && before_last != std::string_view::npos) {
      introduces = secret_name(token.substr(before_last + 1, last_quote - before_last - 1));
    } else if (c == '"') {
      before_last = last_quote;
      last_quote = i - 1;
    }
    if (!introduces || i >= token.size()) continue;
    std::size_t from = i;
    std::size_t to;
    if (token[i] == '"' || token[i] == '\'') {
      out += token[i];
      from = i + 1;
      to = std::min(token.find(token[i], from), token.size());
    } else {
      to = std::min(token.find_first_of(kValueEnds, from), token.size());
    }
    std::string_view value = token.substr(from, to - from);
    out += keeps(value) ? value : kRedacted;
    i = to;
  }
  return out;
}

}  // namespace

std::string read_token(std::string_view token) {
  std::string out = known_forms(token);
  address_password(out);
  if (out.find_first_of("=:") == std::string::npos) return out;
  return assignments(out);
}

}  // namespace scrub
