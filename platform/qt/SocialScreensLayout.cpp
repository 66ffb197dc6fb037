/*
 * Adds the friends and invitation widgets to the menu page and the friend-request dialog to the
 * match page. Each window is declared first, then filled through the layout it returns, and
 * finally hidden, so a page opens without them until other code shows them by element name. The
 * friends list gets a row template and a callback that finishes each built row. No button is given
 * an action here; these functions set up only structure, labels and starting state.
 */
#include "platform/qt/SocialScreensLayout.h"

#include "platform/qt/ListWidget.h"
#include "platform/qt/QtScreen.h"
#include "platform/qt/WindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <string>

namespace tavorin {
namespace {

constexpr Color kLightText{223, 234, 240, 255};QBoxLayout* Window(QtScreen& screen, const std::string& name, QLayout* place) {
    screen.Declare<WindowElement>(name, place);
    auto* layout = static_cast<QBoxLayout*>(StyleAsWindow(screen, name)->layout());
    layout->setSpacing(8);
    return layout;
}

// Wraps the list in a scroll area inside the panel. The panel's layout supplies the parent widget,
// so it must already be installed on the window's frame.
void DeclareFriendsList(QtScreen& screen, QBoxLayout* panel) {
    auto* scroll = new QScrollArea(panel->parentWidget());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, whatever is wider than the panel is cut off, so widths set on row
    // parts have to fit it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(220);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    auto& list = screen.Declare<ListElement>("FriendsList", innerLayout);
    list.SetRowTemplate({{"FriendRow", ElementKind::Window},
                         {"FriendAvatar", ElementKind::Picture},
                         {"FriendName", ElementKind::Text},
                         {"StatusIndicator", ElementKind::Picture},
                         {"StatusIndicatorText", ElementKind::Text},
                         {"InviteFriendButton", ElementKind::Button},
                         {"DeleteFriend", ElementKind::Button}});
    // The scroll area takes ownership of the parentless inner widget and turns on its background
    // filling, which is why filling is switched off only afterwards.
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    panel->addWidget(scroll, 1);
    auto* widget = static_cast<ListWidget*>(screen.WidgetOf("FriendsList"));
    // Looks parts up by the names in the row template; a name changed there must be changed here
    // as well.
    widget->SetOnRowBuilt([](ListRow& row, QWidget& built) {
        row.Button("InviteFriendButton").SetLabel("Invite");
        row.Button("DeleteFriend").SetLabel("Remove");
        // The default avatar fills only an empty picture, so one that the row already has is kept.
        // The status picture below is set in any case.
        if (row.Image("FriendAvatar").Image().Empty()) row.Image("FriendAvatar").SetImage(Picture{"avatar/0", nullptr});
        row.Image("StatusIndicator").SetImage(Picture{"square", nullptr});
        if (QWidget* name = built.findChild<QWidget*>("FriendName")) name->setMinimumWidth(SocialScreensLayout::kNameWidth);
        if (QWidget* avatar = built.findChild<QWidget*>("FriendAvatar")) avatar->setFixedSize(40, 40);
        if (QWidget* status = built.findChild<QWidget*>("StatusIndicator")) status->setFixedSize(14, 14);
        // The "FriendRow" element serves as the row's visibility switch, so its own frame is not
        // drawn.
        if (QWidget* frame = built.findChild<QWidget*>("FriendRow")) frame->hide();
        // The row's window element decides whether the whole row shows.
        QWidget* rowWidget = &built;
        Element& shown = row.Window("FriendRow");
        // The observer holds a plain pointer to the row's widget, so it must not be called once
        // that widget is gone.
        shown.SetObserver([rowWidget](Element& e) { rowWidget->setVisible(e.IsVisible()); });
        // The observer hears only of later changes, so the present state is applied by hand. A row
        // whose element is already hidden would otherwise stay on screen.
        rowWidget->setVisible(shown.IsVisible());
    });
}

}  // namespace

void SocialScreensLayout::DeclareMenuSocial(QtScreen& screen, QBoxLayout* place) {
    QBoxLayout* panel = DeclareWindow(screen, "FriendsPanel", place);
    DeclareText(screen, "FriendsTitle", panel, "Friends");
    screen.Declare<TextEntryElement>("FriendsFilterInput", panel);
    // The cast gives null if the entry is drawn by another kind of widget; the filter then simply
    // has no placeholder.
    if (auto* filter = qobject_cast<QLineEdit*>(screen.WidgetOf("FriendsFilterInput"))) {
        filter->setPlaceholderText("Filter by name");
    }
    DeclareFriendsList(screen, panel);
    DeclareButton(screen, "FriendsCloseButton", panel, "Close");

    QBoxLayout* confirm = DeclareWindow(screen, "RemoveFriendDialog", place);
    DeclareText(screen, "RemoveFriendDialogText", confirm);
    auto* confirmRow = new QHBoxLayout;
    confirm->addLayout(confirmRow);
    DeclareButton(screen, "RemoveFriendConfirmButton", confirmRow, "Remove");
    DeclareButton(screen, "RemoveFriendCancelButton", confirmRow, "Keep");

    QBoxLayout* invitation = DeclareWindow(screen, "InvitationDialog", place);
    DeclareText(screen, "InvitationText", invitation);
    auto* feeRow = new QHBoxLayout;
    invitation->addLayout(feeRow);
    auto* feeCaption = new QLabel("Entry fee:", invitation->parentWidget());
    feeCaption->setStyleSheet(kTextStyle);
    feeRow->addWidget(feeCaption);
    DeclareText(screen, "InvitationFeeText", feeRow);
    feeRow->addStretch(1);
    // All three answers share one row and none is hidden singly here, so whoever opens the dialog
    // chooses which of them to show.
    auto* answers = new QHBoxLayout;
    invitation->addLayout(answers);
    DeclareButton(screen, "InvitationAcceptButton", answers, "Accept");
    DeclareButton(screen, "InvitationRejectButton", answers, "Reject");
    DeclareButton(screen, "InvitationOkButton", answers, "OK");
    // Declared with no layout, so the animation takes up no place in the dialog.
    screen.Declare<AnimationElement>("InvitationDialogAnimation", nullptr);

    QBoxLayout* leave = DeclareWindow(screen, "InvitationLeaveMatchDialog", place);
    DeclareText(screen, "InvitationLeaveMatchText", leave);
    auto* leaveRow = new QHBoxLayout;
    leave->addLayout(leaveRow);
    DeclareButton(screen, "InvitationLeaveMatchConfirmButton", leaveRow, "Leave the match");
    DeclareButton(screen, "InvitationLeaveMatchCancelButton", leaveRow, "Stay");

    // Runs after all the declarations, since the windows are looked up by name. Hiding a window
    // hides its contents too, so the parts need no calls of their own.
    for (const char* window : {"FriendsPanel", "RemoveFriendDialog", "InvitationDialog", "InvitationLeaveMatchDialog"}) {
        screen.Elements().Window(window).Hide();
    }
}

// Follows the invitation dialog's pattern: three answers in one row, an animation outside the
// layout, and the whole window hidden at the end.
void SocialScreensLayout::DeclareMatchSocial(QtScreen& screen, QBoxLayout* place) {
    QBoxLayout* dialog = DeclareWindow(screen, "FriendRequestDialog", place);
    DeclareText(screen, "FriendRequestText", dialog);
    auto* answers = new QHBoxLayout;
    dialog->addLayout(answers);
    DeclareButton(screen, "FriendRequestAcceptButton", answers, "Accept");
    DeclareButton(screen, "FriendRequestRejectButton", answers, "Reject");
    DeclareButton(screen, "FriendRequestOkButton", answers, "OK");
    screen.Declare<AnimationElement>("FriendRequestAnimation", nullptr);
    screen.Elements().Window("FriendRequestDialog").Hide();
}

}  // namespace tavorin
