// Our own phone: a driver of the phone's two sessions (the Mac's, and the
// cloud machine's that signs with the first one's key), one command a
// line, each answered with lines of text. The command line tool reads
// them from standard input; a page may hand them over too.
//
//   PhoneDriver phone(macStore, cloudStore, "Test phone", confirm);
//   for (const auto& line : phone.run("pair vorn-pair:v1?room=…")) puts(line);
#pragma once

#include "vornshared/phone/phone.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VornPhone {

class PhoneDriver {
 public:
  // Each session's make error, as text.
  static std::expected<std::unique_ptr<PhoneDriver>, std::string> make(VornShared::KeychainStore& macStore,
                                                                       VornShared::KeychainStore& cloudStore,
                                                                       std::string deviceName,
                                                                       VornShared::ConfirmingSigner::Confirm confirm,
                                                                       std::int64_t hold = defaultHold,
                                                                       std::int64_t waits = defaultWaits);

  // One command; the lines that answer it. An unknown command gets its usage.
  std::vector<std::string> run(std::string_view line);
  // The questions the phone shows, as the Mac shows them: a question of an
  // agent only while the Mac's last status lists it as pending, and no stop
  // offer (those stand beside their agents). Ordered by question id.
  std::vector<std::pair<std::string, VornShared::QuestionOffer>> shown();
  // Answers one question by its id, shown or not: one that no longer waits
  // gets the Mac's refusal. The lines say what became of it.
  std::vector<std::string> answer(const std::string& questionId, const VornShared::PhonePick& pick);
  // What the sessions show now, in one line; it changes when they do.
  std::string summary();
  // Deals with what the Mac said changed since the last call: the phone
  // leaves a cloud machine's room that is gone. The lines say what it did.
  std::vector<std::string> settle();
  VornShared::PhoneSession& mac() { return *mac_; }
  VornShared::PhoneSession& cloud() { return *cloud_; }

  // How long the relay keeps what the phone sends, and how long the phone waits for a reply, in seconds.
  static constexpr std::int64_t defaultHold = 60;
  static constexpr std::int64_t defaultWaits = 20;
  static constexpr std::size_t noticeMost = 1 << 20;  // bytes of a notice file read
  static constexpr double pairingTime = 300;

 private:
  PhoneDriver(std::unique_ptr<VornShared::PhoneSession> mac, std::unique_ptr<VornShared::PhoneSession> cloud,
              VornShared::KeychainStore& macStore, VornShared::KeychainStore& cloudStore)
      : mac_(std::move(mac)), cloud_(std::move(cloud)), macStore_(macStore), cloudStore_(cloudStore) {}

  std::vector<std::string> pair(std::string_view invite);
  std::vector<std::string> list();
  std::vector<std::string> answerNumbered(std::string_view rest);
  std::vector<std::string> diff(std::string_view rest);
  std::vector<std::string> hosts(std::string_view rest);
  std::vector<std::string> start(std::string_view rest);
  std::vector<std::string> back(std::string_view rest);
  std::vector<std::string> signIn(std::string_view rest);
  std::vector<std::string> code(std::string_view rest);
  std::vector<std::string> notice(std::string_view file);
  std::vector<std::string> push(std::string_view rest);
  std::vector<std::string> wake(std::string_view rest);
  std::vector<std::string> signInCancel(std::string_view rest);
  std::vector<std::string> pairing();
  std::vector<std::string> forget();
  std::vector<std::string> keychain();
  std::vector<std::string> diffs();
  std::vector<std::string> stop();
  std::vector<std::string> connect();
  std::vector<std::string> sendAnswer(std::string_view rest);
  std::vector<std::string> sendRaw(std::string_view rest);
  std::vector<std::string> takeSeq();
  // The question id of `which`: a number of the last list, else the id as typed.
  std::string questionId(std::string_view which);
  // The cloud session once it has a pairing, else the Mac's.
  VornShared::PhoneSession& owner();

  std::unique_ptr<VornShared::PhoneSession> mac_;
  std::unique_ptr<VornShared::PhoneSession> cloud_;
  VornShared::KeychainStore& macStore_;
  VornShared::KeychainStore& cloudStore_;
  std::string job_;                  // the running sign-in's job, as its outcome named it
  std::mutex listing_;               // guards `listed_`
  std::vector<std::string> listed_;  // the ids `list` last printed, by number: `answer <n>` means those
};

}  // namespace VornPhone
