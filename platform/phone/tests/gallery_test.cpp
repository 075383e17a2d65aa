/*
 * Checks the gallery in two ways. The first tests draw entries in this process through a Harness,
 * check their geometry, and compare the SVG with golden files at a fixed time, in light and dark,
 * and under another locale. The later tests start the built vorn-gallery program with run() and
 * check its exit status, its output and the files it leaves. Time is passed in as a value, so a
 * frame does not depend on when the test runs. Golden files live in the source tree, while the
 * program's own output goes to temporary folders that the tests remove at their end.
 */
#include "gallery.h"
#include "views_probe.h"
#include "test_paths.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <set>
#include <sstream>

// POSIX leaves this declaration to the program. It is the default environment that run() hands to
// a child.
extern char** environ;

namespace {

using namespace VornShared::views;
namespace fs = std::filesystem;

// The goldens sit under the source folder, so an update run changes the checked-in files and not
// copies in the build.
const fs::path fixtures = fs::path(test_paths::source_dir()) / "VornShared/tests/fixtures/views";
const fs::path gallery = fs::path(test_paths::build_dir()) / "platform/phone/vorn-gallery";

// Golden files are rewritten only when the tests are run with this flag,
// so a change in how an entry draws shows as a diff to review.
bool updatingGolden() {
  // GoogleTest keeps a copy of the command line, so the flag can be found here without a main
  // function that passes it on.
  auto args = ::testing::internal::GetArgvs();
  return std::find(args.begin(), args.end(), "--update-golden") != args.end();
}

// Binary mode keeps the bytes as they are for exact comparison. A file that can't be opened reads
// as an empty string, so the golden tests assert that the file exists before they compare.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives the SVG of one entry. Without `at` the state's time is 0 but the environment still
// receives the empty optional, so a still picture and a frame at time 0 stay different requests.
std::string drawn(const VornGallery::Entry& entry, bool dark, std::shared_ptr<const TextMetrics> metrics,
                  std::optional<double> at = std::nullopt) {
  VornGallery::State state;
  state.at = at.value_or(0);
  // The builder holds `state` and `entry` by reference, so both must outlive the Harness; `state`
  // is declared first for that reason.
  Harness screen([&] { return entry.build(state); }, VornGallery::environment(dark, at), VornGallery::screenWidth,
                 std::move(metrics));
  return screen.svg();
}

TEST(Gallery, EveryEntryPassesTheSharedChecks) {
  std::shared_ptr<const TextMetrics> freeType = FreeTypeMetrics::open();
  ASSERT_NE(freeType, nullptr) << "DejaVu fonts (fonts-dejavu-core) missing";
  // Both metrics are declared with the same pointer type because the braced list in the loop below
  // must deduce a single element type.
  std::shared_ptr<const TextMetrics> fixed = std::make_shared<FixedMetrics>();
  // The count is pinned, so adding or removing an entry means changing this number too.
  ASSERT_EQ(VornGallery::entries().size(), 43u);
  // Each entry is drawn in 2 looks, with 2 metrics, still and at 0.2, which is 8 drawings an entry
  // and 344 for all 43.
  for (const auto& entry : VornGallery::entries())
    for (bool dark : {false, true})
      for (const auto& metrics : {fixed, freeType})
        for (std::optional<double> at : {std::optional<double>{}, std::optional<double>{0.2}}) {
          VornGallery::State state;
          state.at = at.value_or(0);
          Harness screen([&] { return entry.build(state); }, VornGallery::environment(dark, at),
                         VornGallery::screenWidth, metrics);
          EXPECT_EQ(screen.screen().frame.width, VornGallery::screenWidth) << entry.name;
          auto problems = geometryProblems(screen.screen(), *metrics);
          // The streamed message is evaluated only when the check fails, so front() is not called
          // on an empty list.
          EXPECT_TRUE(problems.empty()) << entry.name << (dark ? " dark" : " light")
                                        << (metrics == fixed ? " fixed: " : " FreeType: ") << problems.front();
        }
}

TEST(Gallery, GoldenPicturesAreTheSameBytesInEveryLocale) {
  auto fixed = std::make_shared<FixedMetrics>();
  // Changes the decimal point alone. A number written through a C++ stream that follows the global
  // locale would then come out as 0,5 instead of 0.5, which would break the SVG.
  struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  for (const char* name : {"type", "palette", "brand", "rows", "agent-rows", "needs-you-card", "empty", "hub-live",
                           "hub-quiet", "hub-lost", "shield", "inbox", "cleared", "notifications", "choices",
                           "card-pair", "card-ticks", "card-request"})
    for (bool dark : {false, true}) {
      const VornGallery::Entry* entry = VornGallery::entry(name);
      ASSERT_NE(entry, nullptr);
      std::string svg = drawn(*entry, dark, fixed);
      fs::path golden = fixtures / (std::string(name) + (dark ? "-dark.svg" : "-light.svg"));
      // An update run writes the file first and then goes through the same checks, so it compares
      // the picture with what was just stored.
      if (updatingGolden()) {
        fs::create_directories(fixtures);
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before read() opens it below.
        std::ofstream(golden, std::ios::binary) << svg;
      }
      ASSERT_TRUE(fs::exists(golden)) << golden << " is missing: run the tests with --update-golden";
      EXPECT_EQ(svg, read(golden)) << golden << " differs: review the change, then run with --update-golden";

      // The locale object takes ownership of the facet, so nothing here deletes it. This locale
      // has no name, so setting it leaves the C library's locale alone; that one is switched
      // separately below.
      std::locale before = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
      // Copied into a string because a later setlocale call may overwrite the buffer that the
      // returned pointer refers to.
      std::string cBefore = std::setlocale(LC_ALL, nullptr);
      ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locales-all gives the German locale";
      std::string german = drawn(*entry, dark, fixed);
      // Both locales go back before the comparison, so the next entry's reference picture is again
      // drawn under the original ones.
      std::setlocale(LC_ALL, cBefore.c_str());
      std::locale::global(before);
      EXPECT_EQ(german, svg) << name;
    }
}

// Frames of the entrances and the stack's cycle at fixed times on the
// screen's clock (the wall clock then stands at that many seconds past 1970).
TEST(Gallery, GoldenFramesOfTheIllustrationsInMotion) {
  auto fixed = std::make_shared<FixedMetrics>();
  struct Frame {
    const char* entry;
    double at;
  } frames[] = {{"inbox", 0.1},         {"inbox", 0.3},   {"inbox", 0.45},        {"cleared", 0.2},
                {"cleared", 0.6},       {"cleared", 1.0}, {"notifications", 0.5}, {"notifications", 3.3},
                {"notifications", 4.0}, {"hub-live", 1.0}};
  for (const Frame& f : frames) {
    const VornGallery::Entry* entry = VornGallery::entry(f.entry);
    ASSERT_NE(entry, nullptr);
    std::string svg = drawn(*entry, false, fixed, f.at);
    // The time becomes part of the name: "inbox" at 0.45 is kept as inbox-at-0.45-light.svg.
    // Changing a time in the table therefore needs a new golden file.
    fs::path golden = fixtures / fmt::format("{}-at-{}-light.svg", f.entry, f.at);
    if (updatingGolden()) std::ofstream(golden, std::ios::binary) << svg;
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing: run the tests with --update-golden";
    EXPECT_EQ(svg, read(golden)) << golden << " differs: review the change, then run with --update-golden";
  }
  // The stack moves on once a period has gone by, and the entrances settle.
  const VornGallery::Entry& stack = *VornGallery::entry("notifications");
  // These comparisons use no files. If the motion froze, an update run would store equal frames as
  // goldens and the loop above would pass, but these lines would still fail.
  EXPECT_NE(drawn(stack, false, fixed, 0.5), drawn(stack, false, fixed, 3.3));
  EXPECT_NE(drawn(stack, false, fixed, 3.3), drawn(stack, false, fixed, 4.0));
  const VornGallery::Entry& inbox = *VornGallery::entry("inbox");
  EXPECT_NE(drawn(inbox, false, fixed, 0.1), drawn(inbox, false, fixed, 0.45));
}

TEST(Gallery, StripsShowEntriesThatMove) {
  ASSERT_FALSE(VornGallery::strips().empty());
  for (const auto& strip : VornGallery::strips()) {
    const VornGallery::Entry* entry = VornGallery::entry(strip.entry);
    ASSERT_NE(entry, nullptr) << strip.entry;
    auto fixed = std::make_shared<FixedMetrics>();
    std::set<std::string> frames;
    // The set keeps only distinct pictures, and the check below needs at least four. A strip from
    // 0 lasting 0.3 is sampled at 0, 0.1 and 0.2, so it could not pass even if every frame
    // differed.
    for (double t = strip.from; t < strip.from + strip.length; t += 0.1) frames.insert(drawn(*entry, false, fixed, t));
    EXPECT_GT(frames.size(), 3u) << strip.entry;
  }
}

TEST(Gallery, MotionDrawsAtTheGivenTime) {
  auto fixed = std::make_shared<FixedMetrics>();
  const VornGallery::Entry& motion = *VornGallery::entry("motion");
  std::string still = drawn(motion, false, fixed);
  // The search text also matches inside longer attribute names such as fill-opacity, so the still
  // picture may carry none of those either.
  EXPECT_EQ(still.find("opacity=\""), std::string::npos);
  std::string early = drawn(motion, false, fixed, 0.13);  // the first squares fading in, the last not yet
  EXPECT_NE(early.find("<feGaussianBlur"), std::string::npos);
  // The closing quote is part of the search, so only an opacity of exactly 0 matches and 0.5 does
  // not.
  EXPECT_NE(early.find("opacity=\"0\""), std::string::npos);
  std::string settled = drawn(motion, false, fixed, 5);
  EXPECT_EQ(settled.find("<feGaussianBlur"), std::string::npos);
  EXPECT_NE(settled, still);  // the curves' dots and phases moved on
}

// A status of -1 means that the program did not start or did not exit normally. Exit codes run
// from 0 to 255, so the two can't be confused.
struct Ran {
  int status = -1;
  std::string out;
};

// The program's output; with `errors` its standard error too.
Ran run(const std::vector<std::string>& arguments, bool errors = false, char** environment = environ) {
  std::vector<char*> argv;
  // posix_spawn wants pointers to non-const characters. They point into the caller's strings,
  // which live until run() returns, so nothing is copied.
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions run in the child in the order they were added: standard output, and standard
  // error if asked for, become the pipe's write end, then the child drops the read end.
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  if (errors) posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  pid_t child = 0;
  // posix_spawn does not search PATH, so the first argument has to be the path of the program. A
  // failure is returned as a number and leaves no child behind.
  int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading. While it stayed open, read would never
  // report the end and the loop below would hang.
  close(pipe[1]);
  Ran ran;
  char buffer[4096];
  // The output is drained before waitpid. A child that writes more than the pipe can hold would
  // otherwise block while the parent waited for it to exit.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
    ran.out.append(buffer, static_cast<std::size_t>(n));
  close(pipe[0]);
  if (spawned != 0) return ran;
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code, so it is reported as -1.
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

TEST(Gallery, ProgramListsTapsAndDraws) {
  // The path converts to std::string by itself here, as a path's native string type on POSIX is
  // std::string.
  Ran list = run({gallery, "--list", "needs-you"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "Needs you\n1 agent needs you\n3 agents need you\n0 agents need you\nCodex needs you\n"
            "Codex and Grok need you\nCodex, Grok and 1 more need you\nCodex, Grok and 3 more need you\n");
  Ran tap = run({gallery, "--tap", "motion", "press"});
  EXPECT_EQ(tap.status, 0);
  EXPECT_EQ(tap.out, "press: pressed\n");
  Ran help = run({gallery, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: vorn-gallery ")) << help.out;
  Ran version = run({gallery, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vorn-gallery 0.1\n");
  Ran answer = run({gallery, "--tap", "needs-you-card", "answer-1"});
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.out, "answer: allow\n");
  // Status 2 is for arguments that don't read: an unknown entry, a missing value, a time that is
  // negative or no number, or no arguments. Status 1 is for a tap on a known entry that finds
  // nothing to fire, such as a disabled button.
  struct Refused {
    std::vector<std::string> args;
    int status;
  } refused[] = {
      {{"--tap", "motion", "nothing"}, 1},
      {{"--tap", "palette", "press"}, 1},
      {{"--tap", "buttons", "disabled"}, 1},
      {{"--tap", "rows", "row-disabled"}, 1},
      {{"--list", "no-such-entry"}, 2},
      {{"--out"}, 2},
      {{"--list", "motion", "--at", "soon"}, 2},
      {{"--list", "motion", "--at", "-1"}, 2},
      {{}, 2},
  };
  for (const auto& r : refused) {
    std::vector<std::string> args{gallery};
    args.insert(args.end(), r.args.begin(), r.args.end());
    EXPECT_EQ(run(args).status, r.status) << (r.args.empty() ? "" : r.args[0]);
  }

  // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
  // and the path is taken from it only afterwards.
  std::string pattern = (fs::temp_directory_path() / "vorn-gallery-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path out = pattern;
  // The "pictures" folder does not exist yet, so the program has to create it.
  Ran drew = run({gallery, "--out", (out / "pictures").string(), "--at", "0.5"});
  EXPECT_EQ(drew.status, 0);
  std::string index = read(out / "pictures/index.html");
  for (const auto& entry : VornGallery::entries())
    for (const char* look : {"-light", "-dark"}) {
      fs::path svg = out / "pictures" / (entry.name + look + ".svg");
      EXPECT_TRUE(fs::file_size(svg) > 0) << svg;
      // The index names the PNG where one was made and the SVG otherwise, so the expected name
      // follows what is on disk. Where rsvg-convert is installed, the PNG is required.
      bool png = fs::exists(out / "pictures" / (entry.name + look + ".png"));
      EXPECT_NE(index.find(entry.name + look + (png ? ".png" : ".svg")), std::string::npos) << entry.name;
      if (fs::exists("/usr/bin/rsvg-convert")) {
        EXPECT_TRUE(png) << entry.name;
      }
    }
  for (const auto& strip : VornGallery::strips())
    for (const char* look : {"light", "dark"}) {
      // Frames are numbered from 00, so a strip of "inbox" in light begins with
      // strip-inbox-light-00. The index is searched without an extension, which accepts either
      // picture format.
      std::string first = fmt::format("strip-{}-{}-00", strip.entry, look);
      EXPECT_TRUE(fs::exists(out / "pictures" / (first + ".svg"))) << first;
      EXPECT_NE(index.find(first), std::string::npos) << first;
    }
  fs::remove_all(out);
}

TEST(Gallery, ALinkOpensWithTheSystemOnlyWhenItsActionLetsIt) {
  std::string pattern = (fs::temp_directory_path() / "vorn-gallery-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  // The system's opener stand-in: writes what it was given, whole, once it has all of it.
  const fs::path opened = folder / "opened";
  // The rename within one folder happens in a single step, so the waiting loop below can't find a
  // half-written file under the final name.
  std::ofstream(folder / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << opened.string() << ".part && mv "
                                     << opened.string() << ".part " << opened.string() << "\n";
  fs::permissions(folder / "xdg-open", static_cast<fs::perms>(0755));
  // This folder comes first, so a search for xdg-open finds the script. The other two folders let
  // the script find mv. The child's environment holds this one variable and nothing else.
  std::string path = "PATH=" + folder.string() + ":/usr/bin:/bin";
  char* environment[] = {path.data(), nullptr};

  // The arguments follow "--link links": an action's name, then optionally which link. An unknown
  // action gives 1, and a link number that doesn't read gives 2.
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{"links-web"}, "opens https://example.org/guide\n", 0},
      {{"links-web", "1"}, "discarded\n", 0},  // the mail link lost its link to webOnly
      {{"links-raw", "1"}, "opens mailto:team@example.org\n", 0},
      {{"nothing"}, "", 1},
      {{"links-web", "first"}, "", 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{gallery, "--link", "links"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran ran = run(args, false, environment);
    EXPECT_EQ(ran.status, c.status) << c.args[0];
    EXPECT_EQ(ran.out, c.out) << c.args[0];
    if (!c.out.starts_with("opens ")) continue;
    // The opener runs on past the gallery: wait for what it wrote (a missing one fails, late).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(opened) && std::chrono::steady_clock::now() < deadline) ::usleep(1000);
    ASSERT_TRUE(fs::exists(opened)) << c.args[0] << ": the system's opener never ran";
    // "opens " is 6 characters long, so what remains is the address and its newline, just as the
    // script prints a single argument. A second argument would add a line and fail.
    EXPECT_EQ(read(opened), c.out.substr(6)) << c.args[0];
    // Removed so that the next case waits for its own file and does not read this one.
    fs::remove(opened);
  }
  EXPECT_FALSE(fs::exists(opened)) << "only the links the system opens reach the opener";
  fs::remove_all(folder);
}

TEST(Gallery, DrawsTheLogosOfAFolderItIsGiven) {
  std::string pattern = (fs::temp_directory_path() / "vorn-gallery-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path logos = pattern;
  std::ofstream(logos / "AgentLogoCodex.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"/>";
  // The file has a logo's name but no content, so it must not count: the sentence expected below
  // lists only the maker of the other logo.
  std::ofstream(logos / "AgentLogoGrok.png") << "";  // empty: no image
  Ran without = run({gallery, "--list", "tiles"});
  EXPECT_NE(without.out.find("No logo images among the resources: kinds show their symbols."), std::string::npos)
      << without.out;
  Ran with = run({gallery, "--logos", logos.string(), "--list", "tiles"});
  EXPECT_EQ(with.status, 0);
  EXPECT_NE(with.out.find("The agents' logos are their makers' trademarks (Codex: OpenAI), shown only to say which "
                          "tool each agent is."),
            std::string::npos)
      << with.out;
  fs::remove_all(logos);
}

// The card of a question as the Mac room sends it (the relay corpus's),
// answered by taps and typing; what doesn't read is the decoder's error.
TEST(Gallery, CardOfAnOfferFileFiresItsCallbacksAsJson) {
  std::string pattern = (fs::temp_directory_path() / "vorn-gallery-card-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path folder = pattern;
  auto corpus =
      nlohmann::json::parse(read(fs::path(test_paths::source_dir()) / "common/tests/fixtures/relay/room.json"));
  // The message is stored as a string of JSON inside the JSON corpus, so it has to be parsed a
  // second time before its choices can be replaced.
  std::string question = corpus[0]["plaintext"];
  auto ticks = nlohmann::json::parse(question);
  // The three choices cover a box to tick, a text to type, and one with no "takes", whose control
  // the tap on on-mac-3 below finds nothing to fire for.
  ticks["choices"] = nlohmann::json::parse(
      R"([{"key":1,"kind":"on_mac","label":"A","takes":"tick"},{"key":2,"kind":"on_mac","label":"B","takes":"text"},)"
      R"({"key":3,"kind":"on_mac","label":"Chat"}])");
  // The last three files should all fail: JSON cut after 40 bytes, a valid message of another
  // type, and 2 MiB (2 << 20 bytes) of spaces.
  struct File {
    std::string name, text;
  } files[] = {{"pair.json", question},
               {"ticks.json", ticks.dump()},
               {"broken.json", question.substr(0, 40)},
               {"here.json", R"({"type":"here","seq":1,"sent_at":1})"},
               {"big.json", std::string(2 << 20, ' ')}};
  for (const File& f : files) std::ofstream(folder / f.name, std::ios::binary) << f.text;
  auto path = [&](const char* name) { return (folder / name).string(); };

  // With no tap or typing, the card command prints the card's SVG instead of callbacks.
  Ran drawn = run({gallery, "card", path("pair.json")});
  EXPECT_EQ(drawn.status, 0);
  EXPECT_TRUE(drawn.out.starts_with("<svg")) << drawn.out.substr(0, 80);
  EXPECT_NE(drawn.out.find("Allow once"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // Steps run in the order given, and each callback prints one line. Ticking and typing print
  // nothing themselves; submit gathers them into one onPick. The tab in the typed text arrives as
  // a space, while an escape character makes the run fail with 1 and no output.
  const std::vector<Case> cases = {
      {{"card", path("pair.json"), "--tap", "answer-1"},
       0,
       R"({"onAnswer":{"key":1,"kind":"answer","label":"Yes"}})"
       "\n"},
      {{"card", path("pair.json"), "--tap", "answer-2", "--tap", "answer-1"},
       0,
       R"({"onAnswer":{"key":2,"kind":"decline","label":"No"}})"
       "\n"
       R"({"onAnswer":{"key":1,"kind":"answer","label":"Yes"}})"
       "\n"},
      {{"card", path("ticks.json"), "--tap", "tick-1", "--type", "type-2", "see\tlog", "--tap", "submit"},
       0,
       R"({"onPick":{"key":2,"text":"see log","ticked":[1]}})"
       "\n"},
      {{"card", path("ticks.json"), "--tap", "on-mac-3"}, 1, ""},
      {{"card", path("ticks.json"), "--type", "type-2", "ok\x1b[A", "--tap", "submit"}, 1, ""},
      {{"card", path("pair.json"), "--tap"}, 2, ""},
      {{"card", path("broken.json")}, 1, ""},
      {{"card", path("here.json")}, 1, ""},
      {{"card", path("big.json")}, 1, ""},
      {{"card", path("missing.json")}, 1, ""},
      {{"--tap", "card-pair", "answer-1"},
       0,
       R"({"onAnswer":{"key":1,"kind":"answer","label":"Yes"}})"
       "\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{gallery};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran ran = run(args);
    EXPECT_EQ(ran.status, c.status) << c.args.back();
    EXPECT_EQ(ran.out, c.out) << c.args.back();
  }
  // Standard error is captured only in these two runs. The table above compares standard output
  // alone, so there a failure has to leave it empty.
  Ran broken = run({gallery, "card", path("broken.json")}, true);
  EXPECT_NE(broken.out.find("broken.json: "), std::string::npos) << broken.out;
  Ran here = run({gallery, "card", path("here.json")}, true);
  EXPECT_NE(here.out.find("the message is a here, not a question"), std::string::npos) << here.out;
  fs::remove_all(folder);
}

}  // namespace
