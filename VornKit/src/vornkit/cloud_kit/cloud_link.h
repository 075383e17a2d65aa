// The app's one road to the cloud machine: 21 operations, each able to
// fail, each answering once through its `done`. Two roads exist: CoreCloud
// over the service and FakeCloud from memory.
//
//   link.status(false, [](CloudResult<CloudStatus> status) { ... });
#pragma once

#include "vornkit/cloud_kit/cloud_ids.h"
#include "vornkit/cloud_kit/cloud_marks.h"
#include "vornkit/cloud_kit/cloud_status.h"
#include "vornshared/client/core_client.h"
#include "vornshared/relay/cloud_wire.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace VornKit {

// The link's own refusal, or the service call's failure as the client gave it.
using CloudFailure = std::variant<CloudRefused, VornShared::CoreError>;
// The text shown to the person.
std::string description(const CloudFailure& failure);

template <class T>
using CloudResult = std::expected<T, CloudFailure>;
template <class T>
using CloudDone = std::function<void(CloudResult<T>)>;

// The agent started once a send lands.
struct CloudStart {
  std::string kind;
  std::string request;
  bool operator==(const CloudStart&) const = default;
};

// `done` runs exactly once on the main queue when the operation was called
// there: CoreCloud posts it back, FakeCloud answers before it returns.
class CloudLink {
 public:
  virtual ~CloudLink() = default;

  virtual void status(bool looking, CloudDone<CloudStatus> done) = 0;
  virtual void create(CloudDone<void> done) = 0;
  virtual void wake(CloudDone<void> done) = 0;
  // Deletes the machine with everything on it.
  virtual void deleteMachine(CloudDone<void> done) = 0;
  // The transfer's id.
  virtual void send(const CloudSource& source, const std::optional<CloudStart>& start, CloudDone<std::string> done) = 0;
  virtual void continueInCloud(const CloudContinue& work, CloudDone<std::string> done) = 0;
  virtual void bringBack(const std::string& project, const std::optional<std::string>& taskId,
                         const std::optional<std::string>& markId, CloudDone<std::string> done) = 0;
  virtual void deleteProject(const std::string& project, CloudDone<void> done) = 0;
  // The task's id.
  virtual void startTask(const std::string& project, const std::string& kind, const std::string& request,
                         CloudDone<std::string> done) = 0;
  virtual void signIn(const std::string& kind, CloudDone<CloudSignIn> done) = 0;
  virtual void signInInput(const std::string& job, const std::string& text, CloudDone<void> done) = 0;
  virtual void useKey(const std::string& kind, const std::string& key, CloudDone<void> done) = 0;
  virtual void signOut(const std::string& kind, const std::string& what, CloudDone<void> done) = 0;
  virtual void cancelSignIn(const std::string& job, CloudDone<void> done) = 0;
  virtual void cancelTransfer(const std::string& transferId, CloudDone<void> done) = 0;
  virtual void addPhone(const CloudPhoneKeys& keys, CloudDone<VornShared::HostOffer> done) = 0;
  virtual void removePhone(const std::string& deviceId, CloudDone<void> done) = 0;
  virtual void mark(const std::string& target, bool on, CloudDone<void> done) = 0;
  virtual void leaving(const std::optional<std::string>& markId, CloudDone<CloudLeaving> done) = 0;
  // `reason`: a GoodbyeReason word.
  virtual void goodbye(const std::string& reason, CloudDone<CloudGoodbye> done) = 0;
  virtual void dismissNotice(const std::string& id, CloudDone<void> done) = 0;

  // Bringing work back without ending a mark's move.
  void bringBack(const std::string& project, const std::optional<std::string>& taskId, CloudDone<std::string> done) {
    bringBack(project, taskId, std::nullopt, std::move(done));
  }
};

}  // namespace VornKit
