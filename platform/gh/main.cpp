// gh-fixture: records each call in $GH_FIXTURE/calls and answers from the
// files the test left there (README.md).
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that can't be opened gives an empty string with found set to false, which tells it apart
// from an empty file.
std::string slurp(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void record(const std::string& dir, const std::vector<std::string>& args) {
  nlohmann::json env = nlohmann::json::object();
  // Variables that aren't set are left out of the record, so a test can tell unset from empty.
  for (const char* name :
       {"GH_PROMPT_DISABLED", "GH_NO_UPDATE_NOTIFIER", "GH_SPINNER_DISABLED", "NO_COLOR", "LC_ALL", "GIT_DIR"})
    if (const char* value = std::getenv(name)) env[name] = value;
  char cwd[4096] = {};
  std::string here = getcwd(cwd, sizeof cwd) ? cwd : "";
  nlohmann::json line = {{"args", args}, {"cwd", here}, {"env", env}};
  // Each call is appended as one line of JSON. Bytes that aren't valid UTF-8 are replaced, because
  // dump would otherwise throw on them.
  std::ofstream(dir + "/calls", std::ios::app)
      << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// Only the first two words count: "pr list" with any further options gives "pr-list", so its
// answer comes from pr-list.out, pr-list.err and pr-list.status.
std::string answer_key(const std::vector<std::string>& args) {
  if (args.size() >= 2 && args[0] == "auth" && args[1] == "status") return "auth";
  if (args.size() >= 2 && args[0] == "pr" && (args[1] == "list" || args[1] == "create")) return "pr-" + args[1];
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("GH_FIXTURE");
  if (dir == nullptr || *dir == '\0') {
    std::cerr << "gh-fixture: GH_FIXTURE is not set\n";
    return 2;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  // Recorded before the command is looked up, so unknown commands appear in calls too.
  record(dir, args);
  auto key = answer_key(args);
  if (key.empty()) {
    std::cerr << "unknown command\n";
    return 1;
  }
  bool found = false;
  std::string base = std::string(dir) + "/" + key;
  std::cout << slurp(base + ".out", found);
  std::cerr << slurp(base + ".err", found);
  auto status = slurp(base + ".status", found);
  // found now speaks of the status file alone. Without that file the exit code is 0; with "4" in
  // it, it is 4.
  return found ? std::atoi(status.c_str()) : 0;
}
