#pragma once

// A second player the test drives on the server's own thread: an account made on the server, and
// a session of the test's own that keeps the chat pushes sent to it (the protocol client keeps
// one link per process, so a second real client cannot share the test's).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "pictorio_server/DataHandlerAccounts.hpp"
#include "pictorio_server/Server.hpp"

namespace flows {

class ServerSidePlayer {
 public:
  ServerSidePlayer(std::string uid, std::string name, std::uint64_t sessionId)
      : session_(std::make_shared<Link>(std::move(uid), sessionId)), name_(std::move(name)) {}

  // The account, copied from a new guest, and a first data-handler request that tells the
  // server where this player's relays go.
  void connect(pictorio::server::Server& server) {
    server_ = &server;
    const std::string uid = session_->uid(), name = name_;
    server.call([&](pictorio::server::State& s) {
      namespace dh = pictorio::server::data_handler;
      dh::Context ctx{s.data, "", nullptr};
      nlohmann::json made =
          dh::handle("connector.dataBaseHandler.createNewGuestUser", nlohmann::json::object(), ctx);
      nlohmann::json a = s.data["accounts"][made["uid"].get<std::string>()];
      a["uid"] = uid;
      a["profile"]["nametoview"] = name;
      s.data["accounts"][uid] = a;
    });
    ask("connector.friendsHandler.removeBlockFriend", nlohmann::json{{"f_UID", "nobody"}});
  }
  // A request of this player, answered on the server's thread.
  nlohmann::json ask(const std::string& route, const nlohmann::json& body) {
    nlohmann::json reply;
    server_->call([&](pictorio::server::State& st) {
      auto handler = server_->routes().find(route);
      ASSERT_TRUE(handler) << route;
      pictorio::server::Request req{
          *server_, session_, st, route, body, false, [](const nlohmann::json&) {}};
      reply = handler(req).value_or(nlohmann::json());
    });
    return reply;
  }
  // The chat pushes of one `msgType` this player was sent, oldest first.
  std::vector<nlohmann::json> got(const std::string& type) {
    std::lock_guard<std::mutex> lock(session_->mutex);
    std::vector<nlohmann::json> out;
    for (const auto& b : session_->pushed)
      if (b.value("msgType", "") == type) out.push_back(b);
    return out;
  }

 private:
  struct Link : pictorio::server::Session {
    Link(std::string uid, std::uint64_t id) : uid_(std::move(uid)), id_(id) {}
    std::mutex mutex;
    std::vector<nlohmann::json> pushed;
    std::uint64_t id() const override { return id_; }
    std::string uid() const override { return uid_; }
    void setUid(const std::string&) override {}
    void push(const std::string& route, const nlohmann::json& body) override {
      std::lock_guard<std::mutex> lock(mutex);
      if (route == "onChat") pushed.push_back(body);
    }
    void sendRaw(const pictorio::server::Bytes&, bool) override {}
    void kick(const std::string&) override {}
    void close(int, const std::string&) override {}
    void drop() override {}
    std::string uid_;
    std::uint64_t id_;
  };
  std::shared_ptr<Link> session_;
  std::string name_;
  pictorio::server::Server* server_ = nullptr;
};

}  // namespace flows
