/*
 * Gives the app's windows one place to read the model and act on it. Reads go straight to the
 * model and its inbox, so they show the present state, and watch() tells a window when to read
 * again. Between calls the methods here keep just the set of questions last seen asking, which
 * revealArrived compares with the new rows. Quitting is the longest path: held answers go out,
 * polling stops, the service is asked what still runs, and the supervisor is stopped last. The
 * helpers above the class find who holds the service's socket and build the command that ends a
 * pane server left running.
 */
#include "port.h"

#include "vornkit/inbox/held.h"
#include "vornkit/panex_setup/panex_setup.h"
#include "vornkit/settings/quitting.h"
#include "vornshared/words/localized.h"

#include "base/env/env.h"
#include "common/profile.h"
#include "common/socket_path.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>

namespace VornApp {

using VornKit::AppModel;
using VornShared::L;

std::string shownName(const Entry& entry) { return VornKit::name(entry); }

// Adds the key unless the title already begins with it: key 2 with "Allow" gives "2. Allow", and a
// title "2. Allow" stays as it is. A title numbered otherwise, such as "3. Allow" for key 2, still
// gets its key in front.
std::string choiceWords(const VornKit::Notice::Choice& choice) {
  const std::string numbered = std::to_string(choice.key) + ". ";
  return choice.title.starts_with(numbered) ? choice.title : numbered + choice.title;
}

namespace {

// Whether the service keeps an agent started for the next task: it is
// hidden from the inbox, so the quit check doesn't count it, and its record
// lies beside the service's settings while it runs.
bool keepsAnAgentReady() {
  const auto& env = env::process();
  const auto config = env.value("XDG_CONFIG_HOME");
  const auto home = env.value("HOME");
  // With neither variable set there is no folder to look in, which counts as no ready agent.
  if (!config && !home) return false;
  const std::filesystem::path base = config ? std::filesystem::path(*config) : std::filesystem::path(*home) / ".config";
  std::error_code ec;
  // The error_code form doesn't throw: a folder that can't be read gives false, and quitting goes
  // on.
  return std::filesystem::exists(base / ("wendle" + profile::suffix(env)) / "ready-agent.json", ec);
}

// The path as a shell takes it, so the command can be pasted as it stands.
std::string quoted(const std::string& path) {
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold for bytes outside ASCII. Such bytes, like spaces, may lead to quoting, which does no harm
  // to the path.
  const bool plain = std::ranges::all_of(path, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("/._-+,:@%").find(c) != std::string_view::npos;
  });
  if (plain) return path;
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so each one in the path closes the quotes, adds
  // an escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Who listens on the service's socket, when a process does: "Vorn's
// service isn't running: another one, process <pid> (<program>), holds
// its socket <path>. …"; none when nothing listens there.
std::optional<std::string> socketHolder() {
  auto path = socket_path::app();
  // A path must leave room for the ending zero in sun_path. The address is zeroed when made, so
  // copying the bare characters leaves it terminated.
  if (!path || path->size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path->data(), path->size());
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel names the listening process only once the connection stands, so the order of these
  // tests matters. A pid of 0 means the peer can't be named from here, as with a process in
  // another pid namespace. The socket is closed on both outcomes, and no byte is sent to the
  // listener.
  const bool found = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
  ::close(fd);
  if (!found) return std::nullopt;
  std::error_code ec;
  // The link can't be read for a process of another user, or for one that has just ended; the
  // words then give the pid alone.
  const auto program = std::filesystem::read_symlink(fmt::format("/proc/{}/exe", peer.pid), ec);
  if (ec)
    return L(
        "Vorn's service isn't running: another one, process %lld, holds its socket %@. Quit the app that started it "
        "(or end that process), then start this one again.",
        {peer.pid, *path});
  return L(
      "Vorn's service isn't running: another one, process %lld (%@), holds its socket %@. Quit the app that started it "
      "(or end that process), then start this one again.",
      {peer.pid, program.string(), *path});
}

// The command that stops the service's own pane server, pasted in the
// person's shell: the service finds panex on its search path, which the
// shell may not have (a build's folder put there for the app alone), so
// the command carries the folder of the panex the service runs.
std::string stopCommand(const std::string& wendle, const VornShared::Environment& service) {
  // Looks in the service's environment, not this app's, as that is the one the service searches.
  // Without a PATH or a panex on it, the bare command is returned.
  const auto path = service.find("PATH");
  const auto panex = path == service.end() ? std::nullopt : VornKit::PanexSetup::onPath(path->second);
  const std::string command = quoted(wendle) + " stop-terminals";
  if (!panex) return command;
  // With wendle in /opt/w and panex in /opt/p this gives PATH=/opt/p:"$PATH" /opt/w/wendle
  // stop-terminals. The "$PATH" is left for the person's shell to fill in, and the setting holds
  // for that one command.
  return fmt::format("PATH={}:\"$PATH\" {}", quoted(panex->parent_path().string()), command);
}

// What still runs in the service's own pane server once the app has gone
// (some agents, and maybe the ready one), and the command that ends it.
std::string stillRunning(long long agents, bool ready, const std::string& command) {
  // One agent has sentences of its own, so that the number and the verb agree; any other count
  // takes the plural ones.
  if (agents == 1)
    return ready ? L("Stopped Vorn's service. Its pane server keeps 1 agent running and one kept ready for your next "
                     "task; `%@` ends them.",
                     {command})
                 : L("Stopped Vorn's service. Its pane server keeps 1 agent running; `%@` ends it.", {command});
  return ready ? L("Stopped Vorn's service. Its pane server keeps %lld agents running and one kept ready for your next "
                   "task; `%@` ends them.",
                   {agents, command})
               : L("Stopped Vorn's service. Its pane server keeps %lld agents running; `%@` ends them.",
                   {agents, command});
}

}  // namespace

// Members are set up in the order the class declares them, not the order written here. launched
// has to be declared before model_, because the move leaves the parameter null and the clock is
// read through it.
Port::Port(std::shared_ptr<VornKit::AppModel> model) : launched(model->clock()->wall()), model_(std::move(model)) {}

std::string Port::summary() const { return inbox().summary(); }
bool Port::connected() const { return model_->connected.get(); }
// Passes the model's banner on, and replaces only its message, only when the service has failed
// and a listener was found. The socket is thus tried just in that state, at each call, and the
// banner's action stays as the model set it.
std::optional<VornKit::Banner> Port::banner() const {
  auto banner = model_->banner();
  if (!banner || !std::holds_alternative<VornKit::CoreSupervisor::State::failed>(model_->core.get().value))
    return banner;
  // The service we start exits at once when another one listens on its
  // socket: name that one, as nothing else here can.
  if (auto holder = socketHolder()) banner->message = *holder;
  return banner;
}
std::vector<Entry> Port::rows() const { return inbox().rows(); }
VornKit::InboxShown Port::shown(const Window& window) const {
  // The panel lists all rows, quiet ones too, whatever the window's scope; the scope and the quiet
  // setting count only for the inbox view.
  if (window.panel) return {.order = rows(), .showsQuiet = true};
  return inbox().inboxShown(window.scope, window.showingQuiet, std::chrono::system_clock::now());
}
std::vector<VornShared::TaskRecap> Port::tasks() const { return model_->tasksModel().tasks.get(); }
std::optional<VornKit::Held> Port::held(const Entry& entry) const { return inbox().heldAnswer(entry); }
std::optional<std::string> Port::refusal(const Entry& entry) const {
  const auto& refusals = inbox().refusals.get();
  if (auto found = refusals.find(entry.id()); found != refusals.end()) return found->second.message;
  return std::nullopt;
}
std::optional<std::string> Port::undoBar() const { return inbox().undoBar(); }
bool Port::anyHeld() const { return !inbox().held.get().empty(); }
std::optional<std::string> Port::selection() const { return inbox().selection.get(); }

// True when an answer for the agent is still held, or when one was given to this very question. An
// empty question matches whatever was answered last for that agent.
bool Port::answering(const std::string& agent, const std::string& question) const {
  const auto& held = inbox().held.get();
  if (std::ranges::any_of(held, [&](const VornKit::Held& answer) { return answer.agent == agent; })) return true;
  // Answered, and the agent shows nothing new since: its notices are old news.
  const auto& answered = inbox().answered.get();
  auto found = answered.find(agent);
  return found != answered.end() && (question.empty() || found->second == question);
}

// Until the person has chosen a row, the selection goes to the first question that waits. It moves
// only if the current row is missing or doesn't wait itself, so a new question further up doesn't
// pull it away from one being read. After a choice, or with no question waiting, the inbox's own
// rule applies.
void Port::keepSelection(const std::vector<Entry>& within) {
  auto& inbox = this->inbox();
  if (!inbox.selectionChosen.get()) {
    // A question with a held answer no longer waits, though its row may still say that it needs
    // the person.
    auto waits = [&](const Entry& entry) { return entry.needsYou && !inbox.heldAnswer(entry); };
    // The selection is an optional id, so each row's id is wrapped to compare with it; an empty
    // selection matches no row.
    auto current =
        std::ranges::find(within, inbox.selection.get(), [](const Entry& e) { return std::optional(e.id()); });
    auto question = std::ranges::find_if(within, waits);
    if ((current == within.end() || !waits(*current)) && question != within.end())
      return inbox.selection.set(question->id());
  }
  inbox.keepSelection(within);
}
void Port::move(int step, const std::vector<Entry>& within) { inbox().move(step, within); }
void Port::select(const Entry& entry) { inbox().select(entry); }
std::optional<Entry> Port::chosen() const { return inbox().chosen(); }

// The panel flag is cleared first because shown() branches on it. The scope is widened next, so
// that the order given to the inbox is the one the window will show.
void Port::opened(Window& window) {
  window.panel = false;
  window.scope = window.scope.revealing(rows());
  inbox().inboxOpened(shown(window).order);
}

// Finds the questions that are new since the last call: with a and b known and b and c asking now,
// c has arrived. A question that goes away and comes back counts as new again.
void Port::revealArrived(Window& window) {
  std::set<std::string> asking, arrived;
  for (const auto& entry : rows())
    if (entry.needsYou) asking.insert(entry.id());
  // Both sides have to be sorted, which std::set ensures. This must run before the next line
  // replaces the old set.
  std::ranges::set_difference(asking, asking_, std::inserter(arrived, arrived.end()));
  // Updated even while the panel is open, so questions that came in then don't count as arrivals
  // once it closes.
  asking_ = std::move(asking);
  if (!window.panel) window.scope = window.scope.revealing(rows(), arrived);
}

void Port::openPanel(Window& window) {
  window.panel = true;
  inbox().panelOpened();
}
void Port::movePanel(int step) { inbox().move(step); }

// False for a key that matches no choice as well as for a choice that takes no text.
bool Port::wantsWords(const Entry& entry, std::int64_t key) const {
  auto choice = inbox().choice(key, entry);
  return choice && choice->kind == VornShared::ChoiceKind::typed;
}

std::optional<std::string> Port::answer(const Entry& entry, std::int64_t key, std::optional<std::string> text) {
  return inbox().answer(entry, key, std::move(text), std::nullopt);
}

std::optional<std::string> Port::answerSelected(std::int64_t key) { return inbox().answer(key); }

std::expected<VornShared::CanAllow, std::string> Port::canAllow(const Entry& entry) const {
  return inbox().canAllow(entry);
}

bool Port::undo() { return inbox().undo(); }
// The ids are copied first, as delivering may change the list of held answers while it is being
// walked.
void Port::sendNow() {
  std::vector<std::string> ids;
  for (const auto& answer : inbox().held.get()) ids.push_back(answer.id);
  for (const auto& id : ids) inbox().deliver(id);
}
void Port::enter() { inbox().enter(); }
void Port::practise() { inbox().startPractice(); }
// False when there is no banner or it offers no action, so the caller knows that nothing was done.
bool Port::performBanner() {
  auto banner = model_->banner();
  if (!banner || !banner->action) return false;
  model_->perform(*banner->action);
  return true;
}
void Port::start() { model_->start(); }

// Ends the app's part and calls done with the line to show, at once or after the service's
// replies. A given choice takes the place of the stored setting for this quit. An agent that still
// runs is left alone unless the plan says to stop agents.
void Port::quit(std::optional<VornShared::OnQuit> choice, std::function<void(std::string)> done) {
  // Held answers go first, while the service is still there to take them.
  inbox().sendHeldNow();
  model_->stopPolling();
  auto supervisor = model_->supervisor;
  // A service that this app didn't start is neither checked nor asked to stop its terminals.
  if (!supervisor->ownsCore()) {
    supervisor->stop();
    return done(L("Vorn's service keeps running: this app didn't start it."));
  }
  // Each path below ends here, once. The supervisor is stopped only after the last request, which
  // needs the service running, and the shared pointer keeps it alive until the replies come.
  auto finish = [supervisor, done](std::string said) {
    supervisor->stop();
    done(std::move(said));
  };
  const std::string command = stopCommand(supervisor->executable() ? supervisor->executable()->string() : "wendle",
                                          supervisor->childEnvironment());
  model_->settingsModel().quitCheck(
      [model = model_, finish, command, choice](AppModel::Outcome<VornShared::QuitCheck> check) {
        // Without a reply the running agents can't be counted, so the line doesn't mention the
        // pane server.
        if (!check) return finish(L("Stopped Vorn's service."));
        if (choice) check->onQuit = *choice;
        const long long running = check->runningAgents;
        const bool stopAgents =
            std::holds_alternative<VornKit::QuitPlan::stopAgents>(VornKit::Quitting::plan(*check).value);
        // With no agent running the pane server is stopped whatever the plan says, which also
        // spares the person the command.
        if (running > 0 && !stopAgents) return finish(stillRunning(running, keepsAnAgentReady(), command));
        model->request<VornKit::Ignored>("terminals.stop", {}, [finish](AppModel::Outcome<VornKit::Ignored> stopped) {
          // A refused stop doesn't hold up the quit: the service is stopped either way, and the
          // error goes into the line.
          finish(stopped ? L("Stopped Vorn's service and its own pane server.")
                         : L("Stopped Vorn's service; its own pane server didn't stop: %@",
                             {stopped.error().errorDescription()}));
        });
      });
}

// Joins the sources a window draws from into one signal. The callback isn't told which of them
// changed, so the caller has to read again whatever it shows.
std::vector<VornShared::Subscription> Port::watch(std::function<void()> changed) {
  std::vector<VornShared::Subscription> out;
  out.push_back(model_->inbox.observe([changed](const auto&) { changed(); }));
  out.push_back(inbox().held.observe([changed](const auto&) { changed(); }));
  out.push_back(inbox().refusals.observe([changed](const auto&) { changed(); }));
  out.push_back(model_->core.observe([changed](const auto&) { changed(); }));
  out.push_back(model_->setup.observe([changed](const auto&) { changed(); }));
  out.push_back(model_->connected.observe([changed](const auto&) { changed(); }));
  out.push_back(inbox().selection.observe([changed](const auto&) { changed(); }));
  out.push_back(model_->tasksModel().tasks.observe([changed](const auto&) { changed(); }));
  out.push_back(inbox().notice.observe([changed](const auto&) { changed(); }));
  return out;
}

void Port::dismissNotice(const std::string& shown) {
  // Compares with the text the window showed, so a newer notice that came in meanwhile stays up.
  if (inbox().notice.get() == shown) inbox().dismissNotice();
}

void Port::onAnnounce(std::function<void(const std::string&)> announce) { model_->announce.set(std::move(announce)); }

void Port::onPoll(std::function<void()> polled) {
  // The list that was read is dropped: the listener learns only that a read took place, and gets
  // the rows from rows().
  model_->inboxRead.set([polled = std::move(polled)](const VornShared::InboxList&) { polled(); });
}

}  // namespace VornApp
