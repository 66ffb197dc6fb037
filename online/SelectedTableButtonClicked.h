#pragma once
// An older fixed-fee table button: it starts a public table of `tableNumber` seats at `fee`
// directly, or an offline game. Its button (named per instance) calls StartGame() only.

#include <string>

namespace tavorin {

class ElementSet;
class PlayerSession;
class PlayFabManager;
class SceneLoader;
class TableChoice;

class SelectedTableButtonClicked {
public:
    SelectedTableButtonClicked(PlayerSession& session, TableChoice& table, ElementSet& screen,
                               PlayFabManager& manager, SceneLoader& scenes,
                               std::string buttonName, int tableNumber, int fee);

    void StartGame();

    const int tableNumber;
    const int fee;

private:
    PlayerSession& session_;
    TableChoice& table_;
    ElementSet& screen_;
    PlayFabManager& manager_;
    SceneLoader& scenes_;
};

}  // namespace tavorin
