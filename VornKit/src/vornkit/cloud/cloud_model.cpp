/*
 * Keeps the app's picture of the cloud machine current and runs the actions that change it. A due
 * poll reads the status, stores it, tells the news by comparing it with the previous one, and then
 * hands a paired, usable machine to phones that don't have it yet. Actions go through one runner
 * that holds a busy key, turns a failure into a text, and reads the status again after success.
 * Callbacks hold the model weakly, so some of them end without calling `done` once it is gone.
 */
#include "vornkit/cloud/cloud_model.h"

#include "vornkit/cloud/cloud_words.h"
#include "vornkit/cloud_kit/core_cloud.h"
#include "vornkit/helpers/plain_text.h"
#include "vornkit/surroundings/surroundings.h"
#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

using VornShared::Date;
using VornShared::L;
using VornShared::UserDefaults;

namespace {

constexpr const char* kOfferedPhones = "vorn.cloudOfferedPhones";
constexpr const char* kCloudRoom = "vorn.cloudRoom";

// The phones already given the machine; a value of another shape counts as none.
std::set<std::string> offeredPhones(const UserDefaults& defaults) {
  std::set<std::string> out;
  auto saved = defaults.object(kOfferedPhones);
  if (!saved || !saved->is_array()) return out;
  for (const auto& id : *saved) {
    if (!id.is_string()) return {};
    out.insert(id.get<std::string>());
  }
  return out;
}

}  // namespace

std::shared_ptr<CloudLink> CloudModel::link() const {
  // Without a link set by the app, a new CoreCloud is made for each call, so nothing may be kept
  // in it between calls.
  if (auto set = cloudLink.get()) return set;
  return std::make_shared<CoreCloud>(surroundings().client, surroundings().mainQueue(), surroundings().background());
}

void CloudModel::tell(const std::string& text) { inboxModel().tell(text); }

// Actions clear the text when they begin, so that a later tellSaid() doesn't repeat the failure of
// an earlier one.
void CloudModel::clearSaid() { cloudSaid.set(std::nullopt); }

void CloudModel::tellSaid() {
  if (auto said = cloudSaid.get()) tell(*said);
}

// ---- watching ----

void CloudModel::watchCloud(Date now, Done done) {
  // `done` is called even when no read is due, so the poll can go on to its next step.
  if (!cloudWatch.get().due(now, cloud.get(), cloudLooking.get())) {
    if (done) done();
    return;
  }
  readCloud(now, std::move(done));
}

void CloudModel::readCloud(Date now, Done done) {
  // Before the call: a read that fails still counts for the cadence.
  cloudWatch.set(CloudWatch{now});
  link()->status(cloudLooking.get(), [weak = weak_from_this(), done](CloudResult<CloudStatus> read) {
    auto self = weak.lock();
    if (!self || !read) {
      if (done) done();
      return;
    }
    // Taken before the new status replaces it: the steps after the read need both to see what
    // changed.
    auto old = self->cloud.get();
    self->cloud.set(*read);
    self->afterRead(std::move(old), std::move(*read), done);
  });
}

void CloudModel::toldEnds(const std::optional<CloudStatus>& old, const CloudStatus& now) {
  for (const auto& transfer : now.transfers) {
    // An end is recorded whether it is told or not. A transfer going in one read and finished in
    // the next is told once; one already finished in the first read is recorded silently, and
    // later reads skip it.
    if (!transfer.finished() || cloudTold.get().contains(transfer.transferId)) continue;
    auto told = cloudTold.get();
    told.insert(transfer.transferId);
    cloudTold.set(std::move(told));
    // Only an end seen happening is told: one already over when first seen isn't news.
    bool wasGoing = old && std::ranges::any_of(old->transfers, [&](const CloudTransfer& before) {
                      return before.transferId == transfer.transferId && !before.finished();
                    });
    if (wasGoing) tell(CloudWords::transfer(transfer));
  }
}

// Unlike the ends of transfers, a request is told even when the first read already holds it. Its
// id is recorded so that following reads, which may still list it, stay quiet.
void CloudModel::toldBringBacks(const CloudStatus& now) {
  for (const auto& asked : now.bringBackAsked) {
    if (cloudBroughtBack.get().contains(asked.requestId)) continue;
    auto told = cloudBroughtBack.get();
    told.insert(asked.requestId);
    cloudBroughtBack.set(std::move(told));
    tell(asked.deviceName ? L("Bringing %@ back, as asked on %@.", {asked.project, *asked.deviceName})
                          : L("Bringing %@ back to this Mac.", {asked.project}));
  }
}

void CloudModel::afterRead(std::optional<CloudStatus> old, CloudStatus now, Done done) {
  toldEnds(old, now);
  toldBringBacks(now);
  // Worked out here because the callback below doesn't keep the status, only this answer.
  bool offers = now.paired && now.usable();
  // The phones wait until the set-up follow-up has finished. The default `cloudPhones` gives no
  // room, and then nothing is offered.
  noteCloudChange(old, now, [weak = weak_from_this(), offers, done] {
    auto self = weak.lock();
    PhoneRoom room = self && offers ? self->cloudPhones.get()() : nullptr;
    if (!room) {
      if (done) done();
      return;
    }
    self->offerCloud(std::move(room), self->surroundings().defaults(), done);
  });
}

void CloudModel::offerCloud(PhoneRoom room, UserDefaults defaults, Done done) {
  const auto& status = cloud.get();
  // Checked again against the current status, since this can be called directly and the status may
  // have changed since the read that led here.
  if (!room || !status || !status->paired || !status->usable()) {
    if (done) done();
    return;
  }
  // The room's calls wait on its own executor, never on the main queue.
  surroundings().background().run([room] { return room->phones(); }, surroundings().mainQueue(),
                                  [weak = weak_from_this(), room, defaults = std::move(defaults),
                                   done](std::vector<CloudRoomPhone> phones) mutable {
                                    auto self = weak.lock();
                                    if (!self) return;
                                    self->offerNext(room, std::move(defaults),
                                                    std::make_shared<std::vector<CloudRoomPhone>>(std::move(phones)), 0,
                                                    done);
                                  });
}

// Offers the machine to one phone at a time. With phones A, B and C where B is saved as offered,
// it handles A at 0, skips from 1 to 2 for C, and finishes at 3.
void CloudModel::offerNext(PhoneRoom room, UserDefaults defaults, std::shared_ptr<std::vector<CloudRoomPhone>> phones,
                           std::size_t at, Done done) {
  while (at < phones->size() && offeredPhones(defaults).contains((*phones)[at].deviceId)) ++at;
  if (at == phones->size()) {
    if (done) done();
    return;
  }
  auto next = [weak = weak_from_this(), room, defaults, phones, at, done] {
    if (auto self = weak.lock()) self->offerNext(room, defaults, phones, at + 1, done);
  };
  const auto& phone = (*phones)[at];
  link()->addPhone(phone.keys, [weak = weak_from_this(), room, defaults, id = phone.deviceId,
                                next](CloudResult<VornShared::HostOffer> offer) mutable {
    auto self = weak.lock();
    if (!self) return;
    // A phone that couldn't be added doesn't stop the others. It isn't saved, so a later offer
    // tries it again.
    if (!offer) return next();
    self->surroundings().background().run(
        [room, offer = *offer, id] { return room->offer(offer, id).has_value(); }, self->surroundings().mainQueue(),
        [defaults, id, hostRoom = offer->host.room, next](bool handed) mutable {
          // Saved only once the room has taken the offer; a phone that didn't get it stays a
          // candidate. The machine's room is saved as well, because deleteCloudMachine() needs it
          // to have the room removed.
          if (handed) {
            (void)defaults.set(kCloudRoom, hostRoom);
            // Read afresh before adding, because the whole list is written back and ids saved in
            // the meantime must not be lost.
            auto offered = offeredPhones(defaults);
            offered.insert(id);
            (void)defaults.set(kOfferedPhones, std::vector<std::string>(offered.begin(), offered.end()));
          }
          next();
        });
  });
}

void CloudModel::forgetCloud(PhoneRoom room, std::string machineRoom, UserDefaults defaults, Done done) {
  // Without a phone room nobody can be told, but the saved settings still have to go.
  if (!room) return forgetSavedRoom(std::move(defaults), std::move(done));
  surroundings().background().run(
      [room, machineRoom = std::move(machineRoom)] {
        // Runs on Background like the room's other calls; the saved settings are cleared only
        // after it returns.
        room->removed(machineRoom);
        return true;
      },
      surroundings().mainQueue(),
      [weak = weak_from_this(), defaults = std::move(defaults), done](bool) {
        if (auto self = weak.lock()) self->forgetSavedRoom(defaults, done);
      });
}

void CloudModel::forgetSavedRoom(UserDefaults defaults, Done done) {
  (void)defaults.removeObject(kOfferedPhones);
  (void)defaults.removeObject(kCloudRoom);
  if (done) done();
}

void CloudModel::lookAtCloud(bool looking) {
  cloudLooking.set(looking);
  // Starting to look drops the time of the last read, so the cadence begins anew; the read itself
  // is left to the next watchCloud().
  if (looking) cloudWatch.set(CloudWatch{});
}

// ---- the runner ----

void CloudModel::runAction(std::string key, std::function<void(CloudLink&, Finish)> operation, Then<bool> done) {
  // A busy key gives false at once, with no text and no announcement: a second press is ignored,
  // not reported as an error.
  if (cloudBusy.get().contains(key)) return done(false);
  auto busy = cloudBusy.get();
  busy.insert(key);
  cloudBusy.set(std::move(busy));
  // Held by the callback below too, so a link made for this call lives until its operation has
  // answered.
  auto through = link();
  auto free = [weak = weak_from_this(), key] {
    auto self = weak.lock();
    if (!self) return;
    // The set is read again here, since other actions may have taken or freed their keys while
    // this one ran.
    auto busy = self->cloudBusy.get();
    busy.erase(key);
    self->cloudBusy.set(std::move(busy));
  };
  operation(*through, [weak = weak_from_this(), through, free, done](std::optional<CloudFailure> failure) {
    auto self = weak.lock();
    if (!self) return;
    if (failure) {
      auto text = description(*failure);
      self->cloudSaid.set(text);
      self->surroundings().announce.get()(text);
      // Freed before `done`, so that the caller can start the same action again from there.
      free();
      return done(false);
    }
    // The key stays busy until the new read ends, so the action can't be repeated on the old
    // status. True means that the operation completed; the read after it may still have failed.
    self->readCloud(self->surroundings().clock()->wall(), [free, done] {
      free();
      done(true);
    });
  });
}

// ---- the machine's actions ----

namespace {

// A `done` for an action whose outcome the caller doesn't read.
CloudModel::Then<CloudModel::Ran<void>> then(Surroundings::Done done) {
  return [done = std::move(done)](CloudModel::Ran<void>) {
    if (done) done();
  };
}

}  // namespace

void CloudModel::createCloud(Then<bool> done) {
  clearSaid();
  runCloudAction<void>(
      "create", [](CloudLink& link, CloudDone<void> d) { link.create(std::move(d)); },
      [done](Ran<void> completed) {
        if (done) done(completed.has_value());
      });
}

void CloudModel::wakeCloud(Done done) {
  clearSaid();
  runCloudAction<void>(
      "wake", [](CloudLink& link, CloudDone<void> d) { link.wake(std::move(d)); }, then(done));
}

void CloudModel::sendToCloud(CloudSource source, Then<std::optional<std::string>> done) {
  clearSaid();
  // One key for all sources: a second send gives none until the first call and the read after it
  // are over.
  runCloudAction<std::string>(
      "send",
      [source = std::move(source)](CloudLink& link, CloudDone<std::string> d) {
        link.send(source, std::nullopt, std::move(d));
      },
      [done](Ran<std::string> id) {
        if (done) done(std::move(id));
      });
}

void CloudModel::bringBack(std::string project, std::optional<std::string> taskId,
                           Then<std::optional<std::string>> done) {
  clearSaid();
  runCloudAction<std::string>(
      "back-" + project,
      [project, taskId = std::move(taskId)](CloudLink& link, CloudDone<std::string> d) {
        link.bringBack(project, taskId, std::move(d));
      },
      [done](Ran<std::string> id) {
        if (done) done(std::move(id));
      });
}

void CloudModel::deleteCloudProject(std::string project, Done done) {
  clearSaid();
  runCloudAction<void>(
      "delete-" + project, [project](CloudLink& link, CloudDone<void> d) { link.deleteProject(project, std::move(d)); },
      [weak = weak_from_this(), project, done](Ran<void> completed) {
        auto self = weak.lock();
        // The success text uses the same field as failures. It is set after the runner's new read,
        // and a failure keeps the runner's own text.
        if (self && completed) self->cloudSaid.set(L("%@ was deleted from Di duver.", {project}));
        if (done) done();
      });
}

void CloudModel::deleteCloudMachine(Done done) {
  clearSaid();
  runCloudAction<void>(
      "delete-machine", [](CloudLink& link, CloudDone<void> d) { link.deleteMachine(std::move(d)); },
      [weak = weak_from_this(), done](Ran<void> completed) {
        auto self = weak.lock();
        // A failed deletion keeps the welcome, the saved room and the list of offered phones,
        // since the machine may still be there.
        if (!self || !completed) {
          if (done) done();
          return;
        }
        self->resetCloudWelcome();
        // Passed on as the last step, so the text appears once the saved settings are cleared.
        auto said = [weak, done] {
          if (auto self = weak.lock()) self->cloudSaid.set(L("Di duver is being deleted, with everything on it."));
          if (done) done();
        };
        // A new machine is offered to the phones again, whether or not a room was saved.
        auto defaults = self->surroundings().defaults();
        auto saved = defaults.object(kCloudRoom);
        auto room = self->cloudPhones.get()();
        // The phone room is told only when there is one and a room was saved as a string;
        // otherwise just the settings are cleared.
        if (room && saved && saved->is_string())
          return self->forgetCloud(std::move(room), saved->get<std::string>(), defaults, said);
        self->forgetSavedRoom(defaults, said);
      });
}

void CloudModel::signInCloud(std::string kind, Done done) {
  clearSaid();
  runCloudAction<CloudSignIn>(
      "sign-in-" + kind, [kind](CloudLink& link, CloudDone<CloudSignIn> d) { link.signIn(kind, std::move(d)); },
      [done](Ran<CloudSignIn>) {
        if (done) done();
      });
}

void CloudModel::signInCode(const std::string& code, Done done) {
  clearSaid();
  auto typed = PlainText::trimmed(code);
  const auto& status = cloud.get();
  // A blank code, or a status without a sign-in under way, sends nothing and still calls `done`.
  if (typed.empty() || !status || !status->signIn) {
    if (done) done();
    return;
  }
  runCloudAction<void>(
      "sign-in-code",
      [job = status->signIn->job, typed](CloudLink& link, CloudDone<void> d) {
        link.signInInput(job, typed, std::move(d));
      },
      then(done));
}

void CloudModel::cancelCloudSignIn(Done done) {
  clearSaid();
  const auto& status = cloud.get();
  if (!status || !status->signIn) {
    if (done) done();
    return;
  }
  // Has its own key, so a cancel can go out while the start of the sign-in or its code is still
  // busy.
  runCloudAction<void>(
      "sign-in-cancel",
      [job = status->signIn->job](CloudLink& link, CloudDone<void> d) { link.cancelSignIn(job, std::move(d)); },
      then(done));
}

void CloudModel::cancelTransfer(std::string transferId, Done done) {
  clearSaid();
  runCloudAction<void>(
      "cancel-" + transferId,
      [transferId](CloudLink& link, CloudDone<void> d) { link.cancelTransfer(transferId, std::move(d)); }, then(done));
}

// Leaves the list of offered phones alone: a removed phone whose id is saved there isn't offered
// the machine again by later reads.
void CloudModel::removeCloudDevice(std::string deviceId, Done done) {
  clearSaid();
  runCloudAction<void>(
      "remove-" + deviceId,
      [deviceId](CloudLink& link, CloudDone<void> d) { link.removePhone(deviceId, std::move(d)); }, then(done));
}

}  // namespace VornKit
