#pragma once
// The own-player panel of the lobby screen: the own picture, the back button, and the
// opening of the lobby screen before every matchmaking start.
//
// Screen elements: "avatarMy" (picture), "BackButton" (button: leaves the room or the search
// and returns to the table screen).

namespace tavorin {

class ControlAvatars;
class ElementSet;
class PlayerSession;
class PlayFabManager;

class SetMyData {
public:
    SetMyData(PlayerSession& session, ElementSet& screen, ControlAvatars& lobby, PlayFabManager& manager);
    ~SetMyData();
    SetMyData(const SetMyData&) = delete;
    SetMyData& operator=(const SetMyData&) = delete;

    void Start();
    void MatchPlayer();
    void SetBackButton(bool active);

private:
    PlayerSession& session_;
    ElementSet& screen_;
    ControlAvatars& lobby_;
    PlayFabManager& manager_;
    bool registered_ = false;
};

}  // namespace tavorin
