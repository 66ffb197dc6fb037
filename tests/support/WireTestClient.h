#pragma once
// A small blocking client of a tavorin-services node for tests: one WebSocket connection
// (ws, or wss checked against a given certificate), requests written as frames, replies
// and "room" notices read back with a time limit. It reads only while a test waits on it, so
// a client the test leaves alone is silent: it answers no ping.

#include "protocol/RoomMessage.h"
#include "protocol/ServiceCalls.h"
#include "protocol/ServiceWire.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin::testing {

class WireTestClient {
public:
    // With `trustedCertificate` (a PEM file) the connection is TLS, and the node's certificate
    // must be that one or be signed by it.
    WireTestClient();
    ~WireTestClient();
    WireTestClient(const WireTestClient&) = delete;
    WireTestClient& operator=(const WireTestClient&) = delete;

    // Connects to 127.0.0.1:`port` and completes the handshakes; false with the reason in
    // Error() otherwise.
    bool Connect(std::uint16_t port, const std::string& trustedCertificate = {}, double timeoutSeconds = 5);
    const std::string& Error() const { return error_; }

    // One binary message of these bytes; false when the connection refused it.
    bool SendBytes(const std::string& bytes);
    // A request frame; returns its number (counting from 1).
    std::uint32_t Send(std::string operation, WireValue arguments);
    template <class Arguments>
    std::uint32_t Send(const Arguments& arguments) {
        return Send(std::string(calls::Signature<Arguments>::kName), calls::ToWire(arguments));
    }

    // Reads until the reply numbered `id` (room notices meanwhile are kept); none when the
    // time runs out or the connection ends.
    std::optional<ServiceFrame> WaitReply(std::uint32_t id, double timeoutSeconds = 5);
    // Sends and waits for the reply, decoded; none (with the reply's error code in `errorCode`)
    // when it is an error or does not come.
    template <class Arguments>
    std::optional<typename calls::Signature<Arguments>::Result> Call(const Arguments& arguments,
                                                                     std::string* errorCode = nullptr,
                                                                     double timeoutSeconds = 5) {
        const std::optional<ServiceFrame> reply = WaitReply(Send(arguments), timeoutSeconds);
        std::string code = "no-reply";
        typename calls::Signature<Arguments>::Result result{};
        const bool ok = reply && calls::ReadReply(*reply, result, code);
        if (errorCode) *errorCode = ok ? std::string() : code;
        if (!ok) return std::nullopt;
        return result;
    }

    // The next frame of any kind, in order (replies and notices alike).
    std::optional<ServiceFrame> NextFrame(double timeoutSeconds = 5);
    // Reads until a room message of `kind`; the ones before it are kept in RoomMessages().
    std::optional<RoomMessage> WaitRoomMessage(RoomMessage::Kind kind, double timeoutSeconds = 5);
    // Every room message read so far, in order.
    const std::vector<RoomMessage>& RoomMessages() const { return roomMessages_; }

    // True once the node has closed the connection (reading what still comes meanwhile).
    bool WaitClosed(double timeoutSeconds = 5);
    bool IsOpen() const;

private:
    struct Stream;

    // Reads one frame into `frames_`; false on timeout or a closed connection.
    bool ReadOne(double timeoutSeconds);
    void Keep(const ServiceFrame& frame);

    std::unique_ptr<Stream> stream_;
    std::deque<ServiceFrame> frames_;  // read, not yet taken by NextFrame or WaitReply
    std::vector<RoomMessage> roomMessages_;
    std::size_t roomCursor_ = 0;  // WaitRoomMessage looks from here on
    std::uint32_t nextId_ = 1;
    std::string error_;
};

}  // namespace tavorin::testing
