#pragma once
// The chat window of the match screen: one button per phrase and per emoji the local
// player owns, each sending its message to the others and showing it in the local
// player's bubble. There is no free text.
//
// Screen elements:
//   "ChatButton"         button     opens and closes the window; reads "CHAT" or "X"
//   "ChatWindow"         window
//   "ChatPhrases"        list       rows "Button" (button) and "Text" (text, the phrase)
//   "ChatEmoji"          list       rows "Button" (button) and "Image" (picture "emoji/<n>")
//   "ChatBubble<p>"      animation  the bubble of screen position <p>, clip
//                                   "MessageBubbleAnimation"
//   "ChatBubble<p>Text"  text       its text part
//   "ChatBubble<p>Image" picture    its picture part

#include "platform/Screen.h"

#include <functional>
#include <string>
#include <string_view>

namespace tavorin {

class Log;
class MyPlayerData;

inline constexpr int kEmojiPerPack = 12;
inline constexpr int kEmojiPacksCount = 6;
inline constexpr int kEmojiCount = kEmojiPerPack * kEmojiPacksCount;
inline constexpr double kBubbleSeconds = 3.0;

Picture EmojiPicture(int index);

// Shows a message in a seat's bubble: the phrase, or the emoji (an index past the last
// picture shows the last one), replacing whatever the bubble showed.
void ShowBubbleText(ElementSet& screen, int screenPosition, std::string_view text);
void ShowBubbleEmoji(ElementSet& screen, int screenPosition, int index);

class ChatWindowController {
public:
    // `sendPhrase` and `sendEmoji` raise the events (they are empty in offline mode).
    ChatWindowController(ElementSet& screen, Log& log, std::function<void(const std::string&)> sendPhrase,
                         std::function<void(int)> sendEmoji);

    // Builds the buttons from what `data` owns at this moment.
    void SetUp(const MyPlayerData& data);
    void SendMessageEvent(const std::string& text);
    void SendMessageEventEmoji(int index);
    void ShowHideChatWindow();
    void Close();

private:
    void AddPhraseButton(std::string_view phrase);

    ElementSet& screen_;
    Log& log_;
    std::function<void(const std::string&)> sendPhrase_;
    std::function<void(int)> sendEmoji_;
    WindowElement& window_;
    ButtonElement& chatButton_;
    ListElement& phrases_;
    ListElement& emoji_;
};

}  // namespace tavorin
