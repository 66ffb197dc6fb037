/*
 * Forwards room requests to the hub under one session and returns the hub's answers to the caller.
 * Messages take the other way: Receive puts them in inbox_ and asks for a scheduler step, and
 * DeliverNext passes one per step to mirror_. The inbox has no lock, so the hub has to report on
 * the thread that runs the scheduler.
 */
#include "platform/local/LocalRoomClient.h"

#include <utility>

namespace tavorin {

LocalRoomClient::LocalRoomClient(RoomHub& hub, Scheduler& scheduler) : hub_(hub), scheduler_(scheduler) {
    session_ = hub_.OpenSession([this](RoomMessage message) { Receive(std::move(message)); });
}

LocalRoomClient::~LocalRoomClient() {
    // Reset before the session closes, so steps still waiting in the scheduler find the weak
    // pointer expired and leave the client alone.
    alive_.reset();
    hub_.CloseSession(session_);
}


RoomRequest LocalRoomClient::Connect(const RoomAuthentication& auth, const std::string& gameVersion) {
    return hub_.Connect(session_, auth, gameVersion, nickname_);
}

RoomRequest LocalRoomClient::Disconnect() { return hub_.Disconnect(session_); }

void LocalRoomClient::SetNickname(const std::string& nickname) {
    nickname_ = nickname;
    // Before connecting the hub refuses; the name then travels with the connect.
    hub_.SetNickname(session_, nickname);
}

RoomRequest LocalRoomClient::JoinLobby() { return hub_.JoinLobby(session_); }
RoomRequest LocalRoomClient::LeaveLobby() { return hub_.LeaveLobby(session_); }

RoomRequest LocalRoomClient::JoinRandomRoom(const RoomProperties& expected) {
    return hub_.JoinRandomRoom(session_, expected);
}

RoomRequest LocalRoomClient::CreateRoom(const std::optional<std::string>& name, const RoomOptions& options) {
    return hub_.CreateRoom(session_, name, options);
}

RoomRequest LocalRoomClient::JoinRoom(const std::string& name) { return hub_.JoinRoom(session_, name); }
RoomRequest LocalRoomClient::LeaveRoom() { return hub_.LeaveRoom(session_); }
RoomRequest LocalRoomClient::SetRoomOpen(bool open) { return hub_.SetRoomOpen(session_, open); }
RoomRequest LocalRoomClient::SetRoomVisible(bool visible) { return hub_.SetRoomVisible(session_, visible); }

RoomRequest LocalRoomClient::RaiseEvent(std::uint8_t code, const RoomProperty& content) {
    RoomRequest request = hub_.RaiseEvent(session_, code, content);
    // An answer carried by the request itself joins the inbox too, behind messages already there,
    // including those the hub hands over during RaiseEvent. The caller still gets it in the
    // returned request.
    if (request.answer) Receive(AnswerMessage(*request.answer));
    return request;
}

RoomRequest LocalRoomClient::SetKeepAliveInBackground(double seconds) { return hub_.SetKeepAlive(session_, seconds); }
void LocalRoomClient::SetInBackground(bool inBackground) { hub_.SetInBackground(session_, inBackground); }

void LocalRoomClient::Receive(RoomMessage message) {
    inbox_.push_back(std::move(message));
    // One step per message: the scheduler runs equal delays in the order they were asked.
    scheduler_.After(0, [weak = std::weak_ptr<int>(alive_), this] {
        if (!weak.expired()) DeliverNext();
    });
}

void LocalRoomClient::DeliverNext() {
    if (inbox_.empty()) return;
    // A local copy: a listener may destroy this client, and the mirror stops delivering then.
    const RoomMessage message = std::move(inbox_.front());
    inbox_.pop_front();
    // Has to stay the last statement: the client may no longer exist when Apply returns, so no
    // member may be used after it.
    mirror_.Apply(message);
}

}  // namespace tavorin
