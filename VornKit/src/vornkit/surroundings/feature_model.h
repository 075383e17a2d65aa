// What every feature model shares: the surroundings it reads and calls the
// service through (the lower record, not the root), a weak handle on itself
// that holds the whole model while it is held, and the request runner. A
// feature model is made by the root, handed the surroundings and the lower
// features it reaches, never copied, and touched only on the main queue.
#pragma once

#include "vornkit/surroundings/surroundings.h"

#include <functional>
#include <memory>
#include <string>

namespace VornKit {

template <class Self>
class FeatureModel {
 public:
  using Done = Surroundings::Done;
  using Params = Surroundings::Params;
  template <class T>
  using Outcome = Surroundings::Outcome<T>;
  template <class T>
  using Field = Surroundings::Field<T>;

  explicit FeatureModel(Surroundings& surroundings) : surroundings_(surroundings) {}
  FeatureModel(const FeatureModel&) = delete;
  FeatureModel& operator=(const FeatureModel&) = delete;

  Surroundings& surroundings() const { return surroundings_; }
  // The surroundings, held as the feature is: with the whole model.
  std::weak_ptr<Surroundings> weakSurroundings() const {
    return std::shared_ptr<Surroundings>(surroundings_.owner().lock(), &surroundings_);
  }

  // Empty once the model is gone, or before a shared pointer owns it.
  std::weak_ptr<Self> weak_from_this() const {
    // Shares the model's ownership: holding the feature holds the whole model.
    return std::shared_ptr<Self>(surroundings_.owner().lock(), self());
  }
  // Holds the whole model; the model must be owned by a shared pointer.
  std::shared_ptr<Self> shared_from_this() const {
    return std::shared_ptr<Self>(std::shared_ptr<void>(surroundings_.owner()), self());
  }
  // From any thread: runs `work` on the main queue while the model lives.
  static void onMain(const std::weak_ptr<Self>& weak, std::function<void(Self&)> work) {
    auto self = weak.lock();
    if (!self) return;
    self->surroundings().mainQueue().post([weak, work = std::move(work)] {
      if (auto self = weak.lock()) work(*self);
    });
  }

  // The request runner: the call runs on Background, `done` gets the reply
  // or the failure on the main queue.
  template <class T>
  void request(std::string method, Params params, std::function<void(Outcome<T>)> done) {
    surroundings_.template request<T>(std::move(method), std::move(params), std::move(done));
  }
  template <class T>
  void request(std::string method, Params params, double timeout, std::function<void(Outcome<T>)> done) {
    surroundings_.template request<T>(std::move(method), std::move(params), timeout, std::move(done));
  }

 private:
  Self* self() const { return static_cast<Self*>(const_cast<FeatureModel*>(this)); }

  Surroundings& surroundings_;
};

}  // namespace VornKit
