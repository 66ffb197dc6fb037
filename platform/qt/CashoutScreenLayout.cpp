#include "platform/qt/CashoutScreenLayout.h"

#include "platform/qt/QtScreen.h"
#include "platform/qt/WindowStyle.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <string>

namespace tavorin {

namespace {

constexpr Color kLightText{223, 234, 240, 255};
const char* const kNoticeStyle = "color: #ffd27a; background: transparent; border: none;";

QLabel* Label(QtScreen& screen, const std::string& name, QLayout* place, const char* style = kTextStyle) {
    auto& element = screen.Declare<TextElement>(name, place);
    element.SetColor(kLightText);
    auto* label = static_cast<QLabel*>(screen.WidgetOf(name));
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

QLabel* Caption(QWidget* parent, const char* text, bool heading = false) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setStyleSheet(QString(kTextStyle) + (heading ? " font-weight: bold; font-size: 18px;" : ""));
    return label;
}

void Button(QtScreen& screen, const std::string& name, QLayout* place, const char* label) {
    screen.Declare<ButtonElement>(name, place).SetLabel(label);
    screen.WidgetOf(name)->setMinimumHeight(34);
}

QBoxLayout* Window(QtScreen& screen, const std::string& name, QLayout* place) {
    screen.Declare<WindowElement>(name, place);
    auto* layout = static_cast<QBoxLayout*>(StyleAsWindow(screen, name)->layout());
    layout->setSpacing(8);
    return layout;
}

// One "caption: value" row of the panel, the value a text element.
void Row(QtScreen& screen, QFormLayout* form, const char* caption, const std::string& name) {
    auto* cell = new QHBoxLayout;
    form->addRow(Caption(form->parentWidget(), caption), cell);
    Label(screen, name, cell);
}

}  // namespace

void CashoutScreenLayout::Build(QtScreen& screen) {
    PaintPage(screen);
    QVBoxLayout* page = screen.PageLayout();

    QBoxLayout* panel = Window(screen, "CashoutPanel", page);
    panel->addWidget(Caption(panel->parentWidget(), "Cash out coins to your Paytm wallet", true));
    auto* form = new QFormLayout;
    panel->addLayout(form);
    Row(screen, form, "Paytm wallet (mobile number):", "Mobile_Number");
    Row(screen, form, "Your coins:", "CC_Text");
    Row(screen, form, "Registration coins held back:", "FR_Coins");
    auto* entryCell = new QHBoxLayout;
    form->addRow(Caption(panel->parentWidget(), "Coins to cash out:"), entryCell);
    screen.Declare<TextEntryElement>("Cashout_inptfield", entryCell);
    // Digits only: the entry is a number of coins.
    if (auto* edit = qobject_cast<QLineEdit*>(screen.WidgetOf("Cashout_inptfield"))) {
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), edit));
    }
    Label(screen, "Rs_FromCoins_txt", entryCell);
    Row(screen, form, "Coins left:", "Coin_Left");
    Label(screen, "RF_msg_Txt", panel, kNoticeStyle);
    Label(screen, "Error_Text", panel, kNoticeStyle);
    auto* buttons = new QHBoxLayout;
    panel->addLayout(buttons);
    Button(screen, "Cashout_Btn", buttons, "Cash out");
    Button(screen, "AppLinkButton", buttons, "Get the app");
    Button(screen, "CashoutBackButton", buttons, "Back to the menu");

    QBoxLayout* thanks = Window(screen, "ThankYou_Dialog", page);
    Label(screen, "ThankYouText", thanks);
    Button(screen, "ThankYouOkButton", thanks, "OK");
    page->addStretch(1);
}

}  // namespace tavorin
