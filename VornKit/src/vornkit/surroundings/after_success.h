// A request's handler that runs one more step of the model (a poll, a
// refresh) after a success and hands the reply on once that step is done;
// a failure is handed on at once, with no step.
#pragma once

#include "vornkit/surroundings/surroundings.h"

#include <functional>
#include <memory>

namespace VornKit {

template <class T, class Model>
std::function<void(Surroundings::Outcome<T>)> afterSuccess(std::weak_ptr<Model> weak,
                                                           void (Model::*step)(Surroundings::Done),
                                                           std::function<void(Surroundings::Outcome<T>)> done) {
  return [weak, step, done = std::move(done)](Surroundings::Outcome<T> got) {
    auto model = weak.lock();
    if (!model || !got) return done(std::move(got));
    ((*model).*step)([done, got = std::move(got)]() mutable { done(std::move(got)); });
  };
}

}  // namespace VornKit
