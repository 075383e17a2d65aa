// Redaction tables: what goes, what stays readable, and inputs built to
// make a scanner stumble.
#include <gtest/gtest.h>

#include <string>

#include "router/router.h"
#include "scrub/scrub.h"

namespace {

struct Case {
  std::string in;
  std::string out;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(scrub::text(c.in), c.out) << c.in;
}

TEST(ScrubText, PrivateKeys) {
  check({
      {"key:\n-----BEGIN RSA PRIVATE KEY-----\nMIIabc\n-----END RSA PRIVATE KEY-----\nafter",
       "key:\n[redacted private key]\nafter"},
      {"a -----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\nno end here", "a [redacted private key]"},
      {"-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----",
       "-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----"},
      {"-----BEGIN PRIVATE KEY without closing dashes", "-----BEGIN PRIVATE KEY without closing dashes"},
      {"-----BEGIN PUBLIC KEY-----\nx\n-----END PUBLIC KEY----- -----BEGIN PRIVATE KEY-----\ny\n-----END PRIVATE "
       "KEY-----!",
       "-----BEGIN PUBLIC KEY-----\nx\n-----END PUBLIC KEY----- [redacted private key]!"},
  });
}

TEST(ScrubText, OptionsAndAssignments) {
  check({
      {"mysql --password hunter2 -h db", "mysql --password [redacted] -h db"},
      {"mysql --password=hunter2", "mysql --password=[redacted]"},
      {"gh --token-file /tmp/t", "gh --token-file /tmp/t"},
      {"tool --token ./secret.txt", "tool --token ./secret.txt"},
      {"curl --user alice:s3cret https://x", "curl --user alice:[redacted] https://x"},
      {"curl -u alice https://x", "curl -u alice https://x"},
      {"export GITHUB_TOKEN=abc123 && run", "export GITHUB_TOKEN=[redacted] && run"},
      {"DB_PASSWORD=\"two words\" ./run", "DB_PASSWORD=\"[redacted]\" ./run"},
      {"API_KEY=$API_KEY X_TOKEN=true Y_SECRET=null PASS=1234 AUTH_KEY=/etc/k",
       "API_KEY=$API_KEY X_TOKEN=true Y_SECRET=null PASS=1234 AUTH_KEY=/etc/k"},
      {"https://x/cb?code=1&access_token=abcd&state=2&client_secret=zz",
       "https://x/cb?code=1&access_token=[redacted]&state=2&client_secret=[redacted]"},
      {"token_count=12345678901234567 myApiKey=abc", "token_count=12345678901234567 myApiKey=[redacted]"},
      {"password = hunter2", "password = [redacted]"},
      {"password: hunter2", "password: [redacted]"},
      {"Password: hunter2", "Password: hunter2"},
      {"\"Password\": \"hunter2\"", "\"Password\": \"[redacted]\""},
  });
}

TEST(ScrubText, JsonPairs) {
  check({
      {"{\"password\":\"hunter2\",\"user\":\"me\"}", "{\"password\":\"[redacted]\",\"user\":\"me\"}"},
      {"{\"password\": \"a long secret\", \"n\": 1}", "{\"password\": \"[redacted]\", \"n\": 1}"},
      {"{\"api_key\":\"$KEY\"}", "{\"api_key\":\"$KEY\"}"},
      {"{\"tokenUrl\":\"https://x\"}", "{\"tokenUrl\":\"https://x\"}"},
  });
}

TEST(ScrubText, HeadersAndCredentials) {
  check({
      {"Authorization: Bearer abc.def-123", "Authorization: Bearer [redacted]"},
      {"AUTHORIZATION: bearer abc.def-123", "AUTHORIZATION: bearer [redacted]"},
      {"authorization: rawCredential99", "authorization: [redacted]"},
      {"curl -H 'Authorization: Bearer s3cr3tvalue' x", "curl -H 'Authorization: Bearer [redacted]' x"},
      {"curl -H \"Authorization: Basic dXNlcjpwYXNz\" x", "curl -H \"Authorization: Basic [redacted]\" x"},
      {"Proxy-Authorization: Token abcdefgh1", "Proxy-Authorization: Token [redacted]"},
      {"bearer Abcdefgh12", "bearer [redacted]"},
      {"a bearer token here", "a bearer token here"},
      {"bearer abcdefghijklmnop", "bearer abcdefghijklmnop"},
      {"bearer Ab1", "bearer Ab1"},
  });
}

TEST(ScrubText, Addresses) {
  check({
      {"git clone https://me:p4ss@github.com/o/r.git", "git clone https://me:[redacted]@github.com/o/r.git"},
      {"https://me@github.com/o/r", "https://me@github.com/o/r"},
      {"postgres://u:pw@db:5432/x?sslmode=require", "postgres://u:[redacted]@db:5432/x?sslmode=require"},
      {"https://u:$PASS@h/", "https://u:$PASS@h/"},
      {"https://h/a@b:c", "https://h/a@b:c"},
  });
}

TEST(ScrubText, TokenForms) {
  const std::string tail20 = "AbCdEfGhIjKlMnOpQrSt";
  const std::string tail30 = "a1b2c3d4e5f6g7h8i9j0k1l2m3n4o5";
  check({
      {"key sk-ant-api03-" + tail20, "key [redacted]"},
      {"sk-proj-" + tail20 + " sk-or-v1-" + tail20 + " sk-" + tail20, "[redacted] [redacted] [redacted]"},
      {"sk_live_abc123defg rk_test_ABCdefGHIJ whsec_0123456789abcdef", "[redacted] [redacted] [redacted]"},
      {"github_pat_11ABCDEFG0123456789_abc ghp_" + tail20, "[redacted] [redacted]"},
      {"glpat-0123456789abcdef xoxb-123-456-abc", "[redacted] [redacted]"},
      {"xai-" + tail30 + " gsk_" + tail30 + " npm_" + tail30 + " hf_" + tail30,
       "[redacted] [redacted] [redacted] [redacted]"},
      {"AKIAIOSFODNN7EXAMPLE ASIA0123456789ABCDEF", "[redacted] [redacted]"},
      {"AIzaSyA-" + tail30 + " pypi-" + tail30 + " dop_v1_" + tail30, "[redacted] [redacted] [redacted]"},
      {"shpat_0123456789abcdef0123 shpss_0123456789abcdef0123", "[redacted] [redacted]"},
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.sig-nature_x", "[redacted]"},
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.", "[redacted]"},
      // In a longer text: the key is cut out, the surroundings stay.
      {"url=(ghp_" + tail20 + ").", "url=([redacted])."},
      // A plain word after a prefix is no key; with a digit it is.
      {"sk-abcdefghijklmnopqrstuvwxyz", "sk-abcdefghijklmnopqrstuvwxyz"},
      {"sk-abcdefghijklmnopqrstuvwxy1", "[redacted]"},
      // Inside a word a prefix isn't one.
      {"task-" + tail20 + " mask_live_" + tail20, "task-" + tail20 + " mask_live_" + tail20},
      // Too short a tail.
      {"ghp_short1", "ghp_short1"},
  });
}

TEST(ScrubText, HomeFolders) {
  check({
      {"cd /Users/me/shop && ls", "cd ~/shop && ls"},
      {"/home/bob", "~"},
      {"'/home/bob/x' \"/Users/a\"", "'~/x' \"~\""},
      {"/Users/Shared/x /home//x", "/Users/Shared/x /home//x"},
      {"x/Users/me abc./home/me", "x/Users/me abc./home/me"},
      {"(/Users/me/a),/Users/me:b", "(~/a),~:b"},
  });
}

TEST(ScrubText, UnicodeWhiteSpaceSeparatesTokens) {
  // A no-break space ends the option; the value after it is redacted.
  check({{"--password\u00a0hunter2", "--password\u00a0[redacted]"},
         {"caf\xff --token \xfe\xfe", "caf\xff --token [redacted]"}});
}

TEST(ScrubText, AdversarialInputsStayLinearAndIntact) {
  const std::string equals(200000, '=');
  EXPECT_EQ(scrub::text(equals), equals);
  std::string open;
  for (int i = 0; i < 20000; ++i) open += "--password \"x ";
  const std::string scrubbed = scrub::text(open);
  EXPECT_EQ(scrubbed.find("x "), std::string::npos) << scrubbed.substr(0, 80);
  std::string prefixes;
  for (int i = 0; i < 20000; ++i) prefixes += ".sk-ant-sk_live_ghp_eyJ";
  EXPECT_EQ(scrub::text(prefixes), prefixes);
  std::string assignments;
  for (int i = 0; i < 20000; ++i) assignments += "pass=\"=";
  EXPECT_FALSE(scrub::text(assignments).empty());
  std::string keys;
  for (int i = 0; i < 20000; ++i) keys += "-----BEGIN X-----";
  EXPECT_EQ(scrub::text(keys), keys);
}

TEST(ScrubNames, SecretName) {
  const std::pair<std::string, bool> cases[] = {
      {"password", true},  {"GITHUB_TOKEN", true}, {"myAPIKey", true},     {"OAuth2Token", true}, {"api-key", true},
      {"db.pass", true},   {"--secret", true},     {"token_file", false},  {"tokenUrl", false},   {"AUTH_TTL", false},
      {"keyboard", false}, {"monkey", false},      {"primary_key", true},  {"", false},           {"---", false},
      {"PATH", false},     {"clientSecret", true}, {"x-auth-mode", false}, {"passphrase", true},  {"HTTPSProxy", false},
  };
  for (const auto& [name, secret] : cases) EXPECT_EQ(scrub::secret_name(name), secret) << name;
}

TEST(ScrubNames, KeepsAndWrap) {
  for (std::string_view kept :
       {"", "$X", "/p", "~/p", "./p", "f(x)", "[redacted]", "TRUE", "Null", "123456789012345"}) {
    EXPECT_TRUE(scrub::keeps(kept)) << kept;
  }
  for (std::string_view gone : {"1234567890123456", "hunter2", "../p", "yess"})
    EXPECT_FALSE(scrub::keeps(gone)) << gone;
  scrub::Wrapped w = scrub::wrap("(\"abc\"),");
  EXPECT_EQ(w.prefix, "(\"");
  EXPECT_EQ(w.core, "abc");
  EXPECT_EQ(w.suffix, "\"),");
  w = scrub::wrap("\"\"");
  EXPECT_EQ(w.prefix, "\"\"");
  EXPECT_EQ(w.core, "");
  EXPECT_EQ(w.suffix, "");
}

struct Folder {
  std::string path;
  std::string why;
};

TEST(ScrubLists, FoldersAndAgents) {
  std::vector<Folder> folders = scrub::folders(
      std::vector<Folder>{{"/Users/ann/shop", "recent"}, {"/Users/bob/shop", "named"}, {"/srv/app", "git"}});
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].path, "~/shop");
  EXPECT_EQ(folders[0].why, "recent");
  EXPECT_EQ(folders[1].path, "/srv/app");

  std::vector<router::AgentView> agents =
      scrub::agents(std::vector<router::AgentView>{{"a", "Fix /Users/ann/x", "claude", "/Users/ann/x", "idle"},
                                                   {"/Users/b", std::nullopt, "codex", "/tmp", "busy"}});
  EXPECT_EQ(agents[0].title, "Fix ~/x");
  EXPECT_EQ(agents[0].cwd, "~/x");
  EXPECT_EQ(agents[0].state, "idle");
  EXPECT_EQ(agents[1].name, "/Users/b");
  EXPECT_FALSE(agents[1].title);
}

}  // namespace
