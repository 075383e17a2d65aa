/*
 * Builds the words and jobs behind the service and pane server commands. Each handler gathers what
 * it needs on the main queue, hands a closure to the model's background runner, and prints the
 * result in a second closure that comes back on the main queue. Results travel as variants, one
 * type for each outcome, which foundWords and installWords turn into a single line. The only state
 * the handlers share is the installing flag, which holds off a second install until the first has
 * reported.
 */
#include "panex.h"

#include "vornkit/core_link/core_locator.h"
#include "vornkit/diagnostics/diagnostics.h"
#include "vornkit/panex_setup/panex_installer.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <variant>

namespace VornApp {

using VornShared::L;

namespace {

using VornKit::PanexFound;
using VornKit::PanexInstallError;

constexpr int kTries = 3;

std::string supportedVersions() {
  // Versions 1.4 and 1.5, for example, would read "1.4 or 1.5"; a single version stands without
  // the "or".
  const auto& versions = VornKit::PanexRelease::supported();
  return fmt::format("{}", fmt::join(versions, L(" or ")));
}

// Turns the result of a search into one line. The variant is tried case by case, and std::get on
// the last one throws if a further case is ever added without a branch here. The copy path is
// needed only when nothing usable was found, to say where an install would put it.
std::string foundWords(const PanexFound& found, const std::filesystem::path& copy) {
  if (const auto* yours = std::get_if<PanexFound::yours>(&found.value))
    return L("Your pane server panex %@ is at %@: Vorn runs its agents in it.", {yours->version, yours->path});
  if (const auto* vorns = std::get_if<PanexFound::vorns>(&found.value))
    return L("Vorn's own panex %@ is at %@.", {vorns->version, vorns->path});
  const auto& none = std::get<PanexFound::none>(found.value);
  const auto install =
      L("panex install puts panex %@ at %@.", {VornKit::PanexRelease::pinned().version, copy.string()});
  // A panex that was found but has an unsupported version gets its own words, so the person learns
  // why it is passed over and not just that none is here.
  if (none.yours)
    return L("Your panex %@ isn't one Vorn runs (it runs %@): %@", {*none.yours, supportedVersions(), install});
  return L("No pane server here: %@", {install});
}

std::string installWords(const std::expected<std::filesystem::path, PanexInstallError>& got,
                         const VornKit::PanexRelease& release) {
  if (got) return L("Installed panex %@ at %@.", {release.version, got->string()});
  // A result without a path holds an error, so error() may be read from here on. The last branch
  // takes any type not named before it and reads its message: a new error case without that field
  // fails to compile until it gets a branch.
  return std::visit(
      [&](const auto& why) -> std::string {
        using T = std::decay_t<decltype(why)>;
        if constexpr (std::is_same_v<T, PanexInstallError::download>)
          return L("Couldn't download panex %@ in %lld tries (%lld bytes came at most): try panex install again.",
                   {release.version, why.tries, why.received});
        else if constexpr (std::is_same_v<T, PanexInstallError::checksum>)
          return L("The downloaded panex %@ isn't the pinned release (its SHA-256 differs): nothing was installed.",
                   {release.version});
        else if constexpr (std::is_same_v<T, PanexInstallError::wontRun>)
          return L("The downloaded panex didn't run as panex %@: nothing was installed.", {release.version});
        else
          return L("Couldn't install panex: %@", {why.message});
      },
      got.error().value);
}

// Says how far the download came at each tenth of it, on the main queue.
VornKit::PanexInstaller::Progress sayingProgress(VornShared::MainQueue& main, const std::string& version) {
  // The last tenth said, shared by the callback's copies so that they count together. It starts at
  // -1 because 0 is a real tenth: the first report then differs and prints 0%.
  auto tenths = std::make_shared<std::int64_t>(-1);
  // The queue is held by reference, so it has to outlive the download; the version is copied.
  return [&main, version, tenths](std::int64_t written, std::int64_t total) {
    // Without a known size there is no share to work out, and a zero total would divide by zero.
    if (total <= 0) return;
    // Whole-number division rounds down: 37 of 100 bytes gives 3, shown as 30%. The cap keeps a
    // download longer than its stated total at 100%.
    const auto now = std::min<std::int64_t>(10, written * 10 / total);
    // The exchange stores the new tenth and compares the old one in a single step, so many reports
    // within one tenth print one line.
    if (now == std::exchange(*tenths, now)) return;
    main.post([version, now] { say(L("Downloading panex %@… %lld%%", {version, now * 10})); });
  };
}

// Set and cleared on the main queue: one install at a time, so installs
// never take every background thread the app's requests need.
bool installing = false;

// Starts the install and returns at once. The checks for a pinned release and for a running
// install come before the flag is set, as only the closing closure below clears it: a return
// between the two would refuse every later install.
void install(Commands& c) {
  auto& model = c.port.model();
  auto release = c.panexRelease;
  if (release.url.empty())
    return say(
        L("This build pins no panex release to download: put your own panex %@ on the PATH.", {supportedVersions()}));
  if (installing) return say(L("panex install is already running: its result comes here."));
  installing = true;
  auto copy = VornKit::PanexSetup::vornsCopy(VornShared::processEnvironment());
  say(L("Installing panex %@ at %@…", {release.version, copy.string()}));
  // The closure owns copies of the release, path and progress callback, since this function has
  // returned by the time it runs.
  model.background().run(
      [release, copy, progress = sayingProgress(model.mainQueue(), release.version), clock = model.clock()] {
        return VornKit::PanexInstaller(release, copy, kTries, progress, clock).install();
      },
      model.mainQueue(),
      [release](auto got) {
        // Cleared whether the install worked or failed, so a failed one can be tried again.
        installing = false;
        say(installWords(got, release));
      });
}

void panex(Commands& c, Words& words) {
  // Stays empty when no word follows, which is the plain search below.
  std::string action;
  words >> action;
  if (!nothingMore(words, "panex")) return;
  if (action == "install") return install(c);
  if (!action.empty()) return say(L("panex alone looks for the pane server; panex install installs Vorn's copy."));
  auto& model = c.port.model();
  // Read here and not in the background closure, which gets only the search path and the copy's
  // path made from it.
  auto environment = VornShared::processEnvironment();
  auto copy = VornKit::PanexSetup::vornsCopy(environment);
  model.background().run(
      [path = VornKit::CoreLocator::searchPath(environment), copy] { return VornKit::PanexSetup::find(path, copy); },
      model.mainQueue(), [copy](const PanexFound& found) { say(foundWords(found, copy)); });
}

void service(Commands& c, Words&) {
  auto& model = c.port.model();
  // The supervisor answers on its own queue, which a check of the socket may hold a while.
  model.background().run(
      [supervisor = model.supervisor] { return supervisor->state(); }, model.mainQueue(),
      [](const VornKit::CoreSupervisor::State& state) {
        // Null unless the state is failed; the supervisor's message is then added after the
        // state's words, and otherwise a full stop ends them.
        const auto* failed = std::get_if<VornKit::CoreSupervisor::State::failed>(&state.value);
        say(L("Vorn's service: %@%@", {VornKit::Diagnostics::core(state), failed ? ". " + failed->message : "."}));
      });
}

const Command kPaneServer[] = {
    {"service", "", "Vorn's service as its supervisor sees it now", service},
    {"panex", "[install]", "the pane server Vorn runs its agents in; install: put the pinned release in Vorn's folder",
     panex},
};

}  // namespace

std::span<const Command> paneServerCommands() { return kPaneServer; }

}  // namespace VornApp
