#pragma once
// The services' side of a refereed room, as far as a client meets it, for the match tests:
// each client's room client is wrapped (RefereedRoomClient) so that what a client sends the
// services (RollDice, BoardDigest) reaches the FakeReferee instead of the room, and what the
// services send (DiceRoll to every member, BoardMismatch to one) reaches that client's
// listeners as sent by actor 0, on a later scheduler step. Everything else goes through the
// real room hub.
//
// The referee draws the dice from a script, and keeps the digests it was sent. Its board of
// a turn is the one the first client (the reference) had when that turn started there; a
// client whose digest differs from it is sent a BoardMismatch with that board.

#include "platform/RoomClient.h"
#include "platform/Scheduler.h"
#include "rules/BoardDigest.h"
#include "rules/BoardTransfer.h"
#include "rules/GameEvents.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavorin::testing {

class FakeReferee;

class RefereedRoomClient final : public RoomClient {
public:
    RefereedRoomClient(std::unique_ptr<RoomClient> inner, FakeReferee& referee);
    ~RefereedRoomClient() override;

    // The room as the members see it, bypassing the referee (a client that sends what an
    // honest client would not).
    RoomClient& inner() { return *inner_; }
    // An event from the services (actor 0), delivered to this client's listeners now.
    void DeliverFromServices(std::uint8_t code, const std::string& content) {
        const std::vector<RoomListener*> listeners = listeners_;
        for (RoomListener* listener : listeners) {
            if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
            listener->OnEvent(code, RoomProperty{content}, kServicesActor);
        }
    }

    void AddListener(RoomListener& listener) override {
        listeners_.push_back(&listener);
        inner_->AddListener(listener);
    }
    void RemoveListener(RoomListener& listener) override {
        std::erase(listeners_, &listener);
        inner_->RemoveListener(listener);
    }
    RoomRequest Connect(const RoomAuthentication& auth, const std::string& gameVersion) override {
        return inner_->Connect(auth, gameVersion);
    }
    RoomRequest Disconnect() override { return inner_->Disconnect(); }
    void SetNickname(const std::string& nickname) override { inner_->SetNickname(nickname); }
    const std::string& Nickname() const override { return inner_->Nickname(); }
    RoomRequest JoinLobby() override { return inner_->JoinLobby(); }
    RoomRequest LeaveLobby() override { return inner_->LeaveLobby(); }
    RoomRequest JoinRandomRoom(const RoomProperties& expected) override { return inner_->JoinRandomRoom(expected); }
    RoomRequest CreateRoom(const std::optional<std::string>& name, const RoomOptions& options) override {
        return inner_->CreateRoom(name, options);
    }
    RoomRequest JoinRoom(const std::string& name) override { return inner_->JoinRoom(name); }
    RoomRequest LeaveRoom() override { return inner_->LeaveRoom(); }
    RoomRequest SetRoomOpen(bool open) override { return inner_->SetRoomOpen(open); }
    RoomRequest SetRoomVisible(bool visible) override { return inner_->SetRoomVisible(visible); }
    RoomRequest RaiseEvent(std::uint8_t code, const RoomProperty& content) override;
    RoomRequest SetKeepAliveInBackground(double seconds) override { return inner_->SetKeepAliveInBackground(seconds); }
    void SetInBackground(bool inBackground) override { inner_->SetInBackground(inBackground); }
    bool IsConnected() const override { return inner_->IsConnected(); }
    bool InLobby() const override { return inner_->InLobby(); }
    const std::vector<RoomInfo>& RoomList() const override { return inner_->RoomList(); }
    const RoomSnapshot* CurrentRoom() const override { return inner_->CurrentRoom(); }
    int LocalActorNumber() const override { return inner_->LocalActorNumber(); }

private:
    std::unique_ptr<RoomClient> inner_;
    FakeReferee& referee_;
    std::vector<RoomListener*> listeners_;
};

class FakeReferee {
public:
    struct Roll {
        int seat = 0;
        int value = 0;
    };
    struct Digest {
        int client = 0;  // the order its room client was made in
        BoardDigestEvent event;
    };
    // The board of a client when it sent a digest: its state and seat count.
    using BoardOf = std::function<std::string(int client)>;

    explicit FakeReferee(Scheduler& clock) : clock_(clock) {}

    // Dice values handed out in order, then 1, 2, …, 6 over again.
    std::deque<int> script;
    // While set, the values drawn wait (ReleaseRolls sends them).
    bool holdRolls = false;
    // How long after a differing digest the mismatch goes out.
    double mismatchDelay = 0;
    // The reference client's board as transfer text, read when it sends a digest.
    BoardOf boardOf;
    // Told of every digest once it has been taken in (the client, the turn).
    std::function<void(int client, int turn)> onDigest;

    std::vector<Roll> rolls;          // every value drawn, in order
    std::vector<Roll> asked;          // every RollDice received: its seat (value 0)
    std::vector<Digest> digests;      // every digest received, in order
    std::vector<int> mismatchesSent;  // the client each mismatch went to

    void Add(RefereedRoomClient& client) { clients_.push_back(&client); }
    void Remove(RefereedRoomClient& client) { std::erase(clients_, &client); }

    void ReleaseRolls() {
        holdRolls = false;
        for (const Roll& roll : held_) Broadcast(roll);
        held_.clear();
    }

    void Received(RefereedRoomClient& from, std::uint8_t code, const RoomProperty& content) {
        const auto* text = std::get_if<std::string>(&content);
        if (!text) return;
        if (code == static_cast<int>(EnumGame::RollDice)) {
            const auto event = DecodeRollDice(*text);
            if (!event) return;
            asked.push_back({event->seat, 0});
            const Roll roll{event->seat, NextValue()};
            rolls.push_back(roll);
            if (holdRolls) {
                held_.push_back(roll);
            } else {
                Broadcast(roll);
            }
            return;
        }
        if (code != static_cast<int>(EnumGame::BoardDigest)) return;
        const auto event = DecodeBoardDigest(*text);
        if (!event) return;
        const int client = IndexOf(from);
        digests.push_back({client, *event});
        if (client == 0 && boardOf) boards_[event->turn] = {event->digest, boardOf(0)};
        CheckTurn(event->turn);
        if (onDigest) onDigest(client, event->turn);
    }

    // The turns each client sent digests for, in order.
    std::vector<int> TurnsDigested(int client) const {
        std::vector<int> turns;
        for (const Digest& d : digests) {
            if (d.client == client) turns.push_back(d.event.turn);
        }
        return turns;
    }

private:
    int NextValue() {
        if (script.empty()) return 1 + (next_++ % 6);
        const int value = script.front();
        script.pop_front();
        return value;
    }
    int IndexOf(const RefereedRoomClient& client) const {
        for (std::size_t i = 0; i < made_.size(); ++i) {
            if (made_[i] == &client) return static_cast<int>(i);
        }
        return -1;
    }
    // Compares the digests of `turn` with the reference's, once it has one; each digest once.
    void CheckTurn(int turn) {
        const auto reference = boards_.find(turn);
        if (reference == boards_.end()) return;
        for (std::size_t i = checked_.size(); i < digests.size(); ++i) checked_.push_back(false);
        for (std::size_t i = 0; i < digests.size(); ++i) {
            const Digest& d = digests[i];
            if (checked_[i] || d.event.turn != turn || d.client == 0) continue;
            checked_[i] = true;
            if (d.event.digest == reference->second.first) continue;
            RefereedRoomClient* target = d.client >= 0 ? const_cast<RefereedRoomClient*>(made_[d.client]) : nullptr;
            if (!target) continue;
            mismatchesSent.push_back(d.client);
            const std::string content = EncodeBoardMismatch({turn, reference->second.second});
            clock_.After(mismatchDelay, [this, target, content] {
                if (std::find(clients_.begin(), clients_.end(), target) == clients_.end()) return;
                target->DeliverFromServices(static_cast<std::uint8_t>(EnumGame::BoardMismatch), content);
            });
        }
    }

    void Broadcast(const Roll& roll) {
        const std::string content = EncodeDiceRoll({roll.value, roll.seat});
        clock_.After(0, [this, content] {
            const std::vector<RefereedRoomClient*> clients = clients_;
            for (RefereedRoomClient* client : clients) {
                if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) continue;
                client->DeliverFromServices(static_cast<std::uint8_t>(EnumGame::DiceRoll), content);
            }
        });
    }

    friend class RefereedRoomClient;
    Scheduler& clock_;
    std::vector<RefereedRoomClient*> clients_;
    std::vector<const RefereedRoomClient*> made_;
    std::vector<Roll> held_;
    std::map<int, std::pair<std::uint64_t, std::string>> boards_;
    std::vector<bool> checked_;
    int next_ = 0;
};

inline RefereedRoomClient::RefereedRoomClient(std::unique_ptr<RoomClient> inner, FakeReferee& referee)
    : inner_(std::move(inner)), referee_(referee) {
    referee_.made_.push_back(this);
    referee_.Add(*this);
}

inline RefereedRoomClient::~RefereedRoomClient() { referee_.Remove(*this); }

inline RoomRequest RefereedRoomClient::RaiseEvent(std::uint8_t code, const RoomProperty& content) {
    // The services consume these; no member sees them.
    if (code == static_cast<int>(EnumGame::RollDice) || code == static_cast<int>(EnumGame::BoardDigest)) {
        referee_.Received(*this, code, content);
        return RoomRequest::Accepted();
    }
    return inner_->RaiseEvent(code, content);
}

}  // namespace tavorin::testing
