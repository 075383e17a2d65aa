// What every feature model shares: the root it lives in and reaches the
// other features through, a weak handle on itself that holds the whole
// model while it is held, and the root's request runner. A feature model
// is made by the root, never copied, and touched only on the main queue.
#pragma once

#include "vornshared/client/core_client.h"
#include "vornshared/runtime/observable.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace VornKit {

class AppModel;

// The reply of a command whose result the app doesn't read.
struct Ignored {};

template <class Self>
class FeatureModel {
 public:
  using Done = std::function<void()>;
  using Params = VornShared::CoreClient::Params;
  template <class T>
  using Outcome = std::expected<T, VornShared::CoreError>;
  template <class T>
  using Field = VornShared::Observable<T>;

  explicit FeatureModel(AppModel& root) : root_(root) {}
  FeatureModel(const FeatureModel&) = delete;
  FeatureModel& operator=(const FeatureModel&) = delete;

  AppModel& root() const { return root_; }

  // Empty once the root is gone, or before a shared pointer owns it.
  std::weak_ptr<Self> weak_from_this() const;
  // Holds the whole model; the root must be owned by a shared pointer.
  std::shared_ptr<Self> shared_from_this() const;
  // From any thread: runs `work` on the main queue while the model lives.
  static void onMain(const std::weak_ptr<Self>& weak, std::function<void(Self&)> work);

  // The root's request runner: the call runs on Background, `done` gets the
  // reply or the failure on the main queue.
  template <class T>
  void request(std::string method, Params params, std::function<void(Outcome<T>)> done);
  template <class T>
  void request(std::string method, Params params, double timeout, std::function<void(Outcome<T>)> done);

 private:
  AppModel& root_;
};

}  // namespace VornKit
