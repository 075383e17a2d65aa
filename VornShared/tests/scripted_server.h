// A stand-in for the service on a Unix socket: every request line of every
// connection goes to a script that says which bytes to write back and
// whether to hang up. Used by the client's tests and its benchmark.
#pragma once

#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VornSharedTest {

class ScriptedServer {
 public:
  struct Reply {
    std::string bytes;   // written as they are: none, one line or several
    bool close = false;  // hang up after writing
  };
  // `connection` counts from 1 in the order connections were accepted.
  using Script = std::function<Reply(const nlohmann::json& request, int connection)>;

  // {"id": the request's id, "result": result} and a newline.
  static std::string result(const nlohmann::json& request, const nlohmann::json& result) {
    return nlohmann::json{{"id", request.value("id", "")}, {"result", result}}.dump() + "\n";
  }
  static std::string refusal(const nlohmann::json& request, const std::string& code, const std::string& message) {
    return nlohmann::json{{"id", request.value("id", "")}, {"error", {{"code", code}, {"message", message}}}}.dump() +
           "\n";
  }

  ScriptedServer(std::string path, Script script) : path_(std::move(path)), script_(std::move(script)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.data(), std::min(path_.size(), sizeof(address.sun_path) - 1));
    ::unlink(path_.c_str());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 16) != 0)
      throw std::runtime_error("can't listen on " + path_ + ": " + std::strerror(errno));
    acceptor_ = std::thread([this] { acceptAll(); });
  }

  ~ScriptedServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (auto& thread : served_) thread.join();
    ::close(listener_);
    ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }

  std::vector<nlohmann::json> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int connections() const {
    std::lock_guard lock(mutex_);
    return accepted_;
  }
  // Waits (a second at most) until `count` connections were hung up by the script.
  bool waitHungUp(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(1), [&] { return hungUp_ >= count; });
  }

 private:
  void acceptAll() {
    while (true) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      int number = ++accepted_;
      open_.push_back(fd);
      served_.emplace_back([this, fd, number] { serve(fd, number); });
    }
  }

  void serve(int fd, int number) {
    std::string pending;
    char buffer[65536];
    bool hangUp = false;
    while (!hangUp) {
      ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      for (auto newline = pending.find('\n'); newline != std::string::npos && !hangUp; newline = pending.find('\n')) {
        auto request = nlohmann::json::parse(pending.substr(0, newline), nullptr, false);
        pending.erase(0, newline + 1);
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
        }
        Reply reply = script_(request, number);
        if (!reply.bytes.empty()) ::send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        hangUp = reply.close;
      }
    }
    std::lock_guard lock(mutex_);
    std::erase(open_, fd);
    ::close(fd);
    if (hangUp) ++hungUp_;
    changed_.notify_all();
  }

  std::string path_;
  Script script_;
  int listener_ = -1;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> served_;
  std::vector<int> open_;
  std::vector<nlohmann::json> requests_;
  int accepted_ = 0;
  int hungUp_ = 0;
  bool stopping_ = false;
};

}  // namespace VornSharedTest
