/*
 * Fills the chat window with what the player owns and turns a click into a message. A click goes
 * through one path: the event callback, then the window closes, then the local bubble shows the
 * message. The two free bubble functions serve received messages as well, so they take a screen
 * position and keep no state of their own.
 */
#include "match/ChatWindowController.h"

#include "config/StaticStrings.h"
#include "platform/Log.h"
#include "rules/MyPlayerData.h"

#include <algorithm>

namespace tavorin {

Picture EmojiPicture(int index) { return Picture{"emoji/" + std::to_string(index), nullptr}; }

namespace {

void PlayBubble(ElementSet& screen, int position) {
    AnimationElement& bubble = screen.Animation("ChatBubble" + std::to_string(position));
    bubble.SetVisible(true);
    bubble.Play("MessageBubbleAnimation", kBubbleSeconds, [&bubble] { bubble.SetVisible(false); });
}

}  // namespace

void ShowBubbleText(ElementSet& screen, int screenPosition, std::string_view text) {
    const std::string name = "ChatBubble" + std::to_string(screenPosition);
    screen.Image(name + "Image").SetVisible(false);
    TextElement& part = screen.Text(name + "Text");
    part.SetVisible(true);
    part.SetText(text);
    PlayBubble(screen, screenPosition);
}

void ShowBubbleEmoji(ElementSet& screen, int screenPosition, int index) {
    const std::string name = "ChatBubble" + std::to_string(screenPosition);
    PictureElement& part = screen.Image(name + "Image");
    // The index may come from another client, so it is held to 0 to 71: 80 shows picture 71 and -1
    // shows picture 0.
    part.SetImage(EmojiPicture(std::clamp(index, 0, kEmojiCount - 1)));
    part.SetVisible(true);
    screen.Text(name + "Text").SetVisible(false);
    PlayBubble(screen, screenPosition);
}

ChatWindowController::ChatWindowController(ElementSet& screen, Log& log,
                                           std::function<void(const std::string&)> sendPhrase,
                                           std::function<void(int)> sendEmoji)
    : screen_(screen),
      log_(log),
      sendPhrase_(std::move(sendPhrase)),
      sendEmoji_(std::move(sendEmoji)),
      window_(screen.Window("ChatWindow")),
      chatButton_(screen.Button("ChatButton")),
      phrases_(screen.List("ChatPhrases")),
      emoji_(screen.List("ChatEmoji")) {
    chatButton_.SetOnClick([this] { ShowHideChatWindow(); });
    chatButton_.SetLabel("CHAT");
    window_.Hide();
}

void ChatWindowController::AddPhraseButton(std::string_view phrase) {
    ListRow& row = phrases_.AddRow();
    row.Text("Text").SetText(phrase);
    // The click handler runs long after this call, so it keeps its own copy of the viewed text.
    const std::string text(phrase);
    row.Button("Button").SetOnClick([this, text] { SendMessageEvent(text); });
}

void ChatWindowController::SetUp(const MyPlayerData& data) {
    // Emptying both lists first lets SetUp run again without doubling the buttons.
    phrases_.Clear();
    emoji_.Clear();
    for (const std::string_view phrase : StaticStrings::chatMessages) AddPhraseButton(phrase);
    // A missing "Emoji" reads as the text "error", which owns no set.
    const std::string emojiOwned = data.GetEmoji();
    for (int set = 0; set < kEmojiPacksCount; ++set) {
        // Set 0 belongs to everyone, and owned packs are numbered from the set after it: set 3
        // needs pack 2.
        if (set > 0 && !MyPlayerData::OwnsPack(emojiOwned, set - 1)) continue;
        for (int j = 0; j < kEmojiPerPack; ++j) {
            // The number counts through all sets, owned or not, so it means the same picture on
            // other clients: set 2, place 5 is 29.
            const int index = set * kEmojiPerPack + j;
            ListRow& row = emoji_.AddRow();
            row.Image("Image").SetImage(EmojiPicture(index));
            row.Button("Button").SetOnClick([this, index] { SendMessageEventEmoji(index); });
        }
    }
    const std::string chats = data.GetChats().value_or("");
    for (int pack = 0; pack < static_cast<int>(StaticStrings::chatMessagesExtended.size()); ++pack) {
        if (!MyPlayerData::OwnsPack(chats, pack)) continue;
        for (const std::string_view phrase : StaticStrings::chatMessagesExtended[pack]) AddPhraseButton(phrase);
    }
}

void ChatWindowController::Close() {
    window_.Hide();
    chatButton_.SetLabel("CHAT");
}

void ChatWindowController::SendMessageEvent(const std::string& text) {
    log_.Write("Button Clicked " + text);
    // Calling an empty std::function throws, so the callback is tested first.
    if (sendPhrase_) sendPhrase_(text);
    Close();
    // Position 0 is the local player's own place on the screen.
    ShowBubbleText(screen_, 0, text);
}

void ChatWindowController::SendMessageEventEmoji(int index) {
    log_.Write("Button Clicked " + std::to_string(index));
    if (sendEmoji_) sendEmoji_(index);
    Close();
    ShowBubbleEmoji(screen_, 0, index);
}

void ChatWindowController::ShowHideChatWindow() {
    // The window's visibility is the open or closed state; the button's label has to be changed
    // along with it.
    if (window_.IsVisible()) {
        Close();
        return;
    }
    window_.Show();
    chatButton_.SetLabel("X");
}

}  // namespace tavorin
