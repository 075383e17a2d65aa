// The app executable's notification sink, which the app model holds weakly.
#pragma once

namespace VornKit {

class Notifying {
 public:
  virtual ~Notifying() = default;
  // Whether the app shows notifications itself; the service then posts none.
  virtual bool notifies() const = 0;
};

}  // namespace VornKit
