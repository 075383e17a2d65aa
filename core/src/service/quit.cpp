/*
 * Keeps a locked list of socket paths that quit() unlinks before it ends the process.
 */
#include "service/quit.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "cloud/api.h"

namespace service {
namespace {

std::mutex& files_lock() {
  // Allocated and never freed, so threads can still use it during the exit.
  static auto* lock = new std::mutex;
  return *lock;
}

std::vector<std::string>& files() {
  static auto* list = new std::vector<std::string>;
  return *list;
}

}  // namespace

void own_socket_file(std::string path) {
  std::lock_guard<std::mutex> hold(files_lock());
  files().push_back(std::move(path));
}

void quit() {
  cloud::api::on_quit();
  {
    std::lock_guard<std::mutex> hold(files_lock());
    for (const auto& path : files()) unlink(path.c_str());
  }
  // _exit doesn't flush stdio, so buffered output would be lost without these calls.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}

}  // namespace service
