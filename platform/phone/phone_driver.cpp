/*
 * Turns one command line into calls on two phone sessions, the Mac's and a cloud machine's, and
 * their results into terminal lines. `run` takes off the first word and hands the rest to a
 * handler; failures come back as lines too. Questions, diffs and raw sends go through `owner()`,
 * so they move to the cloud session once it is paired, while offers of cloud machines are read
 * from the Mac session. `list` leaves the ids it numbered in shared state, and `answer` and `send`
 * look numbers up there. No command calls `settle`: whoever runs the driver has to call it when
 * the sessions change.
 */
#include "phone_driver.h"

#include "base/json/read.h"
#include "vornshared/models/risk.h"
#include "vornshared/words/command_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <fstream>

namespace VornPhone {
namespace {

using VornShared::PhoneSession;
using Lines = std::vector<std::string>;
using Json = nlohmann::json;

// The first word and what follows it, spaces between them dropped.
std::pair<std::string_view, std::string_view> split(std::string_view text) {
  // Only the space separates words, so a tab stays inside one. "  answer 2  1 ok " gives "answer"
  // and "2  1 ok ": spaces further in and at the end are kept. Both views point into the caller's
  // text and must not outlive it.
  auto start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  auto end = text.find(' ');
  if (end == std::string_view::npos) return {text, {}};
  auto rest = text.substr(end);
  auto more = rest.find_first_not_of(' ');
  // A tail of nothing but spaces becomes an empty view, so handlers can take `rest.empty()` to
  // mean that nothing was given.
  return {text.substr(0, end), more == std::string_view::npos ? std::string_view() : rest.substr(more)};
}

// The whole text must be one decimal integer: "12" and "-3" pass, while "", "+3", "3x", "3 " and
// values beyond 64 bits give nullopt. Negative numbers come through, so callers check the range
// themselves.
std::optional<std::int64_t> number(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops without an error at the first character that doesn't fit, so "3x" is caught
  // only by comparing `end`.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Outside text as one terminal line: control characters would move the
// cursor or end the line, so each shows as "?".
std::string printable(std::string_view text) {
  std::string out(text);
  // The cast matters where char is signed: bytes from 0x80 up would compare below 0x20, and every
  // UTF-8 letter would turn into question marks.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

// Outside texts one terminal line each, a text's own line breaks
// starting lines of their own.
Lines lines(std::initializer_list<std::string> texts) {
  // Each text gives at least one line: "a\nb" and "" come out as "a", "b" and "". The split comes
  // before `printable`, which would turn the line breaks into "?".
  Lines out;
  for (const auto& text : texts) {
    std::string_view rest = text;
    for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      out.push_back(printable(rest.substr(0, end)));
      rest.remove_prefix(end + 1);
    }
    out.push_back(printable(rest));
  }
  return out;
}

// The sealed notice in what the relay keeps of a push ({"pushes": [...]}
// with the newest last, one kept push {"push": {"notice": ...}}, or the
// push request {"notice": ...}), or the notice itself.
const Json* sealedNotice(const Json& kept) {
  // A key that isn't there is skipped, which lets one loop take all the shapes. {"pushes": [A,
  // {"push": {"notice": N}}]} goes to the last element, then to "push", then to N; a bare notice
  // matches no key and is returned itself. The result points into `kept`, which must outlive it.
  const Json* at = &kept;
  for (const char* key : {"pushes", "push", "notice"}) {
    if (!at->is_object()) return nullptr;
    auto inner = at->find(key);
    if (inner == at->end()) continue;
    at = &*inner;
    if (at->is_array()) {
      // back() on an empty array is undefined, so a relay that keeps no pushes ends here.
      if (at->empty()) return nullptr;
      at = &at->back();
    }
  }
  // The loop checks for an object only before each lookup, so what the last key held is checked
  // here.
  return at->is_object() ? at : nullptr;
}

// What answering the offer allows: its command line by line, its file, its risk and why.
Lines allowing(const VornShared::QuestionOffer& offer) {
  Lines lines;
  if (offer.command && !offer.command->empty()) {
    // Later command lines are padded with nine spaces, the width of "Command: ", so they line up
    // under the first. Each is cleaned on its own after the split.
    auto commandLines = VornShared::CommandText::lines(*offer.command);
    for (std::size_t i = 0; i < commandLines.size(); ++i)
      lines.push_back((i == 0 ? "Command: " : "         ") + printable(commandLines[i]));
  }
  if (offer.file) lines.push_back("File: " + printable(*offer.file));
  if (offer.risk)
    lines.push_back(fmt::format("Risk: {} · {}", VornShared::words(offer.risk->level), printable(offer.risk->reason)));
  // Empty when the offer has no command, file or risk; `list` then prints nothing below the
  // question.
  return lines;
}

Lines failed(const VornShared::PhoneError& error) { return {"Failed: " + VornShared::describe(error)}; }

// Tells three ends apart: the session failed, no acknowledgement came, or there is an outcome. The
// last line reads `outcome` without another check, so it relies on `acknowledged()` being true
// only when there is one.
Lines delivered(const PhoneSession::Result<PhoneSession::Delivery>& delivery) {
  if (!delivery) return failed(delivery.error());
  if (!delivery->acknowledged()) return {"No answer came."};
  return {"Outcome: " + delivery->outcome->label};
}

// `run` returns this for any first word it doesn't match, "help" and an empty line included. A new
// command needs a branch there and a mention here.
const char* usage =
    "commands: pair <invite> · list · answer <n> <key> [text] · diff <task> <path> · diffs · hosts [n] · "
    "start <project> <kind> <request> · back <project> [task] · sign-in <kind> · code <text> · "
    "sign-in-cancel [job] · wake · push <token> [sandbox|production] · forget · notice <file> · pairing · "
    "keychain · stop · connect · send <n|id> <key> signed|unsigned [seq] · raw <json object> · seq";

// What a command takes, for a command given the wrong words.
std::vector<std::string> use(std::string_view command) { return {fmt::format("Use: {}", command)}; }

// The signer a pairing answers with, in words.
std::string signerWords(const std::optional<VornShared::AnswerSignerKind>& kind) {
  if (!kind) return "no signing key";
  // Any kind but software gets the Secure Enclave wording, so a further kind would need a branch
  // of its own.
  return *kind == VornShared::AnswerSignerKind::software ? "its software key" : "the Secure Enclave";
}

// Where the room's owner stands, as the relay last said.
std::string presenceWords(const VornShared::HostPresence& presence) {
  // `here` wins over `waking`: a machine that is both reads as here.
  if (presence.here) return "machine here";
  return presence.waking ? "machine waking" : "machine asleep";
}

}  // namespace

std::expected<std::unique_ptr<PhoneDriver>, std::string> PhoneDriver::make(
    VornShared::KeychainStore& macStore, VornShared::KeychainStore& cloudStore, std::string deviceName,
    VornShared::ConfirmingSigner::Confirm confirm, std::int64_t hold, std::int64_t waits) {
  // Captures by reference, which holds because it is called only inside `make`.
  auto session = [&](VornShared::SecretStore& store, VornShared::SecretStore* signer,
                     VornShared::SecretStore* keyUser) {
    return PhoneSession::make({.store = store,
                               .deviceName = deviceName,
                               .signerStore = signer,
                               .hold = hold,
                               .waits = waits,
                               .confirm = confirm,
                               .keyUser = keyUser});
  };
  // The two sessions are tied through their stores: the cloud one takes its signer from the Mac's
  // store, and the Mac one is told that the cloud store uses its key.
  auto mac = session(macStore, nullptr, &cloudStore);
  if (!mac) return std::unexpected("the phone's store can't be read");
  auto cloud = session(cloudStore, &macStore, nullptr);
  if (!cloud) return std::unexpected("the cloud machine's store can't be read");
  // The reasons are printed for the person to confirm; their names and commands come from the Mac.
  for (auto* made : {mac->get(), cloud->get()}) {
    // Neither function captures anything, so a session can keep them after `make` has returned.
    made->useReasons([](const VornShared::QuestionOffer& offer) -> std::optional<std::string> {
      if (offer.kind == VornShared::QuestionOffer::Kind::undo) return std::nullopt;
      return printable(PhoneSession::answerReason(offer));
    });
    made->useUndoReason([](const std::string& name) { return "Undo " + printable(name) + "'s changes"; });
  }
  // The constructor is private, so make_unique can't reach it. The driver keeps references to both
  // stores, which must outlive it.
  return std::unique_ptr<PhoneDriver>(new PhoneDriver(std::move(*mac), std::move(*cloud), macStore, cloudStore));
}

// Words match exactly, so "List" gets the usage. Commands called without `rest` ignore what
// follows them, while `wake` refuses extra words. The views point into `line`, which is enough
// because each handler finishes before this returns.
std::vector<std::string> PhoneDriver::run(std::string_view line) {
  auto [word, rest] = split(line);
  if (word == "pair") return pair(rest);
  if (word == "list") return list();
  if (word == "answer") return answerNumbered(rest);
  if (word == "diff") return diff(rest);
  if (word == "hosts") return hosts(rest);
  if (word == "start") return start(rest);
  if (word == "back") return back(rest);
  if (word == "sign-in") return signIn(rest);
  if (word == "code") return code(rest);
  if (word == "notice") return notice(rest);
  if (word == "push") return push(rest);
  if (word == "wake") return wake(rest);
  if (word == "sign-in-cancel") return signInCancel(rest);
  if (word == "pairing") return pairing();
  if (word == "diffs") return diffs();
  if (word == "stop") return stop();
  if (word == "connect") return connect();
  if (word == "send") return sendAnswer(rest);
  if (word == "raw") return sendRaw(rest);
  if (word == "seq") return takeSeq();
  if (word == "forget") return forget();
  if (word == "keychain") return keychain();
  return {usage};
}

// The tool's watching thread prints this whenever it differs from the last one, so a value that
// changes by itself, such as a clock, would print a line at each change the sessions report.
std::string PhoneDriver::summary() {
  if (!mac_->isPaired() && !cloud_->isPaired()) return mac_->removed() ? "Removed by the Mac." : "Not paired.";
  PhoneSession& shown = owner();
  const std::string name = printable(shown.macName().value_or("?"));
  // The socket reaches the relay only: whether the Mac is there shows once the relay keeps what the phone sent.
  const std::string link = !shown.connected() ? "not connected"
                           : shown.peerAway() ? fmt::format("connected to the relay · {} isn't there", name)
                                              : "connected to the relay";
  // `this->` is needed because the local `shown` hides the method. The counts are those of the
  // owning session; the parts added below ask the Mac and the cloud session by name.
  std::string text = fmt::format("{} · {} · questions {} · tasks {} · outcomes {}", name, link, this->shown().size(),
                                 shown.recaps().size(), shown.outcomes().size());
  if (auto offered = mac_->hostPairings().size()) text += fmt::format(" · cloud offers {}", offered);
  if (auto presence = cloud_->presence(); presence && cloud_->isPaired()) text += " · " + presenceWords(*presence);
  return text;
}

std::vector<std::string> PhoneDriver::settle() {
  Lines lines;
  for (const auto& room : mac_->removedHosts()) {
    // Other removed rooms, those the cloud session isn't in, need no leaving and are only ticked
    // off below.
    if (cloud_->room() == room) {
      // Kept for the next change when the pairing can't be forgotten now.
      if (auto forgot = cloud_->forget(); !forgot) return failed(forgot.error());
      lines.push_back("The cloud machine's room is gone: the phone left it.");
    }
    // Comes after the leaving: a failed forget returns before this, so the Mac session still lists
    // the room and the next call tries again.
    mac_->forgotHost(room);
  }
  return lines;
}

// Chosen anew at each call, since joining or forgetting a cloud machine changes the answer. With
// neither paired it is the Mac session.
PhoneSession& PhoneDriver::owner() { return cloud_->isPaired() ? *cloud_ : *mac_; }

std::vector<std::string> PhoneDriver::pair(std::string_view invite) {
  // A failure to pair ends the command, but a failure to connect doesn't undo the pairing: it only
  // adds a line, and `connect` can try again.
  if (auto paired = mac_->pair(invite, std::nullopt, pairingTime); !paired) return failed(paired.error());
  Lines lines{"Paired with " + mac_->macName().value_or("your Mac") + "."};
  if (auto connected = mac_->connect(); !connected)
    lines.push_back("Not connected: " + VornShared::describe(connected.error()));
  return lines;
}

std::vector<std::pair<std::string, VornShared::QuestionOffer>> PhoneDriver::shown() {
  using Kind = VornShared::QuestionOffer::Kind;
  PhoneSession& session = owner();
  auto status = session.status();
  // Before the first status nothing can be ruled out, so each question counts as pending. Once a
  // status lists only q1, a dialog q1 stays and a dialog q2 is dropped.
  auto pending = [&](const std::string& id) {
    return !status || std::ranges::any_of(status->pending, [&](const auto& one) { return one.questionId == id; });
  };
  std::vector<std::pair<std::string, VornShared::QuestionOffer>> out;
  for (auto& [id, offer] : session.questions()) {
    // Talk requests aren't in the status: they stand until they expire on the Mac.
    if (offer.kind == Kind::stop || (offer.kind == Kind::dialog && !pending(id))) continue;
    // The offer is moved out of what `questions()` returned, so this relies on that being a
    // container of its own and not the session's.
    out.emplace_back(id, std::move(offer));
  }
  return out;
}

std::vector<std::string> PhoneDriver::list() {
  Lines lines;
  std::vector<std::string> ids;
  for (const auto& [id, offer] : shown()) {
    std::string choices;
    for (const auto& option : offer.choices) choices += fmt::format(" [{}] {}", option.key, printable(option.label));
    // The id goes in before its line is formatted, so `ids.size()` is already the number to print,
    // counted from 1.
    ids.push_back(id);
    lines.push_back(fmt::format("{}. {} · {}:{}", ids.size(), printable(offer.agent.name),
                                printable(offer.shownHeadline()), choices));
    for (const auto& line : allowing(offer)) lines.push_back("   " + line);
  }
  // The stop buttons beside their agents, numbered on so `answer` takes them too.
  for (const auto& [agent, offer] : owner().stops()) {
    std::string choices;
    for (const auto& option : offer.choices) choices += fmt::format(" [{}] {}", option.key, printable(option.label));
    // Numbering runs on: after two questions the first stop button is 3, and `answer 3 <key>`
    // finds its id at index 2.
    ids.push_back(offer.questionId);
    lines.push_back(fmt::format("{}. {} · stop:{}", ids.size(), printable(agent), choices));
  }
  {
    // The ids are gathered without the lock and put in place at once, so another thread sees the
    // old listing or the new one, never a half. An empty listing replaces the old one too.
    std::lock_guard guard(listing_);
    listed_ = std::move(ids);
  }
  for (const auto& [task, recap] : owner().recaps())
    lines.push_back(
        fmt::format("task {} · {} · {} files", printable(task), printable(recap.line), recap.changes.size()));
  if (lines.empty()) lines.push_back("Nothing waits.");
  return lines;
}

std::vector<std::string> PhoneDriver::answerNumbered(std::string_view rest) {
  // "2 1 use the other one" gives question 2, key 1 and the text "use the other one".
  auto [which, more] = split(rest);
  auto [keyText, text] = split(more);
  auto n = number(which);
  auto key = number(keyText);
  std::vector<std::string> ids;
  {
    // Copied so that the lock is free again before the answer is sent, which waits for a reply;
    // holding it would stall a `list` on another thread.
    std::lock_guard guard(listing_);
    ids = listed_;
  }
  // With no listing to go by, numbers count the questions shown now, without the stop buttons.
  // `listed_` stays as it was.
  if (ids.empty())
    for (const auto& [id, offer] : shown()) ids.push_back(id);
  if (!n || !key) return use("answer <n> <key> [text]");
  if (*n < 1 || *n > static_cast<std::int64_t>(ids.size()))
    return {ids.empty() ? "No question waits." : fmt::format("No question {}: list shows 1 to {}.", *n, ids.size())};
  // Any text after the key makes it a typed answer; without text the key alone picks the option.
  auto pick =
      text.empty() ? VornShared::PhonePick::option(*key) : VornShared::PhonePick::typed(*key, std::string(text));
  return answer(ids[*n - 1], pick);
}

std::vector<std::string> PhoneDriver::answer(const std::string& questionId, const VornShared::PhonePick& pick) {
  return delivered(owner().answerAndWait(questionId, pick));
}

std::vector<std::string> PhoneDriver::diff(std::string_view rest) {
  // Only the first word is the task, so a path may hold spaces: "diff t1 my notes.txt" asks for
  // "my notes.txt".
  auto [task, path] = split(rest);
  if (task.empty() || path.empty()) return use("diff <task> <path>");
  auto got = owner().diff(task, path);
  if (!got && VornShared::isFailure(got.error(), VornShared::PhoneFailure::Case::notOffered))
    return {fmt::format("Task {} offers no diff of {}.", printable(task), printable(path))};
  if (!got) return failed(got.error());
  // The result has two layers: an error was dealt with above, and an empty value here means no
  // diff arrived. Both must be ruled out before `**got`.
  if (!*got) return {"No diff came."};
  const auto& diff = **got;
  if (diff.state == VornShared::TaskDiff::State::refused) return {"Refused: " + diff.said.value_or("")};
  Lines lines{fmt::format("{} +{} -{}", diff.path, diff.added, diff.removed)};
  for (const auto& hunk : diff.hunks)
    for (const auto& line : hunk.lines) {
      using Kind = VornShared::TaskDiff::Line::Kind;
      // Context lines get a space, so their text starts in the same column as that of added and
      // removed lines.
      char mark = line.kind == Kind::added ? '+' : line.kind == Kind::removed ? '-' : ' ';
      lines.push_back(mark + line.text);
    }
  return lines;
}

std::vector<std::string> PhoneDriver::hosts(std::string_view rest) {
  // Taken once, so the range check and the index below use the same list. A number counts the
  // offers held at this call, not those last printed.
  auto offers = mac_->hostPairings();
  if (rest.empty()) {
    Lines lines;
    int n = 0;
    for (const auto& offer : offers) lines.push_back(fmt::format("{}. {}", ++n, offer.name));
    if (lines.empty()) lines.push_back("No cloud machine offered.");
    return lines;
  }
  auto n = number(rest);
  if (!n) return use("hosts [n]");
  if (*n < 1 || *n > static_cast<std::int64_t>(offers.size()))
    return {offers.empty() ? "No cloud machine offered."
                           : fmt::format("No cloud machine {}: hosts lists 1 to {}.", *n, offers.size())};
  // The cloud session is paired with the key from the Mac pairing, so without one there is nothing
  // to adopt with.
  auto key = mac_->phoneKey();
  if (!key) return failed(VornShared::PhoneFailure{VornShared::PhoneFailure::Case::notPaired});
  const auto& offer = offers[*n - 1];
  // The order matters: the Mac session hears of the adoption only once it has worked, and
  // connecting comes before `here()`. A failure after this point doesn't take the adoption back;
  // `connect` can try again.
  if (auto adopted = cloud_->adopt(offer, *key); !adopted) return failed(adopted.error());
  mac_->adopted(offer.room);
  if (auto connected = cloud_->connect(); !connected) return failed(connected.error());
  if (auto present = cloud_->here(); !present) return failed(present.error());
  return {"Joined " + offer.name + "."};
}

std::vector<std::string> PhoneDriver::start(std::string_view rest) {
  // "start shop web fix the menu" gives project "shop", kind "web" and request "fix the menu".
  // Project and kind must be there; an empty request is passed on. This goes to the cloud session
  // whoever the owner is.
  auto [project, more] = split(rest);
  auto [kind, request] = split(more);
  if (project.empty() || kind.empty()) return use("start <project> <kind> <request>");
  return delivered(cloud_->startTask(project, kind, request, fmt::format("Start a task in {}", project)));
}

std::vector<std::string> PhoneDriver::back(std::string_view rest) {
  auto [project, task] = split(rest);
  if (project.empty()) return use("back <project> [task]");
  // Without a task the session gets no id at all, which differs from an empty one.
  std::optional<std::string> taskId;
  if (!task.empty()) taskId = std::string(task);
  return delivered(cloud_->bringBack(project, taskId, fmt::format("Bring {} back to your Mac", project)));
}

std::vector<std::string> PhoneDriver::signIn(std::string_view rest) {
  if (rest.empty()) return use("sign-in <kind>");
  // Finishes before the status is read, so the status can already name the new job. If it names
  // none, `job_` keeps its earlier value.
  auto delivery = cloud_->signIn(rest);
  // The running sign-in's job comes back in the machine's status.
  if (auto status = cloud_->status(); status && status->host && status->host->signIn && status->host->signIn->job)
    job_ = *status->host->signIn->job;
  auto lines = delivered(delivery);
  // Read whether or not the delivery succeeded, so an address or code in the status is shown even
  // below a failure.
  if (auto status = cloud_->status(); status && status->host && status->host->signIn) {
    const auto& signIn = *status->host->signIn;
    if (signIn.url) lines.push_back("Open: " + *signIn.url);
    if (signIn.code) lines.push_back("Code: " + *signIn.code);
  }
  return lines;
}

std::vector<std::string> PhoneDriver::code(std::string_view rest) {
  // The status wins over the remembered job, which serves only when the status names none. `rest`
  // is passed on whole, inner spaces included.
  if (auto status = cloud_->status(); status && status->host && status->host->signIn && status->host->signIn->job)
    job_ = *status->host->signIn->job;
  if (job_.empty()) return {"No sign-in is running."};
  return delivered(cloud_->signInInput(job_, rest));
}

std::vector<std::string> PhoneDriver::push(std::string_view rest) {
  auto [token, where] = split(rest);
  if (token.empty()) return use("push <token> [sandbox|production]");
  if (!where.empty() && where != "sandbox" && where != "production")
    return {fmt::format("A push token is for sandbox or production, not {}.", where)};
  // Leaving out the second word means sandbox.
  const auto environment =
      where == "production" ? VornShared::PushEnvironment::production : VornShared::PushEnvironment::sandbox;
  // Both rooms push to this phone: its Mac's and a cloud machine's it joined.
  for (auto* session : {mac_.get(), cloud_.get()})
    if (session->isPaired()) session->setPushToken(std::string(token), environment);
  return {fmt::format("Push token given to the relay ({}).",
                      environment == VornShared::PushEnvironment::production ? "production" : "sandbox")};
}

std::vector<std::string> PhoneDriver::wake(std::string_view rest) {
  if (!rest.empty()) return use("wake");
  if (!cloud_->isPaired()) return {"No cloud machine is joined: hosts lists the ones your Mac offered."};
  // Says only that the request went through, not that the machine is up; `summary` shows "machine
  // here" once its presence says so.
  if (auto woke = cloud_->wakeHost(); !woke) return failed(woke.error());
  return {"Waking the cloud machine."};
}

std::vector<std::string> PhoneDriver::signInCancel(std::string_view rest) {
  if (auto status = cloud_->status(); status && status->host && status->host->signIn && status->host->signIn->job)
    job_ = *status->host->signIn->job;
  // Comes after the status, so a job typed by hand wins. It is remembered too, and a later `code`
  // uses it if the status names none.
  if (!rest.empty()) job_ = std::string(rest);
  if (job_.empty()) return {"No sign-in is running."};
  return delivered(cloud_->signInCancel(job_));
}

std::vector<std::string> PhoneDriver::pairing() {
  Lines lines;
  for (auto* session : {mac_.get(), cloud_.get()}) {
    if (!session->isPaired()) continue;
    lines.push_back(fmt::format("{} · room {} · this phone {} · signs with {}",
                                printable(session->macName().value_or("?")), session->room().value_or("?"),
                                session->deviceId().value_or("?"), signerWords(session->signerKind())));
  }
  if (lines.empty()) lines.push_back("Not paired.");
  return lines;
}

std::vector<std::string> PhoneDriver::forget() {
  // The cloud session goes first, while the Mac's store, where its signer comes from, is still
  // untouched. A failure returns before the stores are emptied.
  for (auto* session : {cloud_.get(), mac_.get()})
    if (auto forgot = session->forget(); !forgot) return failed(forgot.error());
  // What a pairing cut short left behind goes too: the phone keeps nothing.
  for (auto* store : {&cloudStore_, &macStore_}) store->removeAll();
  return {"Forgotten."};
}

std::vector<std::string> PhoneDriver::keychain() {
  Lines lines;
  for (auto* store : {&macStore_, &cloudStore_}) {
    // Prints the names of the accounts, not what is stored under them.
    auto accounts = store->accounts();
    lines.push_back(store->service() + ": " +
                    (accounts.empty() ? "nothing" : fmt::format("{}", fmt::join(accounts, ", "))));
  }
  return lines;
}

std::vector<std::string> PhoneDriver::diffs() {
  Lines lines;
  for (const auto& [key, diff] : owner().diffs())
    lines.push_back(
        fmt::format("{} {} +{} -{}", printable(diff.taskId), printable(diff.path), diff.added, diff.removed));
  if (lines.empty()) lines.push_back("No diff came.");
  return lines;
}

std::vector<std::string> PhoneDriver::stop() {
  for (auto* session : {mac_.get(), cloud_.get()}) session->stop();
  return {"Stopped: nothing comes in until connect."};
}

// The Mac session connects first, and the first failure ends the command, so the Mac may be
// connected while the cloud machine isn't.
std::vector<std::string> PhoneDriver::connect() {
  if (!mac_->isPaired() && !cloud_->isPaired()) return {"Not paired."};
  for (auto* session : {mac_.get(), cloud_.get()})
    if (session->isPaired())
      if (auto connected = session->connect(); !connected) return failed(connected.error());
  return {"Connected."};
}

std::string PhoneDriver::questionId(std::string_view which) {
  auto n = number(which);
  std::lock_guard guard(listing_);
  // A number outside the listing falls through and is taken as an id: after a list of three, "2"
  // is the second id and "7" is the id "7". The string is copied before the lock is released.
  if (n && *n >= 1 && *n <= static_cast<std::int64_t>(listed_.size())) return listed_[*n - 1];
  return std::string(which);
}

std::vector<std::string> PhoneDriver::sendAnswer(std::string_view rest) {
  auto [which, more] = split(rest);
  auto [keyText, after] = split(more);
  // "send 1 2 unsigned 7" gives question 1, key 2, no signature and seq 7. Unlike `answer`, it
  // takes no typed text.
  auto [signing, seqText] = split(after);
  auto key = number(keyText);
  auto seq = number(seqText);
  // A missing seq and an unreadable one both parse to nullopt, so `seqText` tells them apart: the
  // first is allowed, the second gets the usage.
  if (which.empty() || !key || (signing != "signed" && signing != "unsigned") ||
      (!seqText.empty() && (!seq || *seq < 0)))
    return use("send <n|id> <key> signed|unsigned [seq]");
  std::optional<std::uint64_t> given;
  // The check above has ruled out negatives; cast to unsigned, -1 would become the largest 64-bit
  // value.
  if (seq) given = static_cast<std::uint64_t>(*seq);
  // Reports the seq it was sent with and no outcome, where `answer` waits for one.
  auto sent = owner().send(questionId(which), VornShared::PhonePick::option(*key), signing == "signed", given);
  if (!sent) return failed(sent.error());
  return {fmt::format("Sent with seq {}.", *sent)};
}

std::vector<std::string> PhoneDriver::sendRaw(std::string_view rest) {
  auto object = json::parse(rest);
  // Valid JSON of another kind, such as an array or a string, is refused as well.
  if (!object || !object->is_object()) return {"That isn't a JSON object."};
  if (auto sent = owner().sendRaw(*object); !sent) return failed(sent.error());
  return {"Sent."};
}

std::vector<std::string> PhoneDriver::takeSeq() {
  if (!owner().isPaired()) return {"Not paired."};
  return {fmt::format("Seq {} is taken.", owner().nextSeqForTests())};
}

std::vector<std::string> PhoneDriver::notice(std::string_view file) {
  std::ifstream in{std::string(file), std::ios::binary};
  // One byte more than the limit is asked for, so size needs no separate check: a file of
  // 1,048,576 bytes passes, and a longer one fills the buffer and is refused. A file that can't be
  // opened reads as 0 bytes and ends as "isn't a push payload".
  std::string text(noticeMost + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > noticeMost) return {"That file is too big for a push payload."};
  auto kept = json::parse(text);
  if (!kept) return {"That file isn't a push payload."};
  // Points into `kept`, which therefore has to stay alive until the notice is opened.
  const Json* payload = sealedNotice(*kept);
  if (!payload) return {"That file isn't a push payload."};
  // A move notice is tried first and only with the cloud store; a question's notice is tried with
  // both, and the first store that opens it wins.
  if (auto moved = PhoneSession::openMoveNotice(*payload, cloudStore_)) {
    auto words = VornShared::MovePush::words(*moved);
    return lines({words.title, words.body});
  }
  // A question's notice is sealed for the phone's pairing with its Mac, or with the cloud machine.
  for (auto* store : {&macStore_, &cloudStore_})
    if (auto question = PhoneSession::openNotice(*payload, *store)) {
      // Agent and project come from outside, so the title goes through `lines` like the body,
      // which also splits it at line breaks.
      auto title = question->project ? question->agent + " · " + *question->project : question->agent;
      return lines({title, question->body()});
    }
  return {"That notice doesn't open here."};
}

}  // namespace VornPhone
