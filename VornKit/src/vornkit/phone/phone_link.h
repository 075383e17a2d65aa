// The app's side of pairing iPhones: it owns the Mac room, chooses and
// checks the relay address, opens the room, shows the pairing invite, puts
// each pairing request to the person, removes phones, hands the room the
// inbox and the finished tasks, and keeps what the settings show (the
// paired phones, the answers that came from phones, one outcome line).
//
//   PhoneLink link(store, core, PhoneLink::thisMac(), defaults, std::nullopt, {main, background, clock});
//   link.onAsk = [&] { show(*link.asking().get()); };
//   link.start();
//   link.decide(true, std::nullopt);   // the person said yes
//
// Thread rule: the link lives on the main queue; its room calls run on the
// background queue and come back there. The room's pairing question waits
// on the room's own thread until the person (or the 300 s limit) decides.
#pragma once

#include "base/env/env.h"
#include "vornkit/helpers/clock.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/room/mac_room.h"
#include "vornshared/runtime/background.h"
#include "vornshared/runtime/bundle.h"
#include "vornshared/runtime/main_queue.h"
#include "vornshared/runtime/observable.h"
#include "vornshared/runtime/user_defaults.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace VornKit {

struct PhoneLinkPhase {
  enum class Case { failed, noRelay, starting, ready };
  Case kind = Case::noRelay;
  std::string message;  // why, when failed

  static PhoneLinkPhase failed(std::string message) { return {Case::failed, std::move(message)}; }
  bool operator==(const PhoneLinkPhase&) const = default;
};

// The room as it last stood: its id, this Mac's public key (standard
// base64), and whether it takes no more phones.
struct PhoneRoomFacts {
  std::string room;
  std::string macKey;
  bool full = false;
  bool operator==(const PhoneRoomFacts&) const = default;
};

// What the link runs on and reads besides its given parts.
struct PhoneLinkWorld {
  VornShared::MainQueue& main;
  VornShared::Background& background;
  std::shared_ptr<Clock> clock;  // the pairing limit, the upkeep and the room's time
  const env::Env* env = &env::process();
  std::shared_ptr<const VornShared::Bundle> bundle;  // none: the main bundle
  VornShared::MacRoomOptions room;
};

class PhoneLink {
 public:
  using Phase = PhoneLinkPhase;
  using Device = VornShared::MacRoom::Device;
  struct Words {
    std::string title;
    std::string body;
    bool operator==(const Words&) const = default;
  };

  static constexpr std::string_view relayKey = "vorn.relayURL";
  static constexpr Duration upkeepEvery = std::chrono::hours(6);

  // The computer's name, or "Mac".
  static std::string thisMac();
  // An https address, or an http one on this computer; as typed, trimmed.
  static std::optional<std::string> relayURL(std::string_view text);
  static std::string line(const VornShared::PhoneAnswerLog& entry);
  static Words pairedWords(std::string_view name);

  // Chooses the relay address (the given one, else $VORN_RELAY_URL, else the
  // stored one, else the information list's) and makes no room.
  PhoneLink(VornShared::SecretStore& store, VornShared::PhoneAnswering& core, std::string macName,
            VornShared::UserDefaults& defaults, std::optional<std::string> relay, PhoneLinkWorld world);
  // Call stop() first and let it finish.
  ~PhoneLink();
  PhoneLink(const PhoneLink&) = delete;
  PhoneLink& operator=(const PhoneLink&) = delete;

  const VornShared::Observable<Phase>& phase() const { return phase_; }
  const VornShared::Observable<std::vector<Device>>& devices() const { return devices_; }
  const VornShared::Observable<std::optional<VornShared::PairingInvite>>& invite() const { return invite_; }
  const VornShared::Observable<std::optional<VornShared::PairingAsk>>& asking() const { return asking_; }
  const VornShared::Observable<std::optional<std::string>>& said() const { return said_; }
  const VornShared::Observable<std::optional<std::string>>& relay() const { return relay_; }
  // Newest first.
  const VornShared::Observable<std::vector<VornShared::PhoneAnswerLog>>& answers() const { return answers_; }
  const VornShared::Observable<bool>& connected() const { return connected_; }
  // None until the first look at a room.
  const VornShared::Observable<std::optional<PhoneRoomFacts>>& roomFacts() const { return roomFacts_; }

  std::function<void()> onAsk = [] {};
  // The ask is over: answered, run out, or dropped with the room.
  std::function<void()> onAskOver = [] {};
  std::function<void(const std::string&)> onAnswer = [](const std::string&) {};
  std::function<void(const std::string& id, const std::string& name)> onPaired = [](const std::string&,
                                                                                    const std::string&) {};
  Duration askFor = std::chrono::seconds(300);

  // The asynchronous operations call `done` on the main queue when they end.
  void start(std::function<void()> done = {});
  void stop(std::function<void()> done = {});
  void useRelay(std::string_view text, std::function<void(bool)> done = {});
  // A pairing code, only while the room is on the relay; otherwise none,
  // and `said` tells why.
  void showInvite(std::function<void()> done = {});
  void closeInvite(std::function<void()> done = {});
  void remove(std::string deviceId, std::function<void()> done = {});
  // Removes the room altogether: closed on the relay with the rooms it
  // retired, its saved state deleted; every phone is unpaired, and a new
  // room starts.
  void forget(std::function<void()> done = {});

  void offer(const VornShared::InboxList& list, bool holdPushes);
  // Between offers: whether the room holds back the push notices of what it offers next.
  void holdPushes(bool hold);
  void offer(const std::vector<VornShared::TaskRecap>& tasks);
  bool isFull() const { return roomFacts_.get() && roomFacts_.get()->full; }
  bool inviteExpired(clocks::Wall now) const;
  // No id: whatever request is being asked.
  void decide(bool allow, const std::optional<std::string>& id);
  // None while there is no room; the cloud side holds it while it calls it.
  std::shared_ptr<VornShared::CloudPhoneRoom> cloudRoom() const { return room_; }

 private:
  struct Snapshot {
    std::vector<Device> devices;
    std::vector<VornShared::PhoneAnswerLog> log;
    std::vector<Device> paired;
    PhoneRoomFacts facts;
  };
  // What one room's callbacks share with the link: they outlive neither.
  struct Life {
    std::atomic<bool> over{false};
  };

  template <class F>
  auto guarded(F work);
  std::string relayFailure(const std::string& description) const;
  bool ask(const VornShared::PairingAsk& request, const std::shared_ptr<Life>& life);
  void startAsking(const VornShared::PairingAsk& request, std::shared_ptr<std::promise<bool>> answer);
  void watch();
  void endWatching();
  void refresh();
  void apply(const Snapshot& snapshot);

  VornShared::SecretStore& store_;
  VornShared::PhoneAnswering& core_;
  std::string macName_;
  VornShared::UserDefaults& defaults_;
  PhoneLinkWorld world_;

  VornShared::Observable<Phase> phase_{Phase{}};
  VornShared::Observable<std::vector<Device>> devices_;
  VornShared::Observable<std::optional<VornShared::PairingInvite>> invite_;
  VornShared::Observable<std::optional<VornShared::PairingAsk>> asking_;
  VornShared::Observable<std::optional<std::string>> said_;
  VornShared::Observable<std::optional<std::string>> relay_;
  VornShared::Observable<std::vector<VornShared::PhoneAnswerLog>> answers_;
  VornShared::Observable<bool> connected_{false};
  VornShared::Observable<std::optional<PhoneRoomFacts>> roomFacts_;

  std::size_t pairedSeen_ = 0;
  std::uint64_t refreshesAsked_ = 0;  // the newest snapshot asked for, by number
  std::uint64_t refreshApplied_ = 0;  // the newest one applied
  std::shared_ptr<VornShared::MacRoom> room_;
  std::shared_ptr<Life> life_;
  std::shared_ptr<std::promise<bool>> answer_;
  std::thread watching_;
  std::shared_ptr<std::atomic<bool>> watchingEnds_;
  std::shared_ptr<Timer> daily_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace VornKit
