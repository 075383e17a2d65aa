// The job watcher: one turn every half second on the job's terminal.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "panex/verbs.h"
#include "base/env/env.h"
#include "base/files/files.h"
#include "process/process.h"
#include "setup_agents_jobs/setup_agents_jobs.h"
#include "text/text.h"

namespace setup_agents {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The total that too_slow() measures a Codex download against, about 182.5 MB.
constexpr std::uint64_t codex_release_bytes = 182'547'056;

double seconds_between(clocks::Steady from, clocks::Steady to) {
  return std::chrono::duration<double>(to - from).count();
}

std::vector<std::string_view> bottom_up(std::string_view screen) {
  auto lines = text::lines(screen);
  return {lines.rbegin(), lines.rend()};
}

bool has(std::string_view screen, std::string_view what) { return screen.find(what) != std::string_view::npos; }

// From the bottom, the first line not empty, not a marker and not an address.
std::optional<std::string> last_line(std::string_view screen) {
  for (auto line : bottom_up(screen)) {
    auto t = text::trim(line);
    if (t.empty() || has(t, "vorn-setup-done-") || t.starts_with("http")) continue;
    return std::string(t.substr(0, std::min<std::size_t>(t.size(), 120)));
  }
  return std::nullopt;
}

std::string github_line() {
  return std::string(codex_release_host) +
         " is too slow to finish in time, so it\u2019s downloading from GitHub instead";
}

// The first word holding Mistral's sign-in site.
std::optional<std::string> vibe_link(std::string_view screen) {
  // Walks the screen word by word. `at` is moved past the word before the tests, so that
  // `continue` goes on to the next one. Closing punctuation is taken off one character at a time:
  // an address followed by ")." loses both.
  std::size_t at = 0;
  while (at < screen.size()) {
    auto start = screen.find_first_not_of(" \t\r\n\v\f", at);
    if (start == std::string_view::npos) break;
    auto end = screen.find_first_of(" \t\r\n\v\f", start);
    auto word = screen.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    at = end == std::string_view::npos ? screen.size() : end;
    if (!word.starts_with("https://") || !has(word, "mistral.ai")) continue;
    while (!word.empty() && (word.back() == '.' || word.back() == ',' || word.back() == ')')) word.remove_suffix(1);
    return std::string(word);
  }
  return std::nullopt;
}

// Claude's link comes from a file, the others' from the terminal's text. OpenCode has none, so its
// job goes without a link.
std::optional<std::string> sign_in_link(Kind kind, std::string_view screen) {
  switch (kind) {
    case Kind::claude: {
      // The browser stand-in writes the one address it was given.
      constexpr std::size_t kMostLinkFileBytes = 64 << 10;
      // Reads at most 64 KiB (65,536 bytes). No file yet simply means no link on this turn, and
      // signing_in() asks again on the next.
      const auto text = files::read(link_file(kind), kMostLinkFileBytes);
      if (!text) return std::nullopt;
      for (std::string_view line : text::lines(*text))
        if (line.starts_with("https://")) return std::string(line);
      return std::nullopt;
    }
    case Kind::codex:
    case Kind::grok:
      return link_on_screen(screen);
    case Kind::vibe:
      return vibe_link(screen);
    case Kind::open_code:
      break;
  }
  return std::nullopt;
}

// Works on a copy of the Job with no lock held, as its turns wait for the terminal and for other
// programs. The methods change that copy and return true to go on; watch() then writes it back to
// the table.
struct Watcher {
  panex::Flocket own;
  Kind kind;
  // Starts at the watcher's creation, so the first periodic sign-in check comes more than two
  // seconds later.
  clocks::Steady last_check = clock().now();

  // One turn on the copy of the job; false when the job has ended.
  bool turn(Job& job) {
    auto screen = panex::read_pane(own, job.pane, 80);
    if (!screen) return end(job, "Its terminal closed before it finished.");
    if (job.step == Step::installing) {
      // A default that installing() may overwrite with a progress line in the same turn.
      job.line = last_line(*screen);
      return installing(job, *screen);
    }
    return signing_in(job, *screen);
  }

  // Its constant false lets callers write `return end(...)`, which stops watch() before it writes
  // the copy back over the finished entry.
  bool end(const Job& job, std::optional<std::string> why) {
    finish(own, kind, job.workspace, std::move(why));
    return false;
  }

  // The exit status is looked at first, so a command that has ended is never judged by the time
  // limits. After that, a changed screen or a growing download counts as progress and moves
  // `changed_at`, from which the stall is measured.
  bool installing(Job& job, const std::string& screen) {
    if (auto status = exit_status(screen, job.attempt)) return installed(job, *status, screen);
    auto now = clock().now();
    auto [downloading, bytes] = download(job);
    if (screen != job.screen) {
      job.screen = screen;
      job.changed_at = now;
    }
    if (downloading) {
      // Fewer bytes than last time mean another file has begun, for example 40 MB followed by 2
      // MB, so the rate is measured afresh from now.
      if (!job.downloading || bytes < job.bytes) {
        job.changed_at = now;
        job.download_started = now;
      } else if (bytes > job.bytes) {
        job.changed_at = now;
      }
    }
    // Stored before too_slow() is called, since that reads the size from the job.
    job.downloading = downloading;
    job.bytes = bytes;
    double stalled = seconds_between(job.changed_at, now);
    // Codex alone has a second source, and `from_github` lets the switch happen once. It is left
    // out when the installer has already reported that the first host failed. This stands before
    // the five-minute limit, so a stalled download is moved rather than ended.
    if (kind == Kind::codex && !job.from_github && downloading &&
        !has(screen, "Could not download or verify https://" + std::string(codex_release_host)) &&
        too_slow(job, stalled, now))
      return from_github(job);
    if (stalled > 300)
      return end(job, fmt::format("{}\u2019s installer stopped making progress for five minutes. Check you're online, "
                                  "then try again.",
                                  name(kind)));
    // `started` isn't reset by the switch to GitHub, so the 45 minutes (2700 seconds) cover both
    // attempts.
    if (seconds_between(job.started, now) > 2700)
      return end(job, fmt::format("{}\u2019s installer didn't finish within 45 minutes.", name(kind)));
    if (downloading || stalled > 4)
      job.line = progress_line(downloading, bytes, seconds_between(job.started, now), stalled, job.from_github);
    else if (job.from_github)
      job.line = github_line();
    return true;
  }

  // Measures the curl processes in the pane's foreground and keeps the largest size, not the sum.
  // If the processes can't be listed, or no size can be read, it reports no download.
  std::pair<bool, std::uint64_t> download(const Job& job) {
    auto processes = panex::foreground_processes(own, job.pane).value_or(std::vector<panex::ForegroundProcess>{});
    bool downloading = false;
    std::uint64_t bytes = 0;
    for (const auto& process : processes) {
      if (!process.is("curl")) continue;
      if (auto size = follow_download(process.pid)) {
        downloading = true;
        bytes = std::max(bytes, *size);
      }
    }
    return {downloading, bytes};
  }

  // True after 30 seconds without progress, or when the rest can't arrive within five minutes of
  // the download's start. With 20 MB after 60 s the rate is about 333 kB/s and the remaining 162.5
  // MB need some 488 s, more than the 240 left: too slow. With 60 MB after 60 s the rest needs
  // about 123 s and it goes on.
  static bool too_slow(const Job& job, double stalled, clocks::Steady now) {
    if (stalled > 30) return true;
    double ran = seconds_between(job.download_started, now);
    // The first 30 seconds are too short to judge a rate. The size test also keeps the unsigned
    // subtraction below from wrapping once the expected total is reached.
    if (ran < 30 || job.bytes > codex_release_bytes - 1) return false;
    double rate = static_cast<double>(job.bytes) / ran;
    return !(rate > 0) || static_cast<double>(codex_release_bytes - job.bytes) / rate > 300 - ran;
  }

  bool from_github(Job& job) {
    (void)panex::send_pane_keys(own, job.pane, {"ctrl+c"});
    // Gives the interrupted installer time to stop and the shell time to take input again.
    clock().sleep(500ms);
    // A new number, so that a marker left by the interrupted command isn't read as the end of this
    // one.
    job.attempt += 1;
    (void)own.run({"pane", "run", job.pane, "--", with_done_marker(install_line(kind, true), job.attempt)});
    auto now = clock().now();
    job.downloading = false;
    job.screen.clear();
    // Both times restart, or the old stall would count against the new download.
    job.changed_at = job.download_started = now;
    job.from_github = true;
    job.line = github_line();
    return true;
  }

  // Turns a finished install into a sign-in within the same job and terminal. Exit status 0 isn't
  // enough: the program must also be found.
  bool installed(Job& job, std::int32_t status, const std::string& screen) {
    if (status != 0) return end(job, install_failure(kind, status, screen));
    auto program = find(kind);
    if (!program)
      return end(job, fmt::format("The installer finished, but Vorn can't find {} afterwards.", name(kind)));
    (void)own.run({"pane", "run", job.pane, "--", "clear"});
    // Lets the clearing take effect, so the sign-in turns don't read what the installer printed.
    clock().sleep(300ms);
    // Vibe is looked at directly because signed_in() might return a cached answer from before the
    // install, or none yet.
    auto now_signed = kind == Kind::vibe ? vibe_signed_in_now(own, *program) : signed_in(kind, *program);
    if (now_signed == true) return end(job, std::nullopt);
    // Keeps the installer's marker from ending the sign-in: after a plain install this becomes 2,
    // after a switch to GitHub 3.
    job.attempt += 1;
    auto typed =
        own.run({"pane", "run", job.pane, "--", with_done_marker(sign_in_command(kind, *program), job.attempt)});
    if (!typed)
      return end(job, fmt::format("{} installed, but its sign-in didn't start: {}", name(kind), typed.error().text()));
    job.step = Step::signing_in;
    // The fifteen-minute limit of the sign-in counts from here, not from the start of the install.
    job.started = clock().now();
    job.line.reset();
    return true;
  }

  bool signing_in(Job& job, const std::string& screen) {
    // The first link found is kept; later turns don't look again.
    if (!job.link) job.link = sign_in_link(kind, screen);
    bool ended = exit_status(screen, job.attempt).has_value();
    auto now = clock().now();
    if (kind == Kind::vibe) {
      // Tested from the last screen to the first, so if several texts are visible the furthest one
      // counts.
      std::uint8_t level = has(screen, "Choose your sign in method")    ? 3
                           : has(screen, "Select your preferred theme") ? 2
                           : has(screen, "Let's get you started")       ? 1
                                                                        : 0;
      // Enter is pressed once for each new level, though the same screen may be seen on many
      // turns. Level 1 seen three times gives one key press; level 2 then gives another.
      if (level > job.screens_passed) {
        job.screens_passed = level;
        // With this variable set, the sign-in method screen is recorded as passed but no key is
        // sent.
        if (!(level == 3 && env::process().get("VORN_SIGN_IN_NO_BROWSER")))
          (void)panex::send_pane_keys(own, job.pane, {"enter"});
      }
      // Vibe is checked only once its command has ended, because each check opens another terminal
      // and can take 20 seconds.
      if (ended) {
        auto program = find(kind);
        if (program && vibe_signed_in_now(own, *program) == true) return end(job, std::nullopt);
        return end(job, "The sign-in stopped before it finished. Try again.");
      }
    } else {
      // A turn comes about every half second, but the program is asked only after more than two
      // seconds, or at once when the command has ended.
      if (ended || now - last_check > 2s) {
        last_check = now;
        auto program = find(kind);
        if (program && signed_in(kind, *program) == true) return end(job, std::nullopt);
      }
      // Stands after the check above, so a command that ended because the sign-in worked counts as
      // success.
      if (ended) return end(job, "The sign-in stopped before it finished. Try again.");
    }
    if (seconds_between(job.started, now) > 900) return end(job, "The sign-in wasn't finished within fifteen minutes.");
    return true;
  }
};

}  // namespace

// Megabytes are decimal and seconds are cut, not rounded: 75.9 s becomes "1 min 15 s". The "no
// data" part appears from 30 seconds of stall.
std::string progress_line(bool downloading, std::uint64_t bytes, double running_s, double stalled_s, bool from_github) {
  std::vector<std::string> parts{"Still downloading"};
  if (downloading) parts.push_back(fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1'000'000));
  // A negative double converted to an unsigned type is undefined, hence the floor at 0.
  auto whole = static_cast<std::uint64_t>(std::max(running_s, 0.0));
  parts.push_back(whole < 60 ? fmt::format("{} s", whole) : fmt::format("{} min {} s", whole / 60, whole % 60));
  if (stalled_s >= 30) parts.push_back(fmt::format("no data for {} s", static_cast<std::uint64_t>(stalled_s)));
  std::string out = fmt::format("{}", fmt::join(parts, " · "));
  if (from_github) out += " · from GitHub";
  return out;
}

// Network trouble is recognised first, by curl's own messages; codes 6 and 7 are an unresolved
// host and a failed connection. Otherwise the lowest line that isn't blank, a marker or a prompt
// is quoted. If there is none, the sentence ends after the status.
std::string install_failure(Kind kind, std::int32_t status, std::string_view screen) {
  if (has(screen, "Could not resolve host") || has(screen, "curl: (6)") || has(screen, "curl: (7)"))
    return fmt::format("{}\u2019s installer couldn't be downloaded. Check you're online, then try again.", name(kind));
  std::string said;
  for (auto line : bottom_up(screen)) {
    auto t = text::trim(line);
    if (t.empty() || has(t, "vorn-setup-done-") || t.ends_with('$') || t.ends_with('%')) continue;
    said = fmt::format(" It said: \u201c{}\u201d", t);
    break;
  }
  return fmt::format("{}\u2019s installer stopped (status {}).{}", name(kind), status, said);
}

std::optional<std::uint64_t> follow_download(std::uint32_t pid) {
  // macOS keeps lsof in /usr/sbin; elsewhere it is on the path.
  std::error_code none;
  std::string lsof = fs::exists("/usr/sbin/lsof", none) ? "/usr/sbin/lsof" : "lsof";
  // "-a" makes lsof require both the process and the descriptor range; without it either would be
  // enough. Starting at 3 leaves out standard input, output and error. "-F" asks for access, type,
  // size and name in a form made for parsing.
  auto ran = process::run({.program = lsof,
                           .args = {"-a", "-p", std::to_string(pid), "-d", "3-64", "-F", "atsn"},
                           .timeout = std::chrono::seconds(5)});
  if (!ran) return std::nullopt;
  return largest_written(ran->out);
}

// Each round copies the job under the lock, takes a turn without it and locks again to store the
// result. In between, cancel() may have removed the job, so the entry is looked up anew.
void watch(panex::Flocket own, Kind kind) {
  Watcher watcher{std::move(own), kind};
  while (true) {
    clock().sleep(500ms);
    std::optional<Job> copy;
    {
      auto table = jobs().lock();
      if (auto found = table->find(kind); found != table->end())
        if (const auto* job = std::get_if<Job>(&found->second)) copy = *job;
    }
    // Cancelled, or already turned into a Failure.
    if (!copy) return;
    if (!watcher.turn(*copy)) return;
    auto table = jobs().lock();
    auto found = table->find(kind);
    if (found == table->end()) return;
    auto* job = std::get_if<Job>(&found->second);
    // The same kind may have a newer job by now, with its own watcher. The workspace tells the two
    // apart, and the stale copy is dropped.
    if (!job || job->workspace != copy->workspace) return;
    *job = std::move(*copy);
  }
}

}  // namespace setup_agents
