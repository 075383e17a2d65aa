/*
 * Turns a branch into a GitHub pull request by running git and gh and reading what they print.
 * Both preview and open start at target, which settles project, branch, remote and base or gives a
 * Refusal with a code and a sentence. preview then gathers the commits and asks gh about an open
 * pull request without pushing, while open checks the title and gh first, pushes, and ends in gh
 * or in a prefilled browser form. The text functions at the end keep no state and work on their
 * argument alone.
 */
#include "git/pull.h"

#include <cctype>
#include <charconv>
#include <fmt/format.h>

#include "common/failure_code.h"
#include "git/run.h"
#include "git/words.h"
#include "base/json/write.h"
#include "text/text.h"

namespace commit::pull {
namespace {

constexpr std::chrono::seconds kRead{10};
// The longest limit, because a push uploads the commits, while the reads under kRead are expected
// to answer quickly.
constexpr std::chrono::seconds kPush{180};
constexpr std::chrono::seconds kGh{60};
constexpr std::size_t kBrowserBody = 3000;

// Drops git's error sentence, so callers see a failed command and an absent answer alike.
std::optional<std::string> read(const std::string& root, const std::vector<std::string>& args, const env::Env& env) {
  auto out = run::read_within(root, args, kRead, env);
  if (!out) return std::nullopt;
  return *out;
}

// An unsigned decimal number, all of the text.
std::optional<std::uint64_t> number_in(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that isn't a digit and still reports success, so "12a"
  // is refused only by the check on end; a value too large for 64 bits is refused by the error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Refusal gh_missing() {
  return {
      std::string(failure_code::gh_missing),
      "Vorn opens pull requests with GitHub's gh, which isn't on this Mac. Install it with brew install gh and sign "
      "in with gh auth login, or push from here and open the pull request on GitHub."};
}

Refusal gh_signed_out() {
  return {std::string(failure_code::gh_signed_out),
          "GitHub's gh isn't signed in on this Mac. Run gh auth login in your terminal, then try again, or push from "
          "here and open the pull request on GitHub."};
}

// preview and open both ask here, so the note shown beforehand and the refusal given later carry
// the same code and words.
std::optional<Refusal> gh_unusable(const GhState& gh) {
  if (gh.kind == GhState::Kind::missing) return gh_missing();
  if (gh.kind == GhState::Kind::signed_out) return gh_signed_out();
  return std::nullopt;
}

// ahead counts the whole range, while commits holds at most kListedCommits of it; preview gets the
// number left out from the difference.
struct Listed {
  std::uint64_t ahead = 0;
  std::vector<CommitLine> commits;
  std::uint64_t files = 0;
};

// The three commands stand alone: one that fails leaves its own field at zero or empty and the
// others still fill theirs.
Listed listed(const std::string& root, const std::string& base_ref, const std::string& head_ref, const env::Env& env) {
  Listed out;
  if (auto count = read(root, {"rev-list", "--count", "--end-of-options", base_ref + ".." + head_ref}, env)) {
    std::string_view digits = *count;
    // from_chars takes no plus sign, so number_in would refuse a count written with one.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    out.ahead = number_in(digits).value_or(0);
  }
  // The fields are parted by the unit separator 0x1f, the character commit_lines splits at; the
  // two must change together.
  if (auto log = read(root,
                      {"log", "--format=%h%x1f%s%x1f%an", fmt::format("-n{}", kListedCommits), "--end-of-options",
                       base_ref + ".." + head_ref},
                      env)) {
    out.commits = commit_lines(*log);
  }
  // Three dots compare the branch with its merge base, so files changed only on the base since the
  // branch left it aren't counted. The two dots above pick the commits that are on the branch but
  // not on the base.
  if (auto names = read(root, {"diff", "--name-only", "--end-of-options", base_ref + "..." + head_ref}, env))
    for (auto line : text::lines(*names)) out.files += line.empty() ? 0 : 1;
  return out;
}

// A pull request open already for the branch, by gh's list.
std::optional<std::string> open_already(const GhState& gh, const Target& t) {
  // Needs gh.path to be set. gh_state pairs ready with a path, and preview comes here only after
  // gh_unusable has let gh through.
  auto command = run::gh(*gh.path, t.project.root, *t.project.env);
  command.args = {"pr",     "list",   "--repo",  t.remote.owner + "/" + t.remote.repo,
                  "--head", t.branch, "--state", "open",
                  "--json", "url",    "--limit", "1"};
  auto ran = run::run(command, kGh);
  // A failed or slow gh counts as no open pull request, so the preview still comes out without
  // this hint.
  if (!ran || !ran->ok) return std::nullopt;
  return open_url(ran->stdout_text);
}

std::expected<void, Refusal> push(const Target& t) {
  auto upstream = upstream_of(t.project.root, t.branch, *t.project.env);
  auto command = run::git_writing(t.project.root, *t.project.env);
  // The slash makes the whole remote name match: a remote "up" must not claim the upstream
  // "upstream/fix".
  std::string prefix = t.remote.name + "/";
  // Both sides of the refspec are full refs/heads/ names, so a tag of the same name can't be meant
  // instead. Neither has a leading plus, so git refuses a push that would drop commits on the
  // other side. A branch with no upstream on this remote gets one here under its own name.
  if (upstream && upstream->starts_with(prefix))
    command.args.insert(
        command.args.end(),
        {"push", t.remote.name, "refs/heads/" + t.branch + ":refs/heads/" + upstream->substr(prefix.size())});
  else
    command.args.insert(command.args.end(), {"push", "--set-upstream", t.remote.name,
                                             "refs/heads/" + t.branch + ":refs/heads/" + t.branch});
  auto ran = run::run(command, kPush);
  // No Ran means git couldn't start or ran over its limit, so there is no output to classify and
  // the sentence from run goes out as it is.
  if (!ran) return std::unexpected(Refusal{std::string(failure_code::push_failed), ran.error()});
  if (ran->ok) return {};
  // The line feed between the two texts keeps a phrase from being formed across the join.
  auto code = push_code(ran->stderr_text + "\n" + ran->stdout_text);
  if (code == failure_code::push_protected)
    return std::unexpected(Refusal{code, fmt::format("GitHub refused the push: {} is protected there.", t.branch)});
  if (code == failure_code::push_rejected)
    return std::unexpected(Refusal{code, fmt::format("GitHub refused the push: {} there has commits this Mac doesn't. "
                                                     "Pull them in your terminal, then try again. Vorn never forces a "
                                                     "push.",
                                                     t.branch)});
  if (code == failure_code::push_auth)
    return std::unexpected(Refusal{code,
                                   "Git couldn't sign in to GitHub to push. Push once in your terminal so git "
                                   "remembers you, then try again."});
  if (code == failure_code::push_offline)
    return std::unexpected(Refusal{code, "Vorn couldn't reach GitHub. Check your connection, then try again."});
  return std::unexpected(Refusal{code, fmt::format("Git didn't push: {}", ran->last_line())});
}

// Builds an address only; nothing is opened here. The number stays empty, since the pull request
// doesn't exist until the form is submitted.
Done in_browser(const Target& t, const std::string& title, const std::string& body) {
  auto page = fmt::format("https://{}/{}/{}", github_host(*t.project.env), t.remote.owner, t.remote.repo);
  // With base main and branch fix/#12 the form ends in /compare/main...fix/%2312: the # must be
  // escaped or the browser would take the rest as a fragment. Without a known base the address
  // names the branch alone.
  auto form = t.base ? fmt::format("{}/compare/{}...{}", page, encode_path(*t.base), encode_path(t.branch))
                     : fmt::format("{}/pull/new/{}", page, encode_path(t.branch));
  // The body is cut before it is encoded, so a %XX escape can't be split. Encoding lengthens it
  // again, as one space becomes the three characters %20.
  auto cut = text::first_chars(body, kBrowserBody);
  return Done{.url = fmt::format("{}?expand=1&title={}&body={}", form, encode(title), encode(cut)), .browser = true};
}

std::expected<Done, Refusal> with_gh(const GhState& gh, const Target& t, const std::string& title,
                                     const std::string& body) {
  auto command = run::gh(*gh.path, t.project.root, *t.project.env);
  command.args = {"pr",  "create", "--repo", t.remote.owner + "/" + t.remote.repo, "--head", t.branch, "--title",
                  title, "--body", body};
  // With no known base the option is left out, and gh chooses the base itself.
  if (t.base) command.args.insert(command.args.end(), {"--base", *t.base});
  auto ran = run::run(command, kGh);
  if (!ran) return std::unexpected(Refusal{std::string(failure_code::gh_failed), ran.error()});
  // Reads ran->last_line(), so it may be called only after the check that ran holds a result. The
  // push has succeeded by then, which is why the message says the branch is on GitHub.
  auto not_opened = [&] {
    return Refusal{std::string(failure_code::gh_failed),
                   fmt::format("The branch is on GitHub, but gh didn't open the pull request: {}", ran->last_line())};
  };
  // A view into ran's text, which outlives it; address_in copies the address out. When gh fails
  // because a pull request already exists, the address is looked for in its error text and that
  // pull request is returned as a success.
  std::string_view said;
  if (ran->ok)
    said = ran->stdout_text;
  else if (text::contains(ran->stderr_text, "already exists"))
    said = ran->stderr_text;
  else
    return std::unexpected(not_opened());
  // An exit status of 0 isn't enough: without an address there is nothing to hand back, so this
  // counts as a failure too.
  auto done = address_in(said);
  if (!done) return std::unexpected(not_opened());
  return *done;
}

}  // namespace

const char* GhState::word() const {
  switch (kind) {
    case Kind::missing:
      return "missing";
    case Kind::signed_out:
      return "signed_out";
    case Kind::ready:
      return "ready";
  }
  // Reached only when kind holds a value outside its enumerators.
  return "missing";
}

GhState gh_state(const std::optional<std::string>& gh, const std::string& folder, const env::Env& env) {
  // The default GhState is missing with no path, so a state other than missing made here carries a
  // path.
  if (!gh) return {};
  auto command = run::gh(*gh, folder, env);
  command.args = {"auth", "status", "--hostname", github_host(env)};
  auto ran = run::run(command, kRead);
  // Only status 0 within kRead gives ready; a nonzero status, a failed start and a timeout all
  // give signed_out.
  return {ran && ran->ok ? GhState::Kind::ready : GhState::Kind::signed_out, gh};
}

void to_json(nlohmann::json& out, const Preview& p) {
  // Starting from array() makes an empty list come out as [] and not as null.
  nlohmann::json commits = nlohmann::json::array();
  for (const auto& c : p.commits)
    commits.push_back({{"short", c.short_id}, {"subject", c.subject}, {"author", c.author}});
  out = {{"state", p.state},   {"project", p.project}, {"branch", p.branch}, {"repo", p.repo},
         {"remote", p.remote}, {"gh", p.gh},           {"commits", commits}, {"more", p.more},
         {"files", p.files},   {"title", p.title},     {"body", p.body}};
  // Walks pointers to the optional fields, so the first * reaches the optional and the second its
  // text. An absent field leaves its key out and isn't written as null.
  for (auto [key, value] :
       {std::pair{"base", &p.base}, {"upstream", &p.upstream}, {"url", &p.url}, {"note", &p.note}, {"code", &p.code}})
    if (*value) out[key] = **value;
}

void to_json(nlohmann::json& out, const Done& done) {
  out = {{"url", done.url}, {"browser", done.browser}};
  if (done.number) out["number"] = *done.number;
}

std::optional<std::string> upstream_of(const std::string& root, const std::string& branch, const env::Env& env) {
  // Answers in the short form, such as origin/fix-1, which push compares with the remote's name. A
  // branch without an upstream makes git fail, which read turns into no value.
  auto upstream = read(root, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", branch + "@{upstream}"}, env);
  if (!upstream || upstream->empty()) return std::nullopt;
  return upstream;
}

// The checks run in order of need: the branch is sought in the project, the remote is chosen with
// the branch, and the base is asked of that remote. The first that fails decides the refusal.
std::expected<Target, Refusal> target(const std::string& folder, const std::optional<std::string>& asked,
                                      const env::Env& env) {
  auto name = folder_name(folder);
  auto project = Project::of(folder, env);
  if (!project)
    return std::unexpected(
        Refusal{std::string(failure_code::not_git),
                fmt::format("{} isn't in a git project, so there's no pull request to open.", name)});
  // A branch that was asked for wins over the one checked out, so a detached HEAD is refused only
  // when no branch was named.
  auto branch = asked ? asked : project->branch;
  if (!branch)
    return std::unexpected(
        Refusal{std::string(failure_code::detached), fmt::format("{} isn't on a branch right now (a detached HEAD), so "
                                                                 "there's nothing to open a pull request from.",
                                                                 project->name)});
  if (!project->branch_exists(*branch))
    return std::unexpected(Refusal{std::string(failure_code::no_branch),
                                   fmt::format("There's no branch {} in {} any more.", *branch, project->name)});
  auto remote = github_remote(*project, branch);
  if (!remote)
    return std::unexpected(Refusal{
        "no_github", fmt::format("{} has no GitHub remote, so Vorn can't open a pull request for it.", project->name)});
  auto base = project->default_branch(remote->name);
  // Compares two optionals. branch holds a value by now, so an unknown base never equals it and
  // passes through as an empty base.
  if (base == branch)
    return std::unexpected(Refusal{std::string(failure_code::on_default),
                                   fmt::format("{} is {}'s main branch. A pull request needs a branch of "
                                               "its own: commit on a new branch first.",
                                               *branch, project->name)});
  return Target{std::move(*project), *branch, std::move(*remote), std::move(base)};
}

Preview preview(const std::string& folder, const std::optional<std::string>& branch, const std::string& title,
                const std::string& body, const GhState& gh, const env::Env& env) {
  auto found = target(folder, branch, env);
  // A refusal still carries the title and body that came in, so the caller gets the text back with
  // the reason.
  if (!found)
    return Preview{.state = "refused",
                   .branch = branch.value_or(""),
                   .gh = gh.word(),
                   .title = title,
                   .body = body,
                   .note = found.error().message,
                   .code = found.error().code};
  const Target& t = *found;
  Preview out{.state = "ready",
              .project = t.project.name,
              .branch = t.branch,
              .base = t.base,
              .repo = t.remote.owner + "/" + t.remote.repo,
              .remote = t.remote.name,
              .upstream = upstream_of(t.project.root, t.branch, env),
              .gh = gh.word(),
              .title = title,
              .body = body};
  if (t.base) {
    // Compares with the remote-tracking ref, which is the base as of the last fetch; no network is
    // used. The full ref names keep tags and other refs of the same name out.
    auto seen = listed(t.project.root, "refs/remotes/" + t.remote.name + "/" + *t.base, "refs/heads/" + t.branch, env);
    out.commits = std::move(seen.commits);
    // With 25 commits ahead and 20 listed, more is 5. The comparison guards the unsigned
    // subtraction, which would wrap to a huge number if the count were the smaller, as when it
    // couldn't be read and stayed 0.
    out.more = seen.ahead > out.commits.size() ? seen.ahead - out.commits.size() : 0;
    out.files = seen.files;
    if (seen.ahead == 0) {
      out.state = "nothing";
      out.code = std::string(failure_code::nothing);
      out.note = fmt::format("{} has nothing that {} hasn't, so there's no pull request to open.", t.branch, *t.base);
      // Returns before gh is asked, so its state can't replace the note just set.
      return out;
    }
  }
  // The state stays "ready" though code and note are set: an unusable gh doesn't stop the browser
  // way, which open allows without it.
  if (auto unusable = gh_unusable(gh)) {
    out.code = unusable->code;
    out.note = unusable->message;
  } else if (auto url = open_already(gh, t)) {
    out.state = "open_already";
    out.code = std::string(failure_code::open_already);
    out.note = fmt::format("A pull request is open for {} already.", t.branch);
    out.url = *url;
  }
  return out;
}

std::expected<Done, Refusal> open(const std::string& folder, const std::optional<std::string>& branch,
                                  const std::string& title, const std::string& body, bool browser, const GhState& gh,
                                  const env::Env& env) {
  auto found = target(folder, branch, env);
  if (!found) return std::unexpected(found.error());
  // The title is checked as the single line that will be sent, so one that comes out empty is
  // refused before anything is pushed.
  auto line = words::one_line(title);
  if (line.empty())
    return std::unexpected(
        Refusal{std::string(failure_code::no_title), "Write the pull request's title, then try again."});
  // gh matters only on its own way, and it is checked before the push so that this refusal leaves
  // GitHub unchanged.
  if (!browser)
    if (auto unusable = gh_unusable(gh)) return std::unexpected(*unusable);
  // From here on the branch is on GitHub; a later failure in with_gh doesn't take the push back.
  if (auto pushed = push(*found); !pushed) return std::unexpected(pushed.error());
  if (browser) return in_browser(*found, line, body);
  return with_gh(gh, *found, line, body);
}

std::vector<CommitLine> commit_lines(std::string_view log) {
  std::vector<CommitLine> out;
  for (auto line : text::lines(log)) {
    // "a1b2c3\x1fFix bug\x1fAnn" has its separators at 6 and 14, so the subject is the 7
    // characters from 7. A line with fewer than two separators is skipped.
    auto first = line.find('\x1f');
    if (first == std::string_view::npos) continue;
    auto second = line.find('\x1f', first + 1);
    if (second == std::string_view::npos) continue;
    // The author ends at a further separator if there is one; otherwise find gives npos and substr
    // takes the rest.
    auto author = line.substr(second + 1);
    out.push_back({std::string(line.substr(0, first)), std::string(line.substr(first + 1, second - first - 1)),
                   std::string(author.substr(0, author.find('\x1f')))});
  }
  return out;
}

std::optional<std::string> open_url(std::string_view listed) {
  // With exceptions off, broken JSON gives a discarded value, which isn't an array and so falls
  // out at the next check. An empty array, gh's answer when nothing is open, ends there too.
  auto value = nlohmann::json::parse(text::trim(listed), nullptr, false);
  if (!value.is_array() || value.empty() || !value[0].is_object()) return std::nullopt;
  auto url = value[0].find("url");
  if (url == value[0].end() || !url->is_string()) return std::nullopt;
  return url->get<std::string>();
}

std::optional<Done> address_in(std::string_view said) {
  // The cast is needed because isspace is undefined for negative values, which a plain char can
  // hold for UTF-8 bytes.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t end = said.size();
  // Goes through the words from the last to the first, so the last address wins. end moves down to
  // the start of each word, and blank text ends the loop with an empty word.
  while (end > 0) {
    while (end > 0 && space(said[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !space(said[start - 1])) --start;
    auto word = said.substr(start, end - start);
    end = start;
    if (word.size() < 8 || !word.starts_with("https://")) continue;
    while (word.ends_with('.')) word.remove_suffix(1);
    return Done{.url = std::string(word), .number = number_in(word.substr(word.rfind('/') + 1)), .browser = false};
  }
  return std::nullopt;
}

// The phrases are git's English ones, which holds because git_writing sets LC_ALL to C. The groups
// are tried in order and the first match decides.
std::string push_code(std::string_view said) {
  auto any = [&](std::initializer_list<std::string_view> needles) {
    for (auto needle : needles)
      if (said.find(needle) != std::string_view::npos) return true;
    return false;
  };
  // A protected branch is also reported as "[remote rejected]", so its signs are looked for inside
  // this group; otherwise it would pass for a plain rejection.
  if (any({"[rejected]", "non-fast-forward", "fetch first", "[remote rejected]"}))
    return any({"protected branch", "GH006"}) ? std::string(failure_code::push_protected)
                                              : std::string(failure_code::push_rejected);
  if (any({"could not read Username", "Authentication failed", "Permission denied", "terminal prompts disabled",
           "could not read Password"}))
    return std::string(failure_code::push_auth);
  if (any({"Could not resolve host", "unable to access", "Connection timed out", "Network is unreachable"}))
    return std::string(failure_code::push_offline);
  return std::string(failure_code::push_failed);
}

std::string encode(std::string_view text) {
  std::string out;
  // Works on bytes, and unsigned ones, so "é" in UTF-8 becomes %C3%A9. The written-out ranges
  // don't depend on the locale as isalnum would, and a space becomes %20, not a plus.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string encode_path(std::string_view text) {
  std::string out;
  for (;;) {
    // "fix/a#1" goes out as "fix", a slash and "a%231". At the last piece find gives npos, substr
    // takes all that is left and the loop returns; empty text returns empty.
    auto slash = text.find('/');
    out += encode(text.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    out += '/';
    text.remove_prefix(slash + 1);
  }
}

}  // namespace commit::pull
