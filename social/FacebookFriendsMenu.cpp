/*
 * Shows the friends panel and handles inviting and removing friends. A fetch first builds one
 * hidden row per id, then asks for each friend's data; a row appears once its name arrives, and
 * the filter decides from then on. Answers come back at any time, so callbacks hold a weak alive_
 * token against the menu's destruction and, where they touch rows, the epoch_ of their list. Rows
 * are addressed by position, which holds within one epoch because a removed friend is flagged, not
 * erased.
 */
#include "social/FacebookFriendsMenu.h"

#include "accounts/OpponentProfile.h"
#include "accounts/PlayerSession.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/TextEscape.h"
#include "rules/MyPlayerData.h"
#include "social/ChatSession.h"

#include <algorithm>
#include <cctype>

namespace tavorin {
namespace {

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can take from UTF-8 bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Characters (UTF-8 code points) of `text`.
std::size_t CodePoints(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
    // once.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

FacebookFriendsMenu::FacebookFriendsMenu(FriendsMenuPorts ports) : ports_(std::move(ports)) {}

FacebookFriendsMenu::~FacebookFriendsMenu() {
    // The callback given to the chat session captures this menu and must not outlive it.
    if (ports_.chat) ports_.chat->SetStatusScreen(nullptr);
}

std::string FacebookFriendsMenu::ShownName(const std::string& name) {
    if (CodePoints(name) <= kShownNameLength) return name;
    std::size_t bytes = 0;
    std::size_t characters = 0;
    while (bytes < name.size()) {
        if ((static_cast<unsigned char>(name[bytes]) & 0xC0) != 0x80) {
            // Stops on the first byte of the character after the limit, so the cut never splits
            // one. With a limit of 2, "aéb" would stop at byte 3 and give "aé...".
            if (characters == kShownNameLength) break;
            ++characters;
        }
        ++bytes;
    }
    return name.substr(0, bytes) + "...";
}

void FacebookFriendsMenu::Start() {
    ElementSet& s = ports_.screen;
    s.Window("FriendsPanel").Hide();
    s.Window("RemoveFriendDialog").Hide();
    s.Entry("FriendsFilterInput").SetOnChanged([this](const std::string&) { FilterFriends(); });
    s.Button("FriendsCloseButton").SetOnClick([this] { hideFriends(); });
    s.Button("RemoveFriendCancelButton").SetOnClick([this] { ports_.screen.Window("RemoveFriendDialog").Hide(); });
    if (ports_.chat) {
        ports_.chat->SetStatusScreen([this](int status, const std::string& id) { updateFriendStatus(status, id); });
    }
}

bool FacebookFriendsMenu::IsShown() const { return ports_.screen.Window("FriendsPanel").IsVisible(); }

// An index means something only for the list it was taken from, so the epoch is compared before
// the row is looked at.
bool FacebookFriendsMenu::Current(std::uint64_t epoch, std::size_t index) const {
    return epoch == epoch_ && index < friends_.size() && !friends_[index].removed;
}

void FacebookFriendsMenu::GetPlayfabFriends() {
    std::weak_ptr<int> alive = alive_;
    // Raising the epoch makes answers to an earlier fetch void, so they cannot fill the new rows.
    const std::uint64_t epoch = ++epoch_;
    ports_.backend.GetFriendsList(
        [this, alive, epoch](const std::vector<FriendInfo>& list) {
            // The token comes first: epoch_ belongs to the menu and cannot be read once that is
            // gone.
            if (alive.expired() || epoch != epoch_) return;
            std::vector<std::string> ids;
            ids.reserve(list.size());
            for (const FriendInfo& info : list) ids.push_back(info.FriendPlayFabId);
            // The rows must exist before the data requests below, whose answers look them up by
            // index.
            addPlayFabFriends(ids);
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const std::string id = ids[i];
                ports_.backend.GetUserData(
                    id,
                    [this, alive, epoch, i, id](const UserDataRecords& data) {
                        if (alive.expired() || !Current(epoch, i)) return;
                        const auto name = data.find(MyPlayerData::PlayerName);
                        // A friend without a stored name keeps a hidden row.
                        if (name != data.end() && !name->second.Value.empty()) updateName(i, name->second.Value, id);
                        ShowAvatar(i, data);
                    },
                    [this, alive](const std::string& message) {
                        if (!alive.expired()) ports_.log.Write("Data updated error " + message);
                    });
            }
            ports_.session.friendsIDForStatus = ids;
            if (ports_.chat) ports_.chat->RegisterFriends(ids);
            // Does not wait for the names, so the panel may open empty and fill up. If the list
            // request fails, it is not opened at all.
            showFriends();
        },
        [this, alive](const std::string& message) {
            if (!alive.expired()) ports_.log.Write("Playfab Error: " + message);
        });
}

void FacebookFriendsMenu::addPlayFabFriends(const std::vector<std::string>& ids) {
    ListElement& list = ports_.screen.List("FriendsList");
    list.Clear();
    friends_.clear();
    friends_.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ListRow& row = list.AddRow();
        friends_.emplace_back(row, ids[i]);
        row.Text("FriendName").SetText("");
        row.Button("InviteFriendButton").SetOnClick([this, id = ids[i]] { ChallengeFriend(id); });
        // The position stays right after other removals, since those only set a flag.
        row.Button("DeleteFriend").SetOnClick([this, i] { RemoveFriend(i); });
        // Hidden until updateName has a name to show.
        row.Window("FriendRow").SetVisible(false);
        // A status the session already knows shows at once.
        for (const auto& pair : ports_.session.friendsStatuses) {
            // Incomplete pairs are passed over, and a status that is not a number leaves the row's
            // status unset.
            if (pair.size() < 2 || pair[0] != ids[i]) continue;
            if (const auto status = ParseInt32(pair[1])) friends_.back().SetStatus(*status);
        }
    }
}

void FacebookFriendsMenu::ShowAvatar(std::size_t index, const UserDataRecords& data) {
    PictureElement& avatar = friends_[index].Row().Image("FriendAvatar");
    const OpponentProfile profile = ReadOpponentProfile(data);
    avatar.SetVisible(true);
    if (!profile.pictureUrl) {
        avatar.SetImage(Picture{"avatar/" + std::to_string(profile.avatarIndex), nullptr});
        return;
    }
    // Without an HTTP client the picture already in the element stays, as it does below when the
    // download fails, is empty or exceeds kMaxPictureBytes.
    if (!ports_.http) return;
    std::weak_ptr<int> alive = alive_;
    const std::uint64_t epoch = epoch_;
    ports_.http->Get(*profile.pictureUrl, [this, alive, epoch, index](const HttpResponse& response) {
        if (alive.expired() || !Current(epoch, index)) return;
        if (!response.ok || response.body.empty() || response.body.size() > kMaxPictureBytes) return;
        // The row is looked up again instead of keeping the avatar reference, which may belong to
        // a list cleared during the download.
        friends_[index].Row().Image("FriendAvatar").SetImage(
            Picture{"", std::make_shared<const std::string>(response.body)});
    });
}

void FacebookFriendsMenu::updateName(std::size_t index, const std::string& text, const std::string& id) {
    // The id is compared as well, so a name can only land on the friend it was requested for.
    if (index >= friends_.size() || friends_[index].removed || friends_[index].playfabID != id) return;
    PlayFabFriendScript& row = friends_[index];
    // Keeps the full name for the filter while the label may be shortened, so a search can match
    // letters that are not displayed.
    row.name = text;
    row.Row().Text("FriendName").SetText(ShownName(text));
    row.Row().Window("FriendRow").SetVisible(true);
    // A filter typed before the name came applies to it too.
    FilterFriends();
}

void FacebookFriendsMenu::updateFriendStatus(int status, const std::string& id) {
    // Ids that are not listed change nothing, and neither does a report that arrives while the
    // panel is closed and friends_ is empty.
    for (PlayFabFriendScript& row : friends_) {
        if (row.playfabID == id && !row.removed) row.SetStatus(status);
    }
}

void FacebookFriendsMenu::FilterFriends() {
    const std::string filter = Lower(ports_.screen.Entry("FriendsFilterInput").Text());
    for (PlayFabFriendScript& row : friends_) {
        // An empty filter is found at position 0 of any name and so shows every named row. Removed
        // and still nameless rows stay hidden whatever is typed.
        const bool shown = !row.removed && !row.name.empty() && Lower(row.name).find(filter) != std::string::npos;
        row.Row().Window("FriendRow").SetVisible(shown);
    }
}

void FacebookFriendsMenu::showFriends() { ports_.screen.Window("FriendsPanel").Show(); }

void FacebookFriendsMenu::hideFriends() {
    // Drops the answers still on their way, which would otherwise reach into rows cleared below.
    ++epoch_;
    // Resets the filter for the next opening.
    ports_.screen.Entry("FriendsFilterInput").SetText("");
    ports_.screen.Window("RemoveFriendDialog").Hide();
    // The entries refer to the list's rows, so they go before the rows do.
    friends_.clear();
    ports_.screen.List("FriendsList").Clear();
    ports_.screen.Window("FriendsPanel").Hide();
}

void FacebookFriendsMenu::ChallengeFriend(const std::string& id) {
    hideFriends();
    // Runs before the fields are asked for, so whatever it changes is reflected in them.
    if (ports_.beforeInvite) ports_.beforeInvite();
    const std::string fields = ports_.invitationFields ? ports_.invitationFields() : std::string();
    if (fields.empty()) {
        ports_.log.Write("Invitation not sent: no private room to invite to");
        return;
    }
    if (!ports_.chat || !ports_.chat->challengeFriend(id, fields)) ports_.log.Write("Invitation not sent: no chat");
}

void FacebookFriendsMenu::RemoveFriend(std::size_t index) {
    if (index >= friends_.size() || friends_[index].removed) return;
    ElementSet& s = ports_.screen;
    // Uses the label as shown, so a long name appears shortened in the question too.
    s.Text("RemoveFriendDialogText").SetText("Remove " + friends_[index].Row().Text("FriendName").Text() +
                                             " from your friends?");
    // Set anew for each question, since the handler carries the index of the row being asked
    // about.
    s.Button("RemoveFriendConfirmButton").SetOnClick([this, index] { removeFriendRequest(index); });
    s.Window("RemoveFriendDialog").Show();
}

void FacebookFriendsMenu::removeFriendRequest(std::size_t index) {
    ports_.screen.Window("RemoveFriendDialog").Hide();
    if (index >= friends_.size() || friends_[index].removed) return;
    std::weak_ptr<int> alive = alive_;
    const std::uint64_t epoch = epoch_;
    const std::string id = friends_[index].playfabID;
    ports_.backend.RemoveFriend(
        id,
        [this, alive, epoch, index] {
            if (alive.expired() || !Current(epoch, index)) return;
            // Marked only once the backend confirms; after an error the friend stays listed. The
            // flag also keeps a later FilterFriends from showing the row again.
            friends_[index].removed = true;
            friends_[index].Row().Window("FriendRow").SetVisible(false);
        },
        [this, alive](const std::string& message) {
            if (!alive.expired()) ports_.log.Write("Error removing friend: " + message);
        });
}

}  // namespace tavorin
