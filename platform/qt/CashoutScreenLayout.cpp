/*
 * Declares the cash-out page's named elements from top to bottom: first the panel with its form,
 * notices and buttons, then the thank-you window. Each element is declared under a string name and
 * put into the layout passed along with it, so the order of calls sets the order on the page. No
 * amounts are computed and no clicks handled here.
 */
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

const char* const kNoticeStyle = "color: #ffd27a; background: transparent; border: none;";// One "caption: value" row of the panel, the value a text element.
void Row(QtScreen& screen, QFormLayout* form, const char* caption, const std::string& name) {
    auto* cell = new QHBoxLayout;
    form->addRow(Caption(form->parentWidget(), caption), cell);
    DeclareLabel(screen, name, cell);
}

}  // namespace

void CashoutScreenLayout::Build(QtScreen& screen) {
    PaintPage(screen);
    QVBoxLayout* page = screen.PageLayout();

    QBoxLayout* panel = DeclareWindow(screen, "CashoutPanel", page);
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
        // Zero digits are allowed so that the field can be emptied. Nine at most keeps the number
        // to 999999999, which fits a 32-bit int. The field is the validator's parent and deletes
        // it.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), edit));
    }
    DeclareLabel(screen, "Rs_FromCoins_txt", entryCell);
    Row(screen, form, "Coins left:", "Coin_Left");
    DeclareLabel(screen, "RF_msg_Txt", panel, kNoticeStyle);
    DeclareLabel(screen, "Error_Text", panel, kNoticeStyle);
    auto* buttons = new QHBoxLayout;
    panel->addLayout(buttons);
    DeclareButton(screen, "Cashout_Btn", buttons, "Cash out");
    DeclareButton(screen, "AppLinkButton", buttons, "Get the app");
    DeclareButton(screen, "CashoutBackButton", buttons, "Back to the menu");

    // Placed on the page beside the panel, not inside it, so hiding the panel does not hide the
    // dialog.
    QBoxLayout* thanks = DeclareWindow(screen, "ThankYou_Dialog", page);
    DeclareLabel(screen, "ThankYouText", thanks);
    DeclareButton(screen, "ThankYouOkButton", thanks, "OK");
    // The stretch takes up spare height below, which keeps the windows at the top.
    page->addStretch(1);
}

}  // namespace tavorin
