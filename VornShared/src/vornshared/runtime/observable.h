// Observable state: a member whose readers can be told when it changes.
// Setting an equal value tells nobody; a value that can't be compared (a
// callback, a weak reference) tells them on every set. Like all observable
// state it lives on the main queue, so it has no lock.
//
//   Observable<int> waiting;
//   auto watch = waiting.observe([](const int& now) { ... });
//   waiting.set(3);   // calls the observer; set(3) again does not
//
// An observer stays until its Subscription is destroyed or reset; the
// subscription may outlive the property.
#pragma once

#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace VornShared {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  ~Subscription() { reset(); }
  void reset() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }

 private:
  std::function<void()> cancel_;
};

template <class T>
class Observable {
 public:
  using Observer = std::function<void(const T&)>;

  Observable() = default;
  explicit Observable(T value) : value_(std::move(value)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& get() const { return value_; }

  void set(T value) {
    if constexpr (std::equality_comparable<T>)
      if (value == value_) return;
    value_ = std::move(value);
    // An observer may subscribe or cancel others while it is told: tell
    // those present at the start that are still present when their turn comes.
    std::vector<unsigned long> ids;
    for (const auto& entry : *observers_) ids.push_back(entry.first);
    for (auto id : ids) {
      auto it = std::find_if(observers_->begin(), observers_->end(), [id](const auto& e) { return e.first == id; });
      if (it == observers_->end()) continue;
      auto observer = it->second;
      observer(value_);
    }
  }

  // Keeps the value without telling anybody: for a change that no reader
  // shows, so that none redraws for it, while the next read sees it.
  void store(T value) { value_ = std::move(value); }

  [[nodiscard]] Subscription observe(Observer observer) {
    auto id = ++lastId_;
    observers_->emplace_back(id, std::move(observer));
    std::weak_ptr<List> list = observers_;
    return Subscription([list, id] {
      if (auto alive = list.lock()) std::erase_if(*alive, [id](const auto& entry) { return entry.first == id; });
    });
  }

 private:
  using List = std::vector<std::pair<unsigned long, Observer>>;
  T value_{};
  std::shared_ptr<List> observers_ = std::make_shared<List>();
  unsigned long lastId_ = 0;
};

}  // namespace VornShared
