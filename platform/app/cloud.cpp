#include "cloud.h"

#include "say.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <functional>

namespace VornApp {

using VornKit::AppModel;
using VornKit::CloudModel;
using VornKit::CloudSource;

const char* const kCloudHelp =
    "  cloud                   Di duver's status, its set-up and welcome, and its actions by number\n"
    "  cloud <n> [words]       run the cloud action with that number\n";

std::string cloudLine(const VornKit::CloudStatus& status) {
  auto line = fmt::format("Di duver: {} · {} · {} projects · {} going · {} marks",
                          VornShared::rawValue(status.machine), status.paired ? "paired" : "not paired",
                          status.projects.size(), status.going().size(), status.marks.size());
  if (status.signIn && !status.signIn->finished())
    line += fmt::format(" · signing in {} ({})", status.signIn->kind, VornShared::rawValue(status.signIn->state));
  return line;
}

namespace {

std::string rest(std::istringstream& words) {
  std::string out;
  std::getline(words >> std::ws, out);
  return out;
}

// What an action did: the model's cloud sentence, else `done`.
void sayAfter(const CloudModel& cloud, const std::string& done) { say(cloud.cloudSaid.get().value_or(done)); }

struct Action {
  const char* usage;
  // Runs with the words after the number; false when they don't fit.
  std::function<bool(AppModel&, std::istringstream&)> run;
};

bool none(std::istringstream& words) {
  std::string extra;
  return !(words >> extra);
}

const std::array<Action, 16>& actions() {
  static const std::array<Action, 16> list{{
      {"set up Di duver",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         auto& c = m.cloudModel();
         c.setUpCloud(m.clock()->wall(), [&c] { sayAfter(c, "Di duver is being made."); });
         return true;
       }},
      {"wake it",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         auto& c = m.cloudModel();
         c.wakeCloud([&c] { sayAfter(c, "Di duver is waking."); });
         return true;
       }},
      {"send <folder>",
       [](AppModel& m, std::istringstream& w) {
         auto folder = rest(w);
         if (folder.empty()) return false;
         auto& c = m.cloudModel();
         c.sendToCloud(CloudSource{CloudSource::folder{folder}}, [&c](auto id) {
           if (id) return say("Sending: transfer " + *id + ".");
           sayAfter(c, "Another send is under way.");
         });
         return true;
       }},
      {"bring back <project>",
       [](AppModel& m, std::istringstream& w) {
         auto project = rest(w);
         if (project.empty()) return false;
         auto& c = m.cloudModel();
         c.bringBack(project, std::nullopt, [&c](auto id) {
           if (id) return say("Bringing back: transfer " + *id + ".");
           sayAfter(c, "That project is already coming back.");
         });
         return true;
       }},
      {"delete project <name>",
       [](AppModel& m, std::istringstream& w) {
         auto project = rest(w);
         if (project.empty()) return false;
         auto& c = m.cloudModel();
         c.deleteCloudProject(project, [&c] { sayAfter(c, "Already being deleted."); });
         return true;
       }},
      {"sign in <claude|codex>",
       [](AppModel& m, std::istringstream& w) {
         auto kind = rest(w);
         if (kind.empty()) return false;
         auto& c = m.cloudModel();
         c.signInCloud(kind, [&c] { sayAfter(c, "Signing in on Di duver."); });
         return true;
       }},
      {"the sign-in's code <code>",
       [](AppModel& m, std::istringstream& w) {
         auto& c = m.cloudModel();
         c.signInCode(rest(w), [&c] { sayAfter(c, "Sent, when a sign-in asks for one."); });
         return true;
       }},
      {"cancel the sign-in",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         auto& c = m.cloudModel();
         c.cancelCloudSignIn([&c] { sayAfter(c, "Cancelled, when one ran."); });
         return true;
       }},
      {"sign in with a key <kind> <key>",
       [](AppModel& m, std::istringstream& w) {
         std::string kind;
         if (!(w >> kind)) return false;
         auto& c = m.cloudModel();
         c.signInWithKey(kind, rest(w), [&c](bool taken) {
           if (taken) return say("The key was taken.");
           sayAfter(c, "No key was sent.");
         });
         return true;
       }},
      {"sign out <kind>",
       [](AppModel& m, std::istringstream& w) {
         std::string kind;
         if (!(w >> kind) || !none(w)) return false;
         auto& c = m.cloudModel();
         c.signOutCloud(kind, "account", [&c] { sayAfter(c, "Signed out on Di duver."); });
         return true;
       }},
      {"I'm leaving",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         m.cloudModel().leave(std::nullopt);
         return true;
       }},
      {"bring over the suggested folders",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         std::vector<std::string> paths;
         for (const auto& s : m.cloudModel().cloudSuggestions())
           if (!s.onCloud) paths.push_back(s.path);
         if (paths.empty()) return say("No folder to suggest."), true;
         m.cloudModel().bringOver(paths);
         return true;
       }},
      {"first job <project> <kind> <words>",
       [](AppModel& m, std::istringstream& w) {
         std::string project, kind;
         if (!(w >> project >> kind)) return false;
         auto prompt = rest(w);
         if (prompt.empty()) return false;
         m.cloudModel().giveFirstJob(project, kind, prompt, [](auto began) {
           if (!began) say(VornKit::description(began.error()));
         });
         return true;
       }},
      {"welcome: next step",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         m.cloudModel().welcomeForward();
         return true;
       }},
      {"welcome: skip it",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         m.cloudModel().skipWelcome();
         return true;
       }},
      {"delete Di duver with everything on it: <n> delete",
       [](AppModel& m, std::istringstream& w) {
         std::string confirm;
         if (!(w >> confirm) || confirm != "delete" || !none(w)) return false;
         auto& c = m.cloudModel();
         c.deleteCloudMachine([&c] { sayAfter(c, "Already being deleted."); });
         return true;
       }},
  }};
  return list;
}

std::optional<std::size_t> number(std::string_view word) {
  std::size_t value = 0;
  auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (failed != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::string> cloudListing(const AppModel& model) {
  const auto& cloud = model.cloudModel();
  std::vector<std::string> out;
  const auto& status = cloud.cloud.get();
  out.push_back(status ? cloudLine(*status) : "Di duver: not read yet");
  if (auto stage = cloud.cloudSetupStage()) {
    auto run = cloud.cloudSetup.get();
    auto now = model.clock()->wall();
    out.push_back(fmt::format("Set-up: {}{}{}", VornKit::words(*stage), run ? " · " + run->elapsed(now) : "",
                              run && run->slow(now) ? " · slow" : ""));
  } else if (auto run = cloud.cloudSetup.get(); run && run->failed) {
    out.push_back("Set-up failed: " + *run->failed);
  }
  const auto& welcome = cloud.cloudWelcome.get();
  if (welcome.pending()) out.push_back(fmt::format("Welcome: next, {}", welcome.step.title()));
  if (!cloud.cloudBusy.get().empty()) {
    std::string busy;
    for (const auto& key : cloud.cloudBusy.get()) busy += (busy.empty() ? "" : ", ") + key;
    out.push_back("Under way: " + busy);
  }
  const auto& list = actions();
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(fmt::format("  {:>2} {}", i + 1, list[i].usage));
  return out;
}

bool cloudCommand(AppModel& model, const std::string& first, std::istringstream& words) {
  if (first != "cloud") return false;
  std::string which;
  if (!(words >> which)) {
    // One message, so the screen lists every line together.
    std::string listing;
    for (const auto& line : cloudListing(model)) listing += (listing.empty() ? "" : "\n") + line;
    say(listing);
    return true;
  }
  const auto& list = actions();
  auto chosen = number(which);
  if (!chosen || *chosen < 1 || *chosen > list.size()) {
    say(fmt::format("No cloud action “{}”: they are 1 to {}.", which, list.size()));
    return true;
  }
  const auto& action = list[*chosen - 1];
  if (!action.run(model, words)) say(fmt::format("cloud {}: {}.", *chosen, action.usage));
  return true;
}

}  // namespace VornApp
