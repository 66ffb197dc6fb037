/*
 * Builds the match screen as nested Qt layouts and declares in them the named elements through
 * which game code drives it. Build sets up a top bar and three columns, and the Declare functions
 * fill them through the small helpers, mostly Put and Holder. Elements and widgets meet only by
 * name: a helper declares an element, then fetches its widget with WidgetOf to size or style it.
 * Layouts are hooked into the page before they are filled, and the board comes before the windows
 * laid over it. ClockFollower finds its ring by name, so it needs a screen that is already built.
 */
#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/SocialScreensLayout.h"

#include "platform/qt/WindowStyle.h"

#include "platform/qt/BoardView.h"
#include "platform/qt/ListWidget.h"
#include "platform/qt/MatchLayout.h"
#include "platform/qt/PicturePainter.h"
#include "platform/qt/QtScreen.h"
#include "rules/BoardData.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavorin {

namespace {

constexpr Color kDarkText{25, 35, 45, 255};
constexpr int kBadgeSide = 28;

// Bare declarations without a selector; DeclareSeatPanel wraps them in a rule for one named frame.
const char* const kBubbleStyle = "background: white; border: 1px solid #9ab; border-radius: 12px;";

// Also the prefix of the names inside the panel: position 2 gives "Player2", and from it
// "Player2Main", "Player2Avatar" and "Player2Name".
std::string PanelName(int position) { return "Player" + std::to_string(position); }

// A caption that is only layout: no element behind it.
QLabel* Caption(const QString& text, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #dfeaf0; background: transparent; border: none;%1")
                             .arg(bold ? " font-weight: bold; font-size: 15px;" : ""));
    return label;
}

// A drawn picture as a plain icon, for decoration that no component addresses.
QLabel* Icon(const char* name, int side, QWidget* parent) {
    QPixmap pixmap(side, side);
    // A new pixmap starts with undefined content, so it is cleared before the picture is painted
    // over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    PicturePainter().Paint(painter, Picture{name, nullptr}, Color{}, QRectF(0, 0, side, side));
    // Painting has to end before the label takes the pixmap; the painter would otherwise stay
    // active on it until the function returns.
    painter.end();
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setStyleSheet("background: transparent; border: none;");
    return label;
}

// `place` is the layout that receives the element's widget. Sounds and animations have no widget
// and pass null.
template <class T>
T& Put(QtScreen& screen, const std::string& name, QLayout* place) {
    return screen.Declare<T>(name, place);
}

// Returns the element, so a caller can hide it in the same statement. The fixed size keeps the
// surrounding layout from stretching the picture.
PictureElement& FixedPicture(QtScreen& screen, const std::string& name, QLayout* place, const char* image, int w,
                             int h) {
    auto& picture = Put<PictureElement>(screen, name, place);
    picture.SetImage(Picture{image, nullptr});
    screen.WidgetOf(name)->setFixedSize(w, h);
    return picture;
}

// A picture whose widget holds a layout of its own, for the elements inside it.
template <class L>
L* Holder(QtScreen& screen, const std::string& name, QLayout* place, const char* image) {
    auto& picture = Put<PictureElement>(screen, name, place);
    picture.SetImage(Picture{image, nullptr});
    // Creating the layout with the widget as its parent installs it there, so what is added later
    // becomes a child of the picture's widget and is drawn over the picture.
    auto* layout = new L(screen.WidgetOf(name));
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Callers cast the returned frame's layout to QVBoxLayout, so StyleAsWindow must leave a layout of
// that type on the frame.
QFrame* WindowFrame(QtScreen& screen, const std::string& name, QLayout* place) {
    Put<WindowElement>(screen, name, place);
    return StyleAsWindow(screen, name);
}

// A plain button that closes a window through its element, so the game sees it closed.
void CloseButton(QtScreen& screen, const std::string& window, QLayout* place, const QString& label) {
    // `place` must already belong to a widget's layout, or parentWidget() gives null and the
    // button starts without a parent.
    auto* button = new QPushButton(label, place->parentWidget());
    place->addWidget(button);
    ElementSet& elements = screen.Elements();
    // The window must be declared before its close button: the pointer found here is captured and
    // used at each click, with no second lookup.
    Element* element = elements.Find(window);
    QObject::connect(button, &QPushButton::clicked, button, [element] { element->SetVisible(false); });
}

// Appends the panel to `column`, then slips the seat's message bubble in next to it. The column
// must already be part of the page, because the bubble takes the column's parent widget as its own
// parent.
void DeclareSeatPanel(QtScreen& screen, int position, QBoxLayout& column) {
    const std::string name = PanelName(position);
    auto* panel = Holder<QVBoxLayout>(screen, name, &column, "panel");
    QWidget* panelWidget = screen.WidgetOf(name);
    panelWidget->setFixedWidth(MatchScreenLayout::kPanelWidth);
    panel->setContentsMargins(8, 8, 8, 8);

    auto* main = Holder<QVBoxLayout>(screen, name + "Main", panel, "");
    main->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    main->addLayout(top);
    // The ring is drawn over the avatar's widget, around its disc.
    auto* ring = Holder<QGridLayout>(screen, name + "Avatar", top, "avatar/0");
    screen.WidgetOf(name + "Avatar")->setFixedSize(MatchScreenLayout::kAvatarSide, MatchScreenLayout::kAvatarSide);
    auto& timer = Put<PictureElement>(screen, "Timer" + std::to_string(position), ring);
    // A full clock, "clock/1000", hidden from the start.
    timer.SetImage(MatchScreenLayout::ClockPicture(1.0f));
    timer.SetVisible(false);
    auto* badges = new QVBoxLayout;
    badges->setContentsMargins(0, 0, 0, 0);
    top->addLayout(badges);
    FixedPicture(screen, name + "Crown", badges, "crown", kBadgeSide, 22).SetVisible(false);
    FixedPicture(screen, name + "Position", badges, "place/1", kBadgeSide, kBadgeSide).SetVisible(false);
    FixedPicture(screen, name + "LeftRoom", badges, "leftroom", kBadgeSide, kBadgeSide).SetVisible(false);
    badges->addStretch(1);
    top->addStretch(1);

    Put<TextElement>(screen, name + "Name", main);
    static_cast<QLabel*>(screen.WidgetOf(name + "Name"))->setStyleSheet("font-weight: bold; background: transparent;");
    auto& info = Put<ButtonElement>(screen, name + "AvatarButton", main);
    info.SetLabel("Profile");
    // The local player's own panel opens nothing.
    info.SetVisible(position != 0);
    Put<SoundElement>(screen, name + "LeftRoomAudio", nullptr);
    Put<SoundElement>(screen, "Timer" + std::to_string(position) + "Warning", nullptr);

    // The message bubble: shown while its animation plays.
    const std::string bubbleName = "ChatBubble" + std::to_string(position);
    auto* bubble = new QFrame(column.parentWidget());
    bubble->setObjectName(QString::fromStdString(bubbleName + "Frame"));
    // QLabel is itself a QFrame, so a rule for QFrame alone would also put the border and white
    // background on the labels inside. The object name limits it to this frame and must be set
    // before it is read here.
    bubble->setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(bubble->objectName(), kBubbleStyle));
    bubble->setFixedWidth(MatchScreenLayout::kPanelWidth);
    bubble->setMinimumHeight(52);
    QSizePolicy policy = bubble->sizePolicy();
    // A hidden bubble keeps its space in the column, so the panels do not jump when a message
    // appears or ends.
    policy.setRetainSizeWhenHidden(true);
    bubble->setSizePolicy(policy);
    auto* inside = new QHBoxLayout(bubble);
    inside->setContentsMargins(8, 4, 8, 4);
    FixedPicture(screen, bubbleName + "Image", inside, "emoji/0", 40, 40).SetVisible(false);
    auto& text = Put<TextElement>(screen, bubbleName + "Text", inside);
    text.SetColor(kDarkText);
    auto* label = static_cast<QLabel*>(screen.WidgetOf(bubbleName + "Text"));
    label->setWordWrap(true);
    label->setStyleSheet("border: none; background: transparent;");
    inside->addStretch(1);
    // Position 0's bubble goes above its panel, the others below theirs.
    const bool above = position == 0 || position == 3;
    // Inserting at the panel's own index pushes the panel down and leaves the bubble above it; one
    // index further puts the bubble below. In the left column, position 1's panel is at 0 and its
    // bubble goes to 1. After the stretch at 2, position 0's panel is added at 3, its bubble takes
    // 3 and the panel moves to 4. Positions 0 and 3 are the lower panels, so the bubbles face the
    // middle of their column.
    column.insertWidget(above ? column.indexOf(panelWidget) : column.indexOf(panelWidget) + 1, bubble);
    // The bubble's name belongs to the animation, which has no widget; its observer shows and
    // hides the frame instead.
    auto& animation = Put<AnimationElement>(screen, bubbleName, nullptr);
    // The frame can be deleted while the element lives on. The guarded pointer then turns null and
    // the observer does nothing.
    QPointer<QFrame> guard(bubble);
    const auto follow = [guard](Element& changed) {
        if (!guard) return;
        const auto& played = static_cast<AnimationElement&>(changed);
        const bool shown = played.IsVisible() && played.IsPlaying();
        // The two values are equal exactly when the frame is in the wrong state, for example
        // hidden (true) while it should be shown (true). isHidden() reports the frame's own flag,
        // whereas isVisible() would also be false while a parent is hidden.
        if (guard->isHidden() == shown) guard->setVisible(shown);
    };
    animation.SetVisible(false);
    animation.SetObserver(follow);
    // The element was made invisible before the observer was attached, so the frame is hidden here
    // directly.
    bubble->setVisible(false);
}

// Shared by the top bar and the finish window. The icon and caption are fixed decoration; the
// changeable part is the text element `name` + "Text", such as "FirstPrizeText".
void DeclarePrizeBox(QtScreen& screen, const std::string& name, const QString& caption, QLayout* place) {
    auto* box = Holder<QHBoxLayout>(screen, name, place, "panel");
    box->setContentsMargins(8, 4, 10, 4);
    QWidget* widget = screen.WidgetOf(name);
    box->addWidget(Icon("prize", 26, widget));
    box->addWidget(Caption(caption, widget));
    Put<TextElement>(screen, name + "Text", box);
    static_cast<QLabel*>(screen.WidgetOf(name + "Text"))->setStyleSheet("font-weight: bold; background: transparent;");
}

void DeclareTopBar(QtScreen& screen, QBoxLayout& bar) {
    DeclarePrizeBox(screen, "FirstPrize", "1st prize", &bar);
    DeclarePrizeBox(screen, "SecondPrize", "2nd prize", &bar);
    // Takes the spare width, which keeps the prize boxes at the left and the buttons at the right.
    bar.addStretch(1);
    auto& tip = Put<ButtonElement>(screen, "TIPButton", &bar);
    tip.SetLabel("TIP");
    tip.SetVisible(false);
    Put<ButtonElement>(screen, "ChatButton", &bar).SetLabel("CHAT");
    Put<ButtonElement>(screen, "LeaveButton", &bar).SetLabel("Leave");
}

void DeclareChatWindow(QtScreen& screen, QBoxLayout& place) {
    QFrame* frame = WindowFrame(screen, "ChatWindow", &place);
    frame->setFixedSize(320, 420);
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    // Adds one captioned, scrolling list to the window. The two lists get the same stretch, so
    // they share the remaining height.
    const auto list = [&](const char* name, const QString& caption, std::vector<ListElement::TemplateEntry> row) {
        layout->addWidget(Caption(caption, frame, true));
        auto* scroll = new QScrollArea(frame);
        // Lets the inner widget follow the viewport's width and grow with its rows; otherwise the
        // scroll area would leave its size alone.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet("QScrollArea { background: transparent; border: none; }");
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Needs no parent here, since setWidget() below hands it to the scroll area.
        auto* inner = new QWidget;
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(0, 0, 0, 0);
        auto& element = Put<ListElement>(screen, name, innerLayout);
        // Must come before the first row is added: ListWidget builds a row from the template once
        // and then keeps it.
        element.SetRowTemplate(std::move(row));
        // The inner layout has to be in place before this call, as QScrollArea requires.
        scroll->setWidget(inner);
        // Over the window's own background, not the scroll area's.
        scroll->viewport()->setAutoFillBackground(false);
        // setWidget() switches this fill on, so it can only be turned off afterwards.
        inner->setAutoFillBackground(false);
        layout->addWidget(scroll, 1);
        auto* widget = static_cast<ListWidget*>(screen.WidgetOf(name));
        // The hook runs only for rows built from now on, so it is set while the list is still
        // empty. It looks up the entry "Button", which both templates below must therefore
        // contain.
        widget->SetOnRowBuilt([](ListRow& built, QWidget&) { built.Button("Button").SetLabel("Send"); });
    };
    list("ChatPhrases", "Phrases", {{"Button", ElementKind::Button}, {"Text", ElementKind::Text}});
    list("ChatEmoji", "Emoji", {{"Button", ElementKind::Button}, {"Image", ElementKind::Picture}});
}

void DeclareFinishWindow(QtScreen& screen, QBoxLayout& place) {
    QFrame* frame = WindowFrame(screen, "GameFinishWindow", &place);
    frame->setMinimumWidth(320);
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    layout->addWidget(Caption("Match over", frame, true));
    auto* prizes = new QHBoxLayout;
    layout->addLayout(prizes);
    DeclarePrizeBox(screen, "FinishPrize1", "1st", prizes);
    DeclarePrizeBox(screen, "FinishPrize2", "2nd", prizes);
    prizes->addStretch(1);
    // Rows count from 0 but places from 1: "FinishRow0" shows "place/1" and "FinishRow3" shows
    // "place/4".
    for (int r = 0; r < 4; ++r) {
        const std::string name = "FinishRow" + std::to_string(r);
        auto* row = Holder<QHBoxLayout>(screen, name, layout, "row");
        row->setContentsMargins(8, 4, 8, 4);
        screen.WidgetOf(name)->setMinimumHeight(48);
        FixedPicture(screen, name + "Place", row, ("place/" + std::to_string(r + 1)).c_str(), kBadgeSide, kBadgeSide);
        FixedPicture(screen, name + "Avatar", row, "avatar/0", 40, 40);
        Put<TextElement>(screen, name + "Name", row).SetColor(kDarkText);
        row->addStretch(1);
        FixedPicture(screen, name + "Highlight", row, "you", 40, 20);
    }
    // How the places were decided when the board, not the pawns home, ended the match.
    auto* note = new QHBoxLayout;
    layout->addLayout(note);
    Put<TextElement>(screen, "FinishNote", note).SetColor(kDarkText);
    auto* noteLabel = static_cast<QLabel*>(screen.WidgetOf("FinishNote"));
    noteLabel->setWordWrap(true);
    // Without a limit on its width, a long note could widen the window instead of wrapping.
    noteLabel->setMaximumWidth(300);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    Put<ButtonElement>(screen, "ShareButton", buttons).SetLabel("Share");
    Put<ButtonElement>(screen, "FinishLeaveButton", buttons).SetLabel("Leave");
}

void DeclarePlayerInfo(QtScreen& screen, QBoxLayout& place) {
    QFrame* frame = WindowFrame(screen, "PlayerInfoWindow", &place);
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    auto* head = new QHBoxLayout;
    layout->addLayout(head);
    FixedPicture(screen, "PlayerInfoAvatar", head, "avatar/0", 56, 56);
    Put<TextElement>(screen, "PlayerInfoName", head);
    head->addStretch(1);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    const std::pair<const char*, const char*> stats[] = {{"PlayerInfoGamesPlayed", "Games played"},
                                                         {"PlayerInfoTwoPlayerWins", "Two-player wins"},
                                                         {"PlayerInfoFourPlayerWins", "Four-player wins"},
                                                         {"PlayerInfoTotalEarnings", "Total earnings"}};
    int line = 0;
    for (const auto& [element, caption] : stats) {
        grid->addWidget(Caption(caption, frame), line, 0);
        auto* value = new QHBoxLayout;
        // Put takes a layout but no row or column, so a box of its own pins the value to its cell.
        // The increment belongs to this second use of `line`, which keeps caption and value on the
        // same grid row.
        grid->addLayout(value, line++, 1);
        Put<TextElement>(screen, element, value);
    }
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    Put<ButtonElement>(screen, "PlayerInfoAddFriendButton", buttons).SetLabel("Add friend");
    CloseButton(screen, "PlayerInfoWindow", buttons, "Close");
}

void DeclareNotice(QtScreen& screen, QBoxLayout& place, const std::string& window, const QString& text) {
    QFrame* frame = WindowFrame(screen, window, &place);
    frame->layout()->addWidget(Caption(text, frame));
}

void DeclareWindowsOverBoard(QtScreen& screen, BoardView& view) {
    // Installed on the board view itself, so the windows become its children and appear over the
    // board, centred, without taking room from the page's columns.
    auto* over = new QVBoxLayout(&view);
    over->setAlignment(Qt::AlignCenter);
    DeclareFinishWindow(screen, *over);
    DeclareChatWindow(screen, *over);
    DeclareNotice(screen, *over, "TIPObject", "You have finished. Watch the others play on, or leave.");
    DeclarePlayerInfo(screen, *over);
    // Built by hand rather than with DeclareNotice, because its message is a text element that can
    // be changed and it has a button to close it.
    WindowFrame(screen, "AddedFriendWindow", over);
    Put<TextElement>(screen, "AddedFriendText", screen.WindowLayout("AddedFriendWindow")).SetText("Friend request sent.");
    CloseButton(screen, "AddedFriendWindow", screen.WindowLayout("AddedFriendWindow"), "OK");
    SocialScreensLayout::DeclareMatchSocial(screen, over);
    DeclareNotice(screen, *over, "ConnectionLostWindow", "No connection to the game services.");
    Put<ButtonElement>(screen, "ConnectionLostQuitButton", screen.WindowLayout("ConnectionLostWindow")).SetLabel("Quit");
    for (const char* window : {"GameFinishWindow", "TIPObject", "PlayerInfoWindow", "AddedFriendWindow",
                               "ConnectionLostWindow"}) {
        // Hidden through the element, not the frame, so that the element's state and what is on
        // screen agree.
        screen.Elements().Window(window).Hide();
    }
}

void DeclareSounds(QtScreen& screen) {
    for (const char* sound : {"WinSound", "OppoTurn", "MyTurn"}) Put<SoundElement>(screen, sound, nullptr);
}

}  // namespace

Picture MatchScreenLayout::ClockPicture(float fill) {
    // Out-of-range fills are clamped before rounding: 0.4567 gives "clock/457", 1.2 gives
    // "clock/1000" and -0.1 gives "clock/0".
    const int thousandths = static_cast<int>(std::lround(std::clamp(fill, 0.0f, 1.0f) * 1000));
    return Picture{"clock/" + std::to_string(thousandths), nullptr};
}

// The returned function keeps a plain pointer to the ring's element, so it must not be called
// after `screen` is gone.
std::function<void(float)> MatchScreenLayout::ClockFollower(ElementSet& screen, int position) {
    PictureElement* ring = &screen.Image("Timer" + std::to_string(position));
    return [ring](float fill) {
        Picture picture = ClockPicture(fill);
        // Fills that round to the same thousandth, such as 0.5001 and 0.5004, give an equal
        // picture, and the ring is then left untouched.
        if (!(ring->Image() == picture)) ring->SetImage(std::move(picture));
    };
}

BoardView& MatchScreenLayout::Build(QtScreen& screen) {
    QWidget* page = screen.Page();
    // A child widget does not paint its palette's window colour by itself; without this the colour
    // set below would not show.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(22, 58, 74));
    page->setPalette(palette);
    QVBoxLayout* pageLayout = screen.PageLayout();
    pageLayout->setContentsMargins(6, 6, 6, 6);
    pageLayout->setSpacing(6);

    auto* bar = new QHBoxLayout;
    // Added to the page while still empty, so that parentWidget() already works when the elements
    // are put in. The same goes for the columns below.
    pageLayout->addLayout(bar);
    DeclareTopBar(screen, *bar);

    auto* middle = new QHBoxLayout;
    pageLayout->addLayout(middle, 1);
    auto* left = new QVBoxLayout;
    auto* centre = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    middle->addLayout(left);
    // Only the centre stretches sideways, so the board takes the width that the side columns
    // leave.
    middle->addLayout(centre, 1);
    middle->addLayout(right);

    DeclareSeatPanel(screen, 1, *left);
    // The stretch between the two seats pushes position 1 to the top and position 0 to the bottom,
    // beside the board's corners.
    left->addStretch(1);
    DeclareSeatPanel(screen, 0, *left);

    // The view takes the centre column's parent widget as its own. `true` adds the coloured
    // backing under each die.
    BoardView& view = MatchLayout::BuildInto(screen, *centre, true);

    DeclareSeatPanel(screen, 2, *right);
    right->addStretch(1);
    DeclareSeatPanel(screen, 3, *right);

    // Needs the finished view, because the windows' layout is installed on it.
    DeclareWindowsOverBoard(screen, view);
    DeclareSounds(screen);
    return view;
}

}  // namespace tavorin
