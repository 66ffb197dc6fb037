#include "harness/BurstRoomClient.h"

#include <algorithm>
#include <utility>

namespace tavorin {

BurstRoomClient::BurstRoomClient(RoomHub& hub, Scheduler& scheduler, double holdSeconds)
    : hub_(hub), scheduler_(scheduler), holdSeconds_(std::max(0.0, holdSeconds)) {
    session_ = hub_.OpenSession([this](RoomMessage message) { Receive(std::move(message)); });
}

BurstRoomClient::~BurstRoomClient() {
    alive_.reset();
    hub_.CloseSession(session_);
}

RoomRequest BurstRoomClient::Connect(const RoomAuthentication& auth, const std::string& gameVersion) {
    return hub_.Connect(session_, auth, gameVersion, nickname_);
}

void BurstRoomClient::SetNickname(const std::string& nickname) {
    nickname_ = nickname;
    hub_.SetNickname(session_, nickname);
}

void BurstRoomClient::Receive(RoomMessage message) {
    inbox_.push_back(std::move(message));
    Schedule();
}

void BurstRoomClient::Schedule() {
    // Without a hold each message has a step of its own, so nothing is waiting for a burst.
    if (burstPending_ && holdSeconds_ > 0) return;
    burstPending_ = true;
    scheduler_.After(holdSeconds_, [weak = std::weak_ptr<int>(alive_), this] {
        if (!weak.expired()) DeliverBurst();
    });
}

void BurstRoomClient::LoseConnection() {
    inbox_.clear();
    hub_.CloseSession(session_);
    session_ = 0;  // no session: the hub refuses every request
    RoomMessage lost;
    lost.kind = RoomMessage::Kind::Disconnected;
    lost.cause = DisconnectCause::ConnectionLost;
    inbox_.push_back(std::move(lost));
    Schedule();
}

void BurstRoomClient::DeliverBurst() {
    burstPending_ = false;
    // What arrives while this burst is delivered waits for the next one.
    std::deque<RoomMessage> burst;
    if (holdSeconds_ > 0) {
        burst.swap(inbox_);
    } else if (!inbox_.empty()) {
        burst.push_back(std::move(inbox_.front()));
        inbox_.pop_front();
    }
    if (burst.empty()) return;
    ++bursts_;
    largestBurst_ = std::max(largestBurst_, static_cast<int>(burst.size()));
    const std::weak_ptr<int> alive = alive_;
    for (const RoomMessage& message : burst) {
        mirror_.Apply(message);
        // A listener may have destroyed this client.
        if (alive.expired()) return;
    }
}

}  // namespace tavorin
