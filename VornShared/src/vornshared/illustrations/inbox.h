// An envelope that assembles itself when it comes on screen: it rises into
// place, its flap opens, a letter slides up out of it and a round tick
// lands on the letter, in four steps a fraction of a second apart. With
// motion not allowed the finished picture shows at once.
#pragma once

#include "vornshared/views/node.h"

#include <array>
#include <memory>

namespace VornShared {

struct InboxIllustration {
  struct State;

  // The entrance, a task on the interface thread: 80 ms after it starts the
  // first step, then 140, 160 and 180 ms between steps. It holds only a
  // weak handle on the view's state: once the view is gone it writes
  // nothing more and ends.
  class Entrance {
   public:
    Entrance(std::weak_ptr<State> view, double startedAt);
    // Takes every step due by `now`; false once the task has ended.
    bool run(double now);
    // When step `k` (1 to 4) is due.
    double dueAt(int k) const;

   private:
    std::weak_ptr<State> view_;
    double startedAt_;
    bool ended_ = false;
  };

  // The passing state: the step reached (0 to 4), when each step was taken
  // on the screen's clock, and the entrance once started.
  struct State {
    int stage = 0;
    std::array<double, 4> takenAt{};
    std::shared_ptr<Entrance> entrance;
  };

  // The entrance starts when the picture first comes on with motion allowed
  // and the stage at 0; the screen's clock drives it as it draws.
  std::shared_ptr<State> state = std::make_shared<State>();

  views::Node body() const;
};

}  // namespace VornShared
