#pragma once
// The whole match screen: the board of MatchLayout in the middle, each dice on a plate in
// its position's colour, and around it every element the match controller, its clocks,
// its chat window and its finish window look up (match/GameGUIController.h,
// match/UpdatePlayerTimer.h, match/ChatWindowController.h,
// match/GameFinishWindowController.h, match/ConnectionLostController.h):
//   a bar above the board: the prize boxes, the TIP, chat and leave buttons;
//   seat panels beside the board's corners, position 1 top left, 0 bottom left, 2 top
//   right, 3 bottom right — each with its name, avatar, turn clock ring around the avatar,
//   crown, place badge, left-room marker, information button and message bubble;
//   the chat window (phrase and emoji lists) in the right column;
//   over the board, centred: the finish window, the TIP panel, the seat information panel,
//   the friend-request notice and the connection-lost window;
//   the sounds.
//
// A clock's ring is the picture "clock/<thousandths>"; ClockFollower turns the clock's
// fill into it.

#include "platform/Screen.h"

#include <functional>
#include <string>

namespace tavorin {

class BoardView;
class QtScreen;

class MatchScreenLayout {
public:
    static constexpr int kPanelWidth = 176;
    static constexpr int kAvatarSide = 72;

    // Builds the layout into `screen`, whose page must still be empty.
    static BoardView& Build(QtScreen& screen);

    // The ring picture of a clock `fill` full (0..1).
    static Picture ClockPicture(float fill);
    // Keeps the ring of screen position `position` in step with its clock's fill.
    static std::function<void(float)> ClockFollower(ElementSet& screen, int position);
};

}  // namespace tavorin
