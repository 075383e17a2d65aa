/*
 * Finds the agents' logo files in a resource folder, keeps them in memory as data addresses, and
 * sizes and draws them. The set is loaded on first use and shared as an immutable snapshot;
 * `useResources` replaces it whole. Lookups return pointers into the snapshot, so a caller must
 * hold its shared pointer for as long as it uses the result.
 */
#include "vornshared/phonekit/logos.h"

#include "common/base64.h"
#include "vornshared/runtime/bundle.h"
#include "vornshared/words/localized.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace VornShared {

using namespace views;

namespace {

struct Images {
  std::string light;  // a data address
  std::optional<std::string> dark;
};

// Holds only the logos whose light image was found, under the table's keys.
struct Available {
  std::map<std::string, std::pair<AgentLogo, Images>, std::less<>> logos;
};

const std::array<std::pair<const char*, AgentLogo>, 5>& table() {
  static const std::array<std::pair<const char*, AgentLogo>, 5> logos{{
      {"opencode", {"AgentLogoOpenCode", 0.8, 0.5, 2, 8, "OpenCode", "Anomaly"}},
      {"grok", {"AgentLogoGrok", 1, 0.25, std::nullopt, 8, "Grok", "SpaceXSI"}},
      {"vibe", {"AgentLogoMistral", 1.4, 1.0 / 7, std::nullopt, 8, "Mistral Vibe", "Mistral AI"}},
      {"claude", {"AgentLogoClaudeCode", 1, 0.15, std::nullopt, 8, "Claude Code", "Anthropic"}},
      {"codex", {"AgentLogoCodex", 1, 0.25, std::nullopt, 8, "Codex", "OpenAI"}},
  }};
  return logos;
}

// A regular file of at most 1 MiB, not through a link, as a data address.
std::optional<std::string> imageAt(const std::string& path, const char* type) {
  // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
  // waiting on a pipe that has no writer. The file type can be checked only once the descriptor is
  // open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string bytes;
  constexpr off_t most = 1 << 20;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= most) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so it repeats up to the size seen by fstat.
    // If the file ends sooner, the buffer is cut to what came.
    while (got < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  } else {
    ::close(fd);
    return std::nullopt;
  }
  ::close(fd);
  if (bytes.empty()) return std::nullopt;
  return std::string("data:") + type + ";base64," + base64::encode(bytes);
}

// The vector file wins over the bitmap. The choice is made for each name, so a light image may be
// an SVG and its dark partner a PNG.
std::optional<std::string> imageNamed(const std::string& folder, const std::string& name) {
  if (auto svg = imageAt(folder + "/" + name + ".svg", "image/svg+xml")) return svg;
  return imageAt(folder + "/" + name + ".png", "image/png");
}

std::shared_ptr<const Available> look(const std::string& folder) {
  auto out = std::make_shared<Available>();
  for (const auto& [key, logo] : table())
    if (auto light = imageNamed(folder, logo.asset))
      out->logos.emplace(key, std::pair{logo, Images{*light, imageNamed(folder, logo.asset + "-dark")}});
  return out;
}

// Guards the pointer, not the logos: a snapshot isn't changed once it is stored here, so readers
// need no lock after copying the pointer.
std::mutex availableLock;
std::shared_ptr<const Available> availableNow;

std::shared_ptr<const Available> available() {
  std::lock_guard lock(availableLock);
  // The first load runs under the lock, so callers arriving together wait for it and share one
  // result. A folder set earlier through `useResources` keeps the bundle from being read.
  if (!availableNow) availableNow = look(Bundle::main()->folder() + "/VornShared.resources");
  return availableNow;
}

// More lenient than the exact matching of kind names and symbols: outer spaces and tabs are
// dropped, case is ignored, and two longer spellings lead to one key.
std::string keyOf(std::string_view kind) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!kind.empty() && blank(kind.front())) kind.remove_prefix(1);
  while (!kind.empty() && blank(kind.back())) kind.remove_suffix(1);
  std::string key(kind);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (key == "claude-code" || key == "claude_code") return "claude";
  return key;
}

// Null both for an absent kind and for one without a loaded logo.
const std::pair<AgentLogo, Images>* find(const Available& logos, std::optional<std::string_view> kind) {
  if (!kind) return nullptr;
  auto it = logos.logos.find(keyOf(*kind));
  return it == logos.logos.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<AgentLogo> AgentLogo::of(std::optional<std::string_view> kind) {
  auto logos = available();
  const auto* found = find(*logos, kind);
  if (!found) return std::nullopt;
  return found->first;
}

std::optional<std::string> AgentLogo::credit() {
  auto logos = available();
  if (logos->logos.empty()) return std::nullopt;
  // Sorted by the tool's name, because the map's order follows the keys. The pointers stay good
  // while `logos` is held.
  std::vector<const AgentLogo*> sorted;
  for (const auto& [key, entry] : logos->logos) sorted.push_back(&entry.first);
  std::sort(sorted.begin(), sorted.end(), [](const AgentLogo* a, const AgentLogo* b) { return a->tool < b->tool; });
  std::vector<std::string> items;
  for (const AgentLogo* logo : sorted) items.push_back(logo->tool + ": " + logo->maker);
  return L(
      "The agents' logos are their makers' trademarks (%@), shown only to say which tool each agent is. Vorn "
      "isn't made or endorsed by them.",
      {joined(items, ", ")});
}

// `box` is the side of the square slot and `around` the free space beyond it on each side. The
// first two limits fit the mark's height and width in the slot; the last two fit the mark plus its
// clear margin, a share of its width, in the slot and surroundings together. With aspect 1, clear
// 0.25, box 20 and around 2, the total is 24 and the width 16, leaving a margin of 4 on each side.
Size AgentLogo::mark(double box, double around) const {
  double total = box + 2 * around;
  double w = std::min({box * aspect, box, total / (1 / aspect + 2 * clear), total / (1 + 2 * clear)});
  // Rounded down so that the limits still hold: a step of 2 turns 15.3 into 14.
  if (step) w = std::floor(w / *step) * *step;
  // The minimum comes last and wins over the limits, so a mark may be larger than a very small
  // box.
  w = std::max(w, minimum);
  return {w, w / aspect};
}

// The files are read before the lock is taken, so readers wait only for the swap. Views that still
// hold the old snapshot can go on using it.
void AgentLogo::useResources(const std::string& folder) {
  auto found = look(folder);
  std::lock_guard lock(availableLock);
  availableNow = std::move(found);
}

Node AgentLogoView::body() const {
  auto logos = available();
  const auto* found = find(*logos, kind);
  if (!found) return fallback ? *fallback : vstack({});
  Size size = found->first.mark(box, around);
  // Copied so that the reader's function doesn't depend on the snapshot held by this call.
  Images images = found->second;
  Node picture = environmentReader([images](const Environment& env) {
                   // A logo without a dark image shows its light one in the dark as well.
                   return image(env.dark && images.dark ? *images.dark : images.light);
                 })
                     .frame({.width = size.width, .height = size.height})
                     .frame({.width = box, .height = box});
  // A given scheme overrides the surrounding one for this picture, and the reader inside then
  // picks its image by it.
  if (scheme) picture.environment.dark = *scheme == ColourScheme::dark;
  return std::move(picture).accessibilityHidden();
}

}  // namespace VornShared
