/* A tight ENet relay, a program of its own: peers pair in the order they connect and each packet goes to
 * the partner as it came. It prints its port on stdout, then serves until killed.
 *
 *   enet_relay PEERS MAX_PACKET_BYTES
 */
#include <enet/enet.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3 || enet_initialize() != 0) return 2;
  const size_t peers = (size_t)atol(argv[1]);
  ENetAddress address = {0};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  ENetHost* host = enet_host_create(&address, peers, 0, 0, 0);
  if (!host) return 1;
  host->maximumPacketSize = (size_t)atol(argv[2]);
  host->maximumWaitingData = host->maximumPacketSize * 4;
  host->duplicatePeers = ENET_PROTOCOL_MAXIMUM_PEER_ID; /* every load peer comes from 127.0.0.1 */
  printf("%u\n", host->address.port);
  fflush(stdout);
  ENetPeer* waiting = NULL;
  for (ENetEvent e;;) {
    /* Every event waiting is handled before the one flush that sends their packets. */
    for (int r = enet_host_service(host, &e, 1000); r > 0; r = enet_host_check_events(host, &e)) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        if (waiting) {
          waiting->data = e.peer;
          e.peer->data = waiting;
          waiting = NULL;
        } else {
          waiting = e.peer;
        }
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        ENetPeer* partner = e.peer->data;
        if (!partner || enet_peer_send(partner, e.channelID, e.packet) != 0) enet_packet_destroy(e.packet);
      }
    }
    enet_host_flush(host);
  }
}
