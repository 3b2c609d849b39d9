// The room contract, kept by the network client and a real quickfive-server.
#include <chrono>
#include <thread>

#include "net/server_process.h"
#include "platform/enet/enet_room.h"
#include "platform/room_contract.h"

namespace {

class EnetBed final : public PolledRoomBed {
 public:
  EnetBed() : PolledRoomBed(0.002) {}
  qf::RoomSettings Settings() const override { return {server_.Address(), "quickfive-tests", "1"}; }

 protected:
  std::unique_ptr<qf::RoomService> MakeClient() override { return qf::NewEnetRoomClient(); }
  // Bed time is real time here: the network does not wait for the bed's clock.
  double Advance(double step) override {
    std::this_thread::sleep_for(std::chrono::duration<double>(step));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  qf::test::ServerProcess server_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

INSTANTIATE_TEST_SUITE_P(Enet, RoomContract,
                         ::testing::Values(RoomBedParam{"Loopback", [] { return std::make_unique<EnetBed>(); }}),
                         RoomBedName);

}  // namespace
