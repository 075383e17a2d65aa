// The cloud link over the service: each operation is one request of the
// `cloud.` family through the app's client, with the app's shown language
// as "lang". The call runs on Background and its answer comes back on the
// main queue; the reply is only decoded, never turned into a default.
// Holds no state of its own: making one is cheap, copies share the client.
//
//   CoreCloud cloud(model.client, model.mainQueue(), model.background());
//   cloud.wake([](CloudResult<void> woke) { ... on the main queue ... });
#pragma once

#include "vornkit/cloud_kit/cloud_link.h"
#include "vornshared/runtime/background.h"
#include "vornshared/runtime/main_queue.h"

#include <memory>
#include <string>

namespace VornKit {

class CoreCloud final : public CloudLink {
 public:
  struct TransferID {
    std::string transferId;
    bool operator==(const TransferID&) const = default;
  };
  struct TaskID {
    std::string taskId;
    bool operator==(const TaskID&) const = default;
  };

  // Seconds the slow `leaving` waits on a connection of its own.
  static constexpr double leavingTimeout = 240;

  CoreCloud(std::shared_ptr<VornShared::CoreClient> client, VornShared::MainQueue& main,
            VornShared::Background& background)
      : client(std::move(client)), main_(main), background_(background) {}

  using CloudLink::bringBack;
  void status(bool looking, CloudDone<CloudStatus> done) override;
  void create(CloudDone<void> done) override;
  void wake(CloudDone<void> done) override;
  void deleteMachine(CloudDone<void> done) override;
  void send(const CloudSource& source, const std::optional<CloudStart>& start, CloudDone<std::string> done) override;
  void continueInCloud(const CloudContinue& work, CloudDone<std::string> done) override;
  void bringBack(const std::string& project, const std::optional<std::string>& taskId,
                 const std::optional<std::string>& markId, CloudDone<std::string> done) override;
  void deleteProject(const std::string& project, CloudDone<void> done) override;
  void startTask(const std::string& project, const std::string& kind, const std::string& request,
                 CloudDone<std::string> done) override;
  void signIn(const std::string& kind, CloudDone<CloudSignIn> done) override;
  void signInInput(const std::string& job, const std::string& text, CloudDone<void> done) override;
  void useKey(const std::string& kind, const std::string& key, CloudDone<void> done) override;
  void signOut(const std::string& kind, const std::string& what, CloudDone<void> done) override;
  void cancelSignIn(const std::string& job, CloudDone<void> done) override;
  void cancelTransfer(const std::string& transferId, CloudDone<void> done) override;
  void addPhone(const CloudPhoneKeys& keys, CloudDone<VornShared::HostOffer> done) override;
  void removePhone(const std::string& deviceId, CloudDone<void> done) override;
  void mark(const std::string& target, bool on, CloudDone<void> done) override;
  void leaving(const std::optional<std::string>& markId, CloudDone<CloudLeaving> done) override;
  void goodbye(const std::string& reason, CloudDone<CloudGoodbye> done) override;
  // The goodbye answered on the calling thread, for a caller that waits
  // for it on the main queue and so can't be answered there.
  CloudResult<CloudGoodbye> goodbyeHere(const std::string& reason) const;
  void dismissNotice(const std::string& id, CloudDone<void> done) override;

  const std::shared_ptr<VornShared::CoreClient> client;

 private:
  using Params = VornShared::CoreClient::Params;

  // One request on `through`, its reply decoded as Reply and handed to
  // `then` on the main queue.
  template <class Reply, class Then>
  void ask(std::shared_ptr<VornShared::CoreClient> through, std::string method, Params params, Then then);
  void answered(std::string method, Params params, CloudDone<void> done);
  void transfer(std::string method, Params params, CloudDone<std::string> done);

  VornShared::MainQueue& main_;
  VornShared::Background& background_;
};

inline auto json_record(const CoreCloud::TransferID*) {
  return json::record("TransferID", json::required("transfer_id", &CoreCloud::TransferID::transferId));
}
inline auto json_record(const CoreCloud::TaskID*) {
  return json::record("TaskID", json::required("task_id", &CoreCloud::TaskID::taskId));
}

}  // namespace VornKit
