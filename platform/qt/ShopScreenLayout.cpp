/*
 * Builds the shop page from top to bottom: header, tab bar, notice line, two panels of scrolling
 * rows and a dialog. Build runs the helpers in that order, and each adds its part to the page's
 * layout. The lists get only a row template and a styling callback here, not their rows. A tab's
 * look follows its caption element: an observer copies the element's text, visibility and colour
 * to the widgets whenever it is told of a change.
 */
#include "platform/qt/ShopScreenLayout.h"

#include "platform/qt/ListWidget.h"
#include "platform/qt/QtConvert.h"
#include "platform/qt/QtScreen.h"
#include "platform/qt/WindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace tavorin {

namespace {

const char* const kNoticeStyle = "color: #ffd27a; background: transparent; border: none;";
const char* const kBubbleStyle =
    "color: #163a4a; background: #dfeaf0; border: none; border-radius: 8px; padding: 3px 6px;";
const char* const kPriceStyle = "color: #ffd27a; background: transparent; border: none; font-weight: bold;";// A tab: a button with its caption, a text element, inside it. The caption element carries
// the tab's colour (the store paints the tabs through it); it is drawn as the tab's
// background, under light caption text, so both tab colours read well.
void Tab(QtScreen& screen, const std::string& name, QLayout* place, const char* caption, Color color) {
    // The button's own label stays empty because the words are drawn by the text element laid out
    // inside it. The element must be declared before WidgetOf can be asked for its widget.
    screen.Declare<ButtonElement>(name, place).SetLabel("");
    auto* button = static_cast<QPushButton*>(screen.WidgetOf(name));
    button->setMinimumSize(140, 38);
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(10, 4, 10, 4);
    const std::string text = name + "Text";
    auto& element = screen.Declare<TextElement>(text, inside);
    auto* label = static_cast<QLabel*>(screen.WidgetOf(text));
    label->setStyleSheet("color: #f4f8fa; background: transparent; border: none; font-weight: bold; font-size: 15px;");
    // Lets clicks on the words fall through to the button; otherwise the label would cover the
    // middle of the tab and take them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignCenter);
    // These pointers turn null when Qt deletes the widgets, so the observer can be called after
    // that and simply skips the missing part.
    QPointer<QPushButton> tab(button);
    QPointer<QLabel> words(label);
    const QString id = QString::fromStdString(name);
    const auto paint = [tab, words, id](Element& changed) {
        const auto& captionElement = static_cast<const TextElement&>(changed);
        if (words) {
            words->setText(ToQString(captionElement.Text()));
            // isHidden() equal to IsVisible() means that widget and element disagree: a hidden
            // label with a visible element gives true == true and is shown. When they already
            // agree, setVisible is not called.
            if (words->isHidden() == captionElement.IsVisible()) words->setVisible(captionElement.IsVisible());
        }
        if (tab) {
            const Color c = captionElement.TextColor();
            // The selected colour gives "rgba(38, 139, 191, 255)" here. The selector names this
            // one button, so the border and background do not spread to the label inside it.
            tab->setStyleSheet(QString("QPushButton#%1 { background: rgba(%2, %3, %4, %5); border: 1px solid "
                                       "rgba(150, 190, 210, 160); border-radius: 8px; }")
                                   .arg(id)
                                   .arg(c.r)
                                   .arg(c.g)
                                   .arg(c.b)
                                   .arg(c.a));
        }
    };
    // The observer goes in before the first text and colour, so that these changes can reach it
    // too.
    element.SetObserver(paint);
    element.SetText(caption);
    element.SetColor(color);
}

// A panel holding one scrolling list of shop rows.
void RowsPanel(QtScreen& screen, const std::string& panel, const std::string& list, QLayout* place, const char* title,
               std::vector<ListElement::TemplateEntry> row) {
    QBoxLayout* layout = DeclareWindow(screen, panel, place);
    QWidget* frame = screen.WidgetOf(panel);
    layout->addWidget(Caption(frame, title, true));
    auto* scroll = new QScrollArea(frame);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("QScrollArea { background: transparent; border: none; }");
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    auto& element = screen.Declare<ListElement>(list, innerLayout);
    element.SetRowTemplate(std::move(row));
    scroll->setWidget(inner);
    // setWidget switches background filling on for the widget it takes, so both calls must come
    // after it; otherwise the inner widget would paint over the panel's translucent look.
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    auto* widget = static_cast<ListWidget*>(screen.WidgetOf(list));
    // Runs on a built row and picks each label's style by object name, so renaming a part in the
    // row templates also changes its look. "Bubble0" to "Bubble5" match the prefix, "PriceText"
    // matches whole, and other labels such as "ChatName" take the last branch.
    widget->SetOnRowBuilt([](ListRow&, QWidget& built) {
        built.layout()->setSpacing(6);
        for (QLabel* label : built.findChildren<QLabel*>()) {
            const QString name = label->objectName();
            if (name.startsWith("Bubble")) {
                label->setStyleSheet(kBubbleStyle);
                label->setWordWrap(true);
            } else if (name == "PriceText") {
                label->setStyleSheet(kPriceStyle);
                label->setMinimumWidth(70);
                // Right alignment with a shared minimum width lines the prices up from row to row.
                label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else {
                label->setStyleSheet(QString(kTextStyle) + " font-weight: bold;");
                label->setMinimumWidth(90);
            }
        }
        for (QPushButton* button : built.findChildren<QPushButton*>()) button->setMinimumSize(80, 32);
    });
}

std::vector<ListElement::TemplateEntry> PhraseRow() {
    std::vector<ListElement::TemplateEntry> row{{"ChatName", ElementKind::Text}};
    // Makes "Bubble0" to "Bubble5", so with the name, price and button a row has 1 + 6 + 2 = 9
    // parts.
    for (int j = 0; j < 6; ++j) row.push_back({"Bubble" + std::to_string(j), ElementKind::Text});
    row.push_back({"PriceText", ElementKind::Text});
    row.push_back({"BuyButton", ElementKind::Button});
    return row;
}

std::vector<ListElement::TemplateEntry> EmojiRow() {
    std::vector<ListElement::TemplateEntry> row{{"ChatName", ElementKind::Text}};
    // Makes "Emoji0" to "Emoji11", which gives 1 + 12 + 2 = 15 parts in a row.
    for (int k = 0; k < 12; ++k) row.push_back({"Emoji" + std::to_string(k), ElementKind::Picture});
    row.push_back({"PriceText", ElementKind::Text});
    row.push_back({"BuyButton", ElementKind::Button});
    return row;
}

}  // namespace

void ShopScreenLayout::Build(QtScreen& screen) {
    PaintPage(screen);
    QVBoxLayout* page = screen.PageLayout();

    auto* header = new QHBoxLayout;
    page->addLayout(header);
    DeclareButton(screen, "ShopBackButton", header, "Back to the menu");
    // The stretch of 1 gives the title the spare width, which pushes the coin caption and amount
    // to the right edge.
    header->addWidget(Caption(screen.Page(), "Shop: phrases and emoji for the match chat", true), 1);
    header->addWidget(Caption(screen.Page(), "Coins:"));
    DeclareLabel(screen, "ShopCoinsText", header, "color: #ffd27a; background: transparent; border: none; font-weight: bold;");

    auto* tabs = new QHBoxLayout;
    page->addLayout(tabs);
    // Both tabs start in this colour; a later colour change on a caption element is what tells
    // them apart.
    const Color selected{kSelectedRed, kSelectedGreen, kSelectedBlue, 255};
    Tab(screen, "ShopPhrasesTab", tabs, "Phrases", selected);
    Tab(screen, "ShopEmojiTab", tabs, "Emoji", selected);
    tabs->addStretch(1);

    DeclareLabel(screen, "ShopNotice", page, kNoticeStyle);
    RowsPanel(screen, "ShopPhrasesPanel", "ShopPhraseRows", page, "Phrase packs", PhraseRow());
    RowsPanel(screen, "ShopEmojiPanel", "ShopEmojiRows", page, "Emoji sets", EmojiRow());

    // The dialog is a window element in the page's own column, below the panels, not a separate
    // top-level window.
    QBoxLayout* dialog = DeclareWindow(screen, "NotEnoughCoinsDialog", page);
    DeclareLabel(screen, "NotEnoughCoinsText", dialog);
    DeclareButton(screen, "NotEnoughCoinsOkButton", dialog, "OK");
    page->addStretch(0);
}

}  // namespace tavorin
