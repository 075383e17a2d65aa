// The main bundle of a test, in English with no tables or in French with
// the given French forms of the library's texts; the real main bundle is
// put back when the test ends.
#pragma once

#include "temp_folder.h"
#include "vornshared/runtime/bundle.h"
#include "main_bundle.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

namespace VornSharedTest {

class LanguageBundle {
 public:
  using Forms = std::map<std::string, std::string>;

  static LanguageBundle english() { return LanguageBundle("en", {}); }
  static LanguageBundle french(const Forms& forms = {}) { return LanguageBundle("fr", forms); }

  ~LanguageBundle() { VornSharedTest::MainBundle::use(nullptr); }
  LanguageBundle(const LanguageBundle&) = delete;
  LanguageBundle& operator=(const LanguageBundle&) = delete;

 private:
  LanguageBundle(const std::string& language, const Forms& forms) : folder_(std::make_unique<TempFolder>()) {
    folder_->write(language + ".lproj/Localizable.json", nlohmann::json(forms).dump());
    VornSharedTest::MainBundle::use(
        std::make_shared<VornShared::Bundle>(folder_->path(), std::vector<std::string>{language}));
  }

  std::unique_ptr<TempFolder> folder_;
};

}  // namespace VornSharedTest
