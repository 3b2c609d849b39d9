// The room contract, kept by the network clients and a real quickfive-server:
// over ENet, and over its WebSocket listener as a game in a browser speaks it.
#include <chrono>
#include <thread>

#include "net/server_process.h"
#include "platform/enet/enet_room.h"
#include "platform/room_contract.h"
#include "platform/ws/ws_room.h"

namespace {

class ServerBed final : public PolledRoomBed {
 public:
  using Factory = std::unique_ptr<qf::RoomService> (*)();
  ServerBed(Factory factory, bool ws)
      : PolledRoomBed(0.002),
        factory_(factory),
        server_(ws ? std::vector<std::string>{"--ws", "127.0.0.1:0"} : std::vector<std::string>{}),
        address_(ws ? server_.WsAddress() : server_.Address()) {}
  qf::RoomSettings Settings() const override { return {address_, "quickfive-tests", "1"}; }

 protected:
  std::unique_ptr<qf::RoomService> MakeClient() override { return factory_(); }
  // Bed time is real time here: the network does not wait for the bed's clock.
  double Advance(double step) override {
    std::this_thread::sleep_for(std::chrono::duration<double>(step));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  Factory factory_;
  qf::test::ServerProcess server_;
  std::string address_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

INSTANTIATE_TEST_SUITE_P(
    Server, RoomContract,
    ::testing::Values(RoomBedParam{"Enet", [] { return std::make_unique<ServerBed>(&qf::NewEnetRoomClient, false); }},
                      RoomBedParam{"WebSocket",
                                   [] { return std::make_unique<ServerBed>(&qf::NewWsRoomClient, true); }}),
    RoomBedName);

}  // namespace
