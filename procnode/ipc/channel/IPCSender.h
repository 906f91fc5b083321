// Frames and scrambles node events and sends them by port.
//
// Stateless; any thread may send.
#pragma once

#include "SharedDataUtil.h"
#include "Tracer.h"
#include "ipc/IPCChannel.h"

template <typename Sender>
class CIPCChannelSenderT : public Sender {
 public:
  bool SendDataByPort(const void* data, DWORD length, DWORD port) {
    // Null or empty data is refused before framing, so the codec never builds a packet from
    // nothing; the port is left for Sender to check.
    if (data == nullptr || length == 0) {
      LOG_WARN("[!IPC-CST-SDBY!] invalid data,%08x,%u", PointerBits(data), length);
      return false;
    }
    return _SendData(data, length, port, false);
  }

  bool SendDataByPortSync(const void* data, DWORD length, DWORD port) {
    if (data == nullptr || length == 0) {
      LOG_WARN("[!IPC-CST-SDBPS!] invalid data,%08x,%u", PointerBits(data), length);
      return false;
    }
    return _SendData(data, length, port, true);
  }

 private:
  bool _SendData(const void* data, DWORD length, DWORD port, bool sync) {
    DWORD trimmed = 0;
    // BuildPacket frames and scrambles the payload into a new buffer; 'trimmed' is only logged.
    const std::vector<std::uint8_t> packet = PacketCodec::BuildPacket(data, length, &trimmed);
    // The third number is the packet's body size, the whole packet minus its PacketHeader.
    LOG_DEBUG("[!IPC-CST-SD!] (%u,%u,%u),port = %u\n", length, trimmed,
              static_cast<DWORD>(packet.size() - sizeof(PacketHeader)), port);
    const DWORD size = static_cast<DWORD>(packet.size());
    // Sender gets the framed packet, not the caller's data. With CMessageWndSender a send that
    // times out still counts as sent, and a closed window returns false.
    const bool sent = sync ? Sender::SendDataByPortSync(packet.data(), size, port)
                           : Sender::SendDataByPort(packet.data(), size, port);
    if (!sent) LOG_WARN("[!IPC-CST-SD!] send failed\n");
    return sent;
  }
};
