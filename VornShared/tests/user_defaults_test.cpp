#include "temp_folder.h"
#include "vornshared/runtime/user_defaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace {

using nlohmann::json;
using VornShared::UserDefaults;
using VornSharedTest::TempFolder;

// A read is kept while the domain's file stays the same: every change
// after it is read, whichever way the file changed and however soon.
TEST(UserDefaultsTest, EveryChangeOfTheFileIsReadWhateverWayItCame) {
  struct Case {
    const char* what;
    std::function<void(TempFolder&, UserDefaults&)> change;
    std::optional<json> hours;
  };
  const auto byHand = [](const char* text) {
    return [text](TempFolder& folder, UserDefaults&) { std::ofstream(folder.path() + "/app.vorn.json") << text; };
  };
  const Case cases[] = {
      {"set through another store of the domain",
       [](TempFolder& folder, UserDefaults&) { ASSERT_TRUE(UserDefaults(folder.path(), "app.vorn").set("hours", 7)); },
       7},
      {"rewritten in place, as big as before", byHand("{\n  \"hours\": 8\n}\n"), 8},
      {"removed and written again, as big as before",
       [](TempFolder& folder, UserDefaults&) {
         std::filesystem::remove(folder.path() + "/app.vorn.json");
         std::ofstream(folder.path() + "/app.vorn.json") << "{\n  \"hours\": 9\n}\n";
       },
       9},
      {"removed", [](TempFolder& folder, UserDefaults&) { std::filesystem::remove(folder.path() + "/app.vorn.json"); },
       std::nullopt},
      {"no longer an object", byHand("[1, 2]"), std::nullopt},
  };
  for (const bool settledFirst : {false, true}) {
    for (const auto& c : cases) {
      TempFolder folder;
      UserDefaults defaults(folder.path(), "app.vorn");
      ASSERT_TRUE(defaults.set("hours", 6));
      // A file older than the file system's coarse clock is kept; a newer one is read each time.
      if (settledFirst) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      ASSERT_EQ(defaults.object("hours"), 6) << c.what;
      c.change(folder, defaults);
      EXPECT_EQ(defaults.object("hours"), c.hours) << c.what << (settledFirst ? ", after the read was kept" : "");
    }
  }
}

}  // namespace
