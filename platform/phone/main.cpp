// vorn-gallery: draws the phone kit's gallery entries.
//   vorn-gallery --out DIR [--at SECONDS]   light and dark SVG of every entry, a 2x PNG of each when
//                                           rsvg-convert is on the path, and index.html showing them,
//                                           with each entrance and loop as a strip of frames
//   vorn-gallery --list ENTRY [--at S]      what a screen reader reads, one element a line
//   vorn-gallery --tap ENTRY ID             taps the control and prints the callback it fired
//   vorn-gallery --link ENTRY ID [N]        activates the styled text's N-th link (from 0) and prints
//                                           what became of it: handled, discarded, or the address the
//                                           system opens with xdg-open
//   vorn-gallery card FILE [--tap ID] [--type ID TEXT]...
//   vorn-gallery --help | --version
//   --logos FOLDER, with any of them:       the agents' logo images, which the build doesn't ship, from
//                                           FOLDER (<asset>.svg or .png, and <asset>-dark.*)
//                                           the card of a "question" message as the Mac room sends
//                                           it: its SVG, or after the taps and typing (in order) the
//                                           onAnswer and onPick they fired, one JSON a line; a file
//                                           that doesn't read prints the decoder's error, status 1
// Texts are measured with FreeType's DejaVu advances, or fixed advances
// when the fonts are missing (it says so).
#include "gallery.h"
#include "gallery_cards.h"

#include "base/env/env.h"
#include "vornshared/phonekit/logos.h"

#include <fmt/format.h>

#include <spawn.h>
#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace VornShared::views;
namespace fs = std::filesystem;

constexpr const char* kVersion = "vorn-gallery 0.1";

// The usage on `out`; asked for with --help it is no error.
int usage(std::FILE* out = stderr) {
  std::fputs(
      "usage: vorn-gallery --out DIR [--at SECONDS]\n"
      "       vorn-gallery --list ENTRY [--at SECONDS]\n"
      "       vorn-gallery --tap ENTRY ID\n"
      "       vorn-gallery --link ENTRY ID [N]\n"
      "       vorn-gallery card FILE [--tap ID] [--type ID TEXT]...\n"
      "       vorn-gallery --help | --version\n"
      "with any: --logos FOLDER (the agents' logo images)\n"
      "entries:",
      out);
  for (const auto& e : VornGallery::entries()) std::fprintf(out, " %s", e.name.c_str());
  std::fputs("\n", out);
  return out == stdout ? 0 : 2;
}

std::shared_ptr<const TextMetrics> metrics() {
  if (auto freeType = FreeTypeMetrics::open()) return freeType;
  std::fprintf(stderr, "vorn-gallery: no DejaVu fonts in %s, measuring with fixed advances\n",
               FreeTypeMetrics::dejaVuFolder);
  return std::make_shared<FixedMetrics>();
}

Harness harness(const VornGallery::Entry& entry, VornGallery::State& state, bool dark, std::optional<double> at,
                std::shared_ptr<const TextMetrics> measure) {
  state.at = at.value_or(0);
  return Harness([&entry, &state] { return entry.build(state); }, VornGallery::environment(dark, at),
                 VornGallery::screenWidth, std::move(measure));
}

std::optional<fs::path> onPath(const std::string& program) {
  for (const fs::path& folder : env::process().search_path()) {
    std::error_code error;
    fs::path candidate = folder / program;
    if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

bool run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool write(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  return static_cast<bool>(out);
}

// The PNG of the SVG at `name`, `zoom` times its size, when rsvg-convert
// makes one, else the SVG.
std::string picture(const std::optional<fs::path>& rsvg, const fs::path& folder, const std::string& name,
                    int zoom = 2) {
  if (rsvg && run({rsvg->string(), "--zoom=" + std::to_string(zoom), "--format=png",
                   "--output=" + (folder / (name + ".png")).string(), (folder / (name + ".svg")).string()}))
    return name + ".png";
  return name + ".svg";
}

int drawAll(const fs::path& folder, std::optional<double> at) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "vorn-gallery: can't make %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  auto measure = metrics();
  std::optional<fs::path> rsvg = onPath("rsvg-convert");
  if (!rsvg) std::fputs("vorn-gallery: no rsvg-convert on the path, writing SVG only\n", stderr);
  std::string rows;
  for (const auto& entry : VornGallery::entries()) {
    std::string cells;
    for (bool dark : {false, true}) {
      VornGallery::State state;
      Harness screen = harness(entry, state, dark, at, measure);
      std::string name = entry.name + (dark ? "-dark" : "-light");
      if (!write(folder / (name + ".svg"), screen.svg())) {
        std::fprintf(stderr, "vorn-gallery: can't write %s.svg\n", name.c_str());
        return 1;
      }
      std::string shown = picture(rsvg, folder, name);
      cells += fmt::format("<td><img src=\"{}\" width=\"{}\" alt=\"{} ({})\"></td>", shown, VornGallery::screenWidth,
                           entry.title, dark ? "dark" : "light");
    }
    rows += fmt::format("<tr><th>{}</th>{}</tr>\n", entry.title, cells);
  }
  std::string strips;
  for (const auto& strip : VornGallery::strips()) {
    const VornGallery::Entry* entry = VornGallery::entry(strip.entry);
    if (!entry) continue;
    for (bool dark : {false, true}) {
      std::string cells;
      auto frames = static_cast<int>(std::lround(strip.length / 0.1));
      for (int k = 0; k < frames; ++k) {
        double t = strip.from + k * 0.1;
        VornGallery::State state;
        Harness screen = harness(*entry, state, dark, t, measure);
        std::string name = fmt::format("strip-{}-{}-{:02}", entry->name, dark ? "dark" : "light", k);
        if (!write(folder / (name + ".svg"), screen.svg())) return 1;
        std::string shown = picture(rsvg, folder, name, 1);  // shown small
        cells += fmt::format(
            "<figure><img src=\"{}\" width=\"130\" alt=\"{} at {:.1f} s\"><figcaption>{:.1f} s</figcaption></figure>",
            shown, entry->title, t, t);
      }
      strips += fmt::format("<h3>{} ({}), every 0.1 s</h3>\n<div class=\"strip\">{}</div>\n", entry->title,
                            dark ? "dark" : "light", cells);
    }
  }
  std::string index =
      "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Vorn phone gallery</title>\n"
      "<style>body{font-family:sans-serif;background:#888}th{text-align:left;vertical-align:top;padding:8px}"
      "td{vertical-align:top;padding:8px}.strip{display:flex;flex-wrap:wrap;gap:4px}figure{margin:0}"
      "figcaption{font-size:11px}</style></head>\n<body><table>\n<tr><th></th><th>Light</th><th>Dark</th></tr>\n" +
      rows + "</table>\n<h2>Motion</h2>\n" + strips + "</body></html>\n";
  if (!write(folder / "index.html", index)) return 1;
  std::printf("%s\n", (folder / "index.html").c_str());
  return 0;
}

// An offer file is the phone's input: more than this is not one.
constexpr std::uintmax_t mostCardBytes = 1 << 20;

int drawCard(const std::vector<std::string>& args, std::optional<double> at) {
  struct Action {
    std::string id;
    std::optional<std::string> typed;
  };
  std::vector<Action> actions;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--tap" && i + 1 < args.size()) {
      actions.push_back({args[++i], std::nullopt});
    } else if (args[i] == "--type" && i + 2 < args.size()) {
      actions.push_back({args[i + 1], args[i + 2]});
      i += 2;
    } else {
      return usage();
    }
  }
  const std::string& file = args[1];
  std::error_code error;
  std::uintmax_t size = fs::file_size(file, error);
  if (error) {
    std::fprintf(stderr, "vorn-gallery: can't read %s: %s\n", file.c_str(), error.message().c_str());
    return 1;
  }
  if (size > mostCardBytes) {
    std::fprintf(stderr, "vorn-gallery: %s is larger than an offer can be\n", file.c_str());
    return 1;
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  auto offer = VornGallery::offerFrom(bytes);
  if (!offer) {
    std::fprintf(stderr, "vorn-gallery: %s: %s\n", file.c_str(), offer.error().c_str());
    return 1;
  }
  VornGallery::State state;
  VornGallery::Entry entry{"card", "Card", [offer = *offer](VornGallery::State& s) {
                             return VornGallery::screen("Question",
                                                        {VornGallery::recordingCard(s, "card", offer).body()});
                           }};
  Harness screen = harness(entry, state, false, at, metrics());
  if (actions.empty()) {
    std::printf("%s", screen.svg().c_str());
    return 0;
  }
  for (const Action& action : actions) {
    bool done = action.typed ? screen.type(action.id, *action.typed) : screen.tap(action.id);
    if (!done) {
      std::fprintf(stderr, "vorn-gallery: nothing to %s at %s\n", action.typed ? "type into" : "tap",
                   action.id.c_str());
      return 1;
    }
  }
  for (const auto& fired : state.fired) std::printf("%s\n", fired.c_str());
  return 0;
}

// --link ENTRY ID [N]: the link's fate, one line.
int activateLink(const std::vector<std::string>& rest, std::optional<double> at) {
  const VornGallery::Entry* entry = VornGallery::entry(rest[1]);
  if (!entry) {
    std::fprintf(stderr, "vorn-gallery: no entry %s\n", rest[1].c_str());
    return usage();
  }
  std::size_t index = 0;
  if (rest.size() == 4) {
    auto [end, failed] = std::from_chars(rest[3].data(), rest[3].data() + rest[3].size(), index);
    if (failed != std::errc() || end != rest[3].data() + rest[3].size()) {
      std::fprintf(stderr, "vorn-gallery: --link takes a link's number from 0, not %s\n", rest[3].c_str());
      return 2;
    }
  }
  VornGallery::State state;
  Harness screen = harness(*entry, state, false, at, metrics());
  if (!screen.find(rest[2])) {
    std::fprintf(stderr, "vorn-gallery: nothing at %s in %s\n", rest[2].c_str(), rest[1].c_str());
    return 1;
  }
  screen.systemOpener = [](const std::string& address) {
    std::printf("opens %s\n", address.c_str());
    std::fflush(stdout);
    openWithSystem(address);
  };
  auto result = screen.activateLink(rest[2], index);
  if (result == LinkResult::handled) std::puts("handled");
  if (result == LinkResult::discarded) std::puts("discarded");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return usage(stdout);
  if (args.size() == 1 && args[0] == "--version") return std::puts(kVersion), 0;
  std::optional<double> at;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--at" && i + 1 < args.size()) {
      try {
        std::size_t used = 0;
        at = std::stod(args[i + 1], &used);
        if (used != args[i + 1].size() || !(*at >= 0)) throw std::invalid_argument("at");
      } catch (const std::exception&) {
        std::fprintf(stderr, "vorn-gallery: --at takes seconds, not %s\n", args[i + 1].c_str());
        return 2;
      }
      ++i;
    } else if (args[i] == "--logos" && i + 1 < args.size()) {
      VornShared::AgentLogo::useResources(args[++i]);
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() == 2 && rest[0] == "--out") return drawAll(rest[1], at);
  if (rest.size() >= 2 && rest[0] == "card") return drawCard(rest, at);
  if (rest.size() >= 3 && rest.size() <= 4 && rest[0] == "--link") return activateLink(rest, at);
  if ((rest.size() == 2 && rest[0] == "--list") || (rest.size() == 3 && rest[0] == "--tap")) {
    const VornGallery::Entry* entry = VornGallery::entry(rest[1]);
    if (!entry) {
      std::fprintf(stderr, "vorn-gallery: no entry %s\n", rest[1].c_str());
      return usage();
    }
    VornGallery::State state;
    Harness screen = harness(*entry, state, false, at, metrics());
    if (rest[0] == "--list") {
      for (const auto& line : screen.spoken()) std::printf("%s\n", line.c_str());
      return 0;
    }
    if (!screen.tap(rest[2])) {
      std::fprintf(stderr, "vorn-gallery: nothing to tap at %s in %s\n", rest[2].c_str(), rest[1].c_str());
      return 1;
    }
    for (const auto& fired : state.fired) std::printf("%s\n", fired.c_str());
    return 0;
  }
  return usage();
}
