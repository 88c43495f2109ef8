/*
 * Exercises the settings pages' shared widgets, colours and fonts by building them, laying them
 * out and reading back geometry, palettes or rendered pixels. The earlier tests work on widgets of
 * their own, with two small helpers for sections and a dark palette. The later ones change the
 * application's font or palette or the contrast setting, which the whole process shares, so they
 * put the old state back before they end. Those that measure pixels grab the widgets at the usual
 * look, switch, let events run, grab again, then switch back and compare with the first grab.
 */
#include "main/settings/FlippedSettingsPage.h"
#include "main/settings/NimboHistoryList.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSymbols.h"
#include "main/settings/ShortcutKeycap.h"
#include "support/ContrastRatio.h"

#include <QApplication>
#include <QComboBox>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <QFrame>
#include <QHBoxLayout>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each section is exactly 100 high, so the content is at least count * 100 and a scroll range can
// be reckoned in advance. The widgets have no parent; the caller passes them on to the page that
// shows them.
QList<QWidget *> tallSections(int count)
{
    QList<QWidget *> sections;
    for (int i = 0; i < count; ++i) {
        auto *section = new QWidget;
        section->setFixedHeight(100);
        sections << section;
    }
    return sections;
}

// Sets the window and its text only. The other roles keep their defaults, the placeholder
// included, so a test that depends on one of those has to set it itself.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    palette.setColor(QPalette::WindowText, QColor(240, 240, 240));
    return palette;
}

TEST(SettingsPageKit, RebuildingKeepsTheScrollOffsetClampedToTheNewContent)
{
    QScrollArea page;
    page.resize(400, 300);
    // Twenty sections are at least 2000 high in a page of 300. That leaves a range of about 1700,
    // so the 1500 set below is a reachable offset and is not itself cut off.
    SettingsPageKit::installSettingsSections(tallSections(20), &page);
    const int longMaximum = page.verticalScrollBar()->maximum();
    ASSERT_GT(longMaximum, 1000);
    page.verticalScrollBar()->setValue(1500);

    SettingsPageKit::installSettingsSections(tallSections(20), &page);
    EXPECT_EQ(page.verticalScrollBar()->value(), 1500) << "content as long: same offset";

    // Six sections take 600 and whatever lies between them, so the old 1500 is past the new end.
    // The offset has to land on the new maximum and not jump back to the top.
    SettingsPageKit::installSettingsSections(tallSections(6), &page);
    EXPECT_LT(page.verticalScrollBar()->maximum(), 1500);
    EXPECT_EQ(page.verticalScrollBar()->value(), page.verticalScrollBar()->maximum()) << "shorter: clamped to its end";

    // An empty list still installs a page widget of the usual type, with nothing to scroll.
    SettingsPageKit::installSettingsSections({}, &page);
    EXPECT_NE(qobject_cast<FlippedSettingsPage *>(page.widget()), nullptr);
    EXPECT_EQ(page.verticalScrollBar()->value(), 0);
}

TEST(SettingsPageKit, SectionsLeaveTheCanvasInsetsAroundTheColumn)
{
    QScrollArea page;
    page.resize(500, 400);
    page.show();
    auto *section = new QWidget;
    section->setFixedHeight(40);
    SettingsPageKit::installSettingsSections({section}, &page);
    // The section has no final geometry until the layout has run, so the events are handled before
    // measuring.
    QApplication::processEvents();
    EXPECT_EQ(section->geometry().topLeft(), QPoint(22, 16));
    // 44 is the left inset of 22 taken off on both sides. The viewport is the measure and not the
    // page, since a frame or a scroll bar makes the viewport narrower.
    EXPECT_EQ(section->width(), page.viewport()->width() - 44);
}

TEST(SettingsPageKit, CardRowsAreTwentyEightNarrowerThanTheCard)
{
    // Three spacings show that the gap follows the argument while the insets stay: both sides
    // together take 28, and the first row starts at 13 whatever the spacing.
    for (int spacing : {9, 12, 15}) {
        auto *first = new QLabel(QStringLiteral("one"));
        auto *second = new QLabel(QStringLiteral("two"));
        std::unique_ptr<SettingsCard> card(SettingsPageKit::card({first, second}, spacing, false));
        card->resize(300, 200);
        // The card is not shown, so its layout is run by hand; without this the labels would still
        // have the geometry they were created with.
        card->layout()->activate();
        EXPECT_EQ(first->width(), 300 - 28);
        EXPECT_EQ(second->width(), 300 - 28);
        // QRect::bottom() is the last pixel row inside the label, top + height - 1, so one more is
        // taken off to count the empty pixels between the two labels.
        EXPECT_EQ(second->y() - first->geometry().bottom() - 1, spacing);
        EXPECT_EQ(first->y(), 13);
        EXPECT_EQ(card->cornerRadius(), 9);
    }
    // The last argument picks the fill: true gives the colour of a nested group. A card without
    // rows is accepted too.
    std::unique_ptr<SettingsCard> nested(SettingsPageKit::card({}, 12, true));
    EXPECT_EQ(nested->surfaceColor().light, SettingsPalette::nestedGroup().light);
}

// A row that lays its card out with another layout: the card hands out and
// fills the layout it has now, never the one that was deleted.
TEST(SettingsCard, TheStackIsTheLayoutTheCardHasNow)
{
    SettingsCard card;
    ASSERT_EQ(card.stack(), card.layout());
    auto *row = new QHBoxLayout; // made while the first still lives: never at its address
    // A widget that has a layout refuses a second one in setLayout, so the old one is deleted
    // first.
    delete card.layout();
    card.setLayout(row);
    EXPECT_EQ(card.stack(), row);
    auto *label = new QLabel(QStringLiteral("one"));
    // Besides filling the row, this makes the card the label's parent, so the label is freed with
    // the card.
    card.addArrangedView(label);
    EXPECT_EQ(row->indexOf(label), 0);
    EXPECT_EQ(label->parentWidget(), &card);

    // Without any layout, the card takes the view into a new stack.
    delete card.layout();
    // stack() has to give null here, not the address of the deleted row.
    EXPECT_EQ(card.stack(), nullptr);
    auto *other = new QLabel(QStringLiteral("two"));
    card.addArrangedView(other);
    ASSERT_NE(card.stack(), nullptr);
    EXPECT_EQ(card.stack()->indexOf(other), 0);
}

// n rows give 2n - 1 widgets: three become five, with the rows at 0, 2 and 4 and a line at 1 and
// 3. With no row or a single one there are no neighbours, and nothing is added.
TEST(SettingsPageKit, SeparatedRowsPutOneSeparatorBetweenNeighbours)
{
    EXPECT_TRUE(SettingsPageKit::separatedSettingsRows({}).isEmpty());
    QWidget a, b, c;
    EXPECT_EQ(SettingsPageKit::separatedSettingsRows({&a}), QList<QWidget *>{&a});
    const QList<QWidget *> five = SettingsPageKit::separatedSettingsRows({&a, &b, &c});
    ASSERT_EQ(five.size(), 5);
    EXPECT_EQ(five[0], &a);
    EXPECT_EQ(five[2], &b);
    EXPECT_EQ(five[4], &c);
    for (int i : {1, 3}) {
        auto *separator = qobject_cast<QFrame *>(five[i]);
        ASSERT_NE(separator, nullptr);
        EXPECT_EQ(separator->frameShape(), QFrame::HLine);
        // No layout takes the separators over here, so the test deletes them. The rows live on the
        // stack and must not be deleted.
        delete separator;
    }
}

TEST(SettingsPageKit, RowActionButtonWithoutASymbolShowsItsTitle)
{
    // No symbol at all and a name that matches no symbol have to end alike: a null icon, and the
    // title shown as text.
    for (const std::optional<QString> &symbol : {std::optional<QString>(), std::optional<QString>(QStringLiteral("no.such"))}) {
        QToolButton button;
        button.setText(QStringLiteral("Edit"));
        SettingsPageKit::styleShortcutAction(&button, symbol);
        EXPECT_TRUE(button.icon().isNull());
        EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextOnly);
        EXPECT_DOUBLE_EQ(button.font().pointSizeF(), settingsPointSize(11));
        // Equal minimum and maximum pin the button to 28 by 26, however long its title is.
        EXPECT_EQ(button.minimumSize(), QSize(28, 26));
        EXPECT_EQ(button.maximumSize(), QSize(28, 26));
    }
}

TEST(SettingsPageKit, RowTitlesNameTheirControls)
{
    auto *control = new QPushButton(QStringLiteral("…"));
    // The control becomes part of the row and is freed with it, so holding the row is enough.
    std::unique_ptr<QWidget> row(SettingsPageKit::row(QStringLiteral("Language"), control, std::nullopt, QStringLiteral("A long detail")));
    EXPECT_EQ(control->accessibleName(), QStringLiteral("Language"));
    const auto labels = row->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 2);
    // The tooltip carries the whole detail. Plain text format keeps a character such as < in it
    // from being read as markup.
    EXPECT_EQ(labels[1]->toolTip(), QStringLiteral("A long detail"));
    EXPECT_EQ(labels[1]->textFormat(), Qt::PlainText);
}

TEST(SettingsPageKit, HintOnlyRestylesAOneLineLabel)
{
    QLabel oneLine(QStringLiteral("hint"));
    // Taken before the call, to show that a one-line label changes its font and colour role but
    // not its size policy or width limit. QWIDGETSIZE_MAX is Qt's value for no limit.
    const QSizePolicy before = oneLine.sizePolicy();
    SettingsPageKit::configureHint(&oneLine);
    EXPECT_DOUBLE_EQ(oneLine.font().pointSizeF(), settingsPointSize(12));
    EXPECT_EQ(oneLine.foregroundRole(), QPalette::PlaceholderText);
    EXPECT_EQ(oneLine.sizePolicy(), before);
    EXPECT_EQ(oneLine.maximumWidth(), QWIDGETSIZE_MAX);

    QLabel wrapping(QStringLiteral("a long hint"));
    // The wrap flag is set before configureHint, which treats a label by whether it wraps: this
    // one gets a maximum width of 520.
    wrapping.setWordWrap(true);
    SettingsPageKit::configureHint(&wrapping);
    EXPECT_EQ(wrapping.maximumWidth(), 520);
}

TEST(SettingsPageKit, HiddenHintTakesNoRoom)
{
    auto *row = new QWidget;
    row->setFixedHeight(28);
    auto *hint = new QWidget;
    hint->setFixedHeight(30);
    std::unique_ptr<QWidget> stack(rowWithHint(row, hint));
    // The row's 28, a gap of 7 and the hint's 30 make 65. Hiding the hint has to take the gap away
    // as well, so the stack goes back to 28 and not to 35.
    EXPECT_EQ(stack->sizeHint().height(), 28 + 7 + 30);
    hint->hide();
    // A layout caches its size hint; dropping it here makes the next reading work the size out
    // again without the hint.
    stack->layout()->invalidate();
    EXPECT_EQ(stack->sizeHint().height(), 28);
}

TEST(SettingsPalette, ColoursFollowLightAndDark)
{
    // One colour and what it should give in each appearance. The light and dark values are
    // 0xRRGGBB, and one alpha holds for both.
    struct Case
    {
        const SettingsPalette::Adaptive &colour;
        QRgb light;
        QRgb dark;
        float alpha;
    };
    const Case cases[] = {
        {SettingsPalette::canvas(), 0xF7F8FA, 0x222428, 1},
        {SettingsPalette::group(), 0xEEF0F3, 0x2C3036, 1},
        {SettingsPalette::nestedGroup(), 0xE6E9ED, 0x343941, 1},
        {SettingsPalette::warningText(), 0x8D4A00, 0xFEBA60, 1},
        {SettingsPalette::menuScopeText(), 0x222222, 0xF2F2F2, 1},
        {SettingsPalette::menuScopeFill(), 0x4C6B8A, 0x9EB9D2, 0.16f},
        {SettingsPalette::systemScheduleGroup(), 0x000000, 0xFFFFFF, 0.04f},
    };
    QWidget lightWidget;
    QWidget darkWidget;
    darkWidget.setPalette(darkPalette());
    // With a widget taken for the wrong appearance the comparisons below would mean nothing, so
    // the test stops here. The two palettes differ in the window and its text alone, which is what
    // isDark has to go by.
    ASSERT_FALSE(SettingsPalette::isDark(&lightWidget));
    ASSERT_TRUE(SettingsPalette::isDark(&darkWidget));
    for (const Case &c : cases) {
        const QColor light = c.colour.resolved(&lightWidget);
        const QColor dark = c.colour.resolved(&darkWidget);
        // QColor::rgb() sets the alpha byte to 0xFF whatever the colour's alpha is, so that byte
        // is masked off and the alpha is compared apart. Its tolerance allows for rounding: 0.04
        // held in eight bits is 10/255, about 0.039.
        EXPECT_EQ(light.rgb() & 0xFFFFFF, c.light);
        EXPECT_EQ(dark.rgb() & 0xFFFFFF, c.dark);
        EXPECT_NEAR(light.alphaF(), c.alpha, 0.01);
        EXPECT_NEAR(dark.alphaF(), c.alpha, 0.01);
    }
}

// A dark palette that keeps the light default placeholder (black at half
// strength) gets the label colour at half strength; a readable placeholder,
// light or dark, is left alone.
TEST(SettingsPalette, PlaceholderTextIsMadeReadableOnlyWhereTheWindowSwallowsIt)
{
    QPalette darkDefault = darkPalette();
    darkDefault.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    const QColor mended = SettingsPalette::withReadablePlaceholder(darkDefault).color(QPalette::PlaceholderText);
    // 0xF0 is the 240 of darkPalette's window text, so the mended colour comes from the label and
    // not from the black it replaces.
    EXPECT_EQ(mended.rgb() & 0xFFFFFF, 0xF0F0F0u);
    EXPECT_NEAR(mended.alphaF(), 0.5, 0.01);

    QPalette darkReadable = darkPalette();
    darkReadable.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x9e));
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    // The palettes are compared whole, so a change to some other role would fail here too.
    for (const QPalette &readable : {darkReadable, light})
        EXPECT_EQ(SettingsPalette::withReadablePlaceholder(readable), readable);
}

TEST(SettingsPalette, CardsAndKeycapsRepaintInTheOtherAppearance)
{
    SettingsCard card;
    EXPECT_EQ(card.resolvedSurfaceColor().rgb() & 0xFFFFFF, 0xEEF0F3u);
    // Nothing else is told to the card: its colour is worked out from the palette it has when it
    // is asked.
    card.setPalette(darkPalette());
    EXPECT_EQ(card.resolvedSurfaceColor().rgb() & 0xFFFFFF, 0x2C3036u);
    // An explicit colour takes the place of the adaptive one, and its full transparency survives
    // resolving.
    card.setSurfaceColor(QColor(Qt::transparent));
    EXPECT_EQ(card.resolvedSurfaceColor().alpha(), 0);

    ShortcutKeycap keycap;
    EXPECT_NEAR(keycap.capColor().alphaF(), 0.08, 0.01);
    const QColor lightCap = keycap.capColor();
    keycap.setPalette(darkPalette());
    // rgb() leaves the alpha out, so this asks for another base colour and not merely another
    // strength.
    EXPECT_NE(keycap.capColor().rgb(), lightCap.rgb());
}

TEST(SettingsPageKit, PausedSwitchIsGreyedOnce)
{
    QWidget toggle;
    setPausedSwitchAppearance(&toggle, true);
    QGraphicsEffect *effect = toggle.graphicsEffect();
    ASSERT_NE(effect, nullptr);
    // Pausing twice has to keep the same effect object, so the pointers are compared and not just
    // the looks.
    setPausedSwitchAppearance(&toggle, true);
    EXPECT_EQ(toggle.graphicsEffect(), effect);
    // Taking the effect off a widget also deletes it, so the effect pointer must not be used after
    // this call.
    setPausedSwitchAppearance(&toggle, false);
    EXPECT_EQ(toggle.graphicsEffect(), nullptr);
}

TEST(SettingsPageKit, PreviewPageKeepsTheButtonAtTheBottomRight)
{
    auto *scroll = new QScrollArea;
    auto *button = new QPushButton(QStringLiteral("Preview"));
    std::unique_ptr<QWidget> container(SettingsPageKit::pageWithPreview(scroll, button));
    container->resize(768, 500);
    // Nothing is shown, so the layouts are run by hand from the outside in: the button's parent
    // needs its own size before its layout can place the button.
    container->layout()->activate();
    button->parentWidget()->layout()->activate();
    EXPECT_EQ(scroll->geometry().top(), 0);
    // The button sits in a parent of its own, so its position is mapped to the container before it
    // is compared. Its right edge lies at 768 - 22 = 746, the same inset that sections have at the
    // side.
    const QPoint buttonInContainer = button->mapTo(container.get(), QPoint(0, 0));
    EXPECT_EQ(buttonInContainer.x() + button->width(), 768 - 22);
    EXPECT_GT(buttonInContainer.y(), scroll->geometry().bottom());
}

} // namespace

using ContrastRatio::seen;

// The pages' sizes are points of the desktop's font: a larger desktop font
// makes every page font larger.
TEST(SettingsPageKit, FontsFollowTheDesktopsFontSize)
{
    const QFont before = QApplication::font();
    for (const qreal desktop : {10.0, 15.0}) {
        QFont font = before;
        font.setPointSizeF(desktop);
        QApplication::setFont(font);
        // A size of 13 stands for the desktop's own size and others scale with it: on a desktop of
        // 15, 26 gives 26 / 13 * 15 = 30.
        EXPECT_DOUBLE_EQ(settingsFont(13).pointSizeF(), desktop);
        EXPECT_DOUBLE_EQ(settingsFont(26, QFont::Bold).pointSizeF(), 2 * desktop);
        EXPECT_EQ(settingsFont(13).pixelSize(), -1) << "sized in points, not pixels";
    }
    // The font belongs to the whole application. The checks above are EXPECT, which doesn't end
    // the test, so this line is reached even when one fails.
    QApplication::setFont(before);
}

// With the desktop's contrast high, secondary text reads 4.5:1 and a
// switch's off track 3:1 against the surfaces they are drawn on, light and
// dark; back to normal, they are as before.
TEST(SettingsPageKit, HighContrastStrengthensSecondaryTextAndTracks)
{
    SettingsPalette::keepPlaceholderReadable();
    const QPalette before = QApplication::palette();
    const QColor placeholderBefore = before.color(QPalette::PlaceholderText);
    QWidget page;
    SettingsPalette::setIncreasedContrast(true);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        // Both passes start from the application's palette, and the black or white label sets them
        // apart. The strong placeholder is worked out once that label is in place.
        page.setPalette(SettingsPalette::withStrongPlaceholder(palette));
        // resolved() also takes the appearance itself, so the surfaces need no dark widget.
        const QColor canvas = SettingsPalette::canvas().resolved(dark), card = SettingsPalette::group().resolved(dark);
        EXPECT_GE(ContrastRatio::between(seen(SettingsPalette::secondaryLabel(&page), card), card), 4.5);
        EXPECT_GE(ContrastRatio::between(seen(SettingsPalette::secondaryLabel(&page), canvas), canvas), 4.5);
        EXPECT_GE(ContrastRatio::between(seen(SettingsPalette::separator(&page), card), card), 3.0);
    }
    // The contrast setting reaches the application's own palette too. Lowering it has to give back
    // the exact colour, alpha included.
    EXPECT_NE(QApplication::palette().color(QPalette::PlaceholderText), placeholderBefore);
    SettingsPalette::setIncreasedContrast(false);
    EXPECT_EQ(QApplication::palette().color(QPalette::PlaceholderText).rgba(), placeholderBefore.rgba());
    // The page still has the white label of the last pass, so this is the usual faint line on a
    // dark page.
    EXPECT_LT(SettingsPalette::separator(&page).alphaF(), 0.2);
}

// A list built while the contrast is normal follows it when it is raised,
// without being built again: its secondary texts reach 4.5:1 and the lines
// between its rows 3:1; lowered, they are as they were.
TEST(SettingsPageKit, ColoursOfAListBuiltBeforeAContrastChangeFollowIt)
{
    SettingsPalette::keepPlaceholderReadable();
    // The list has to be built at normal contrast, whatever ran before it.
    SettingsPalette::setIncreasedContrast(false);
    // One moment serves both the entries and the list, so the rows lie one, two and three hours
    // before the list's own now.
    const QDateTime now = QDateTime::currentDateTime();
    NimboHistoryList::Content content;
    content.title = QStringLiteral("History");
    content.subtitle = QStringLiteral("The last seven days of rests");
    for (int i = 0; i < 3; ++i)
        content.rows << NimboHistoryEntry{QUuid::createUuid(), now.addSecs(-3600 * (i + 1)), QStringLiteral("Short rest"),
                                          {QStringLiteral("5 min")}, QStringLiteral("cup.and.saucer"), NimboHistoryEntry::Tint::secondary};
    NimboHistoryList list(content, now);
    list.resize(460, 420);
    list.show();
    QApplication::processEvents();
    QLabel *subtitle = nullptr;
    for (QLabel *label : list.findChildren<QLabel *>())
        if (label->text() == *content.subtitle)
            subtitle = label;
    ASSERT_TRUE(subtitle);
    // The lines between the rows: one pixel high, across the list.
    QList<QWidget *> lines;
    for (QWidget *child : list.findChildren<QWidget *>())
        if (child->isVisible() && child->height() == 1 && child->width() > 100)
            lines << child;
    // Three rows have two gaps between them. The test ends here if no line was found, which keeps
    // lines.first() valid below.
    ASSERT_EQ(lines.size(), 2);
    const auto shot = [&list] { return list.grab().toImage(); };
    // Gives a widget's place in the list's coordinates, which serve as pixel positions in a grab
    // of the list at a device pixel ratio of 1.
    const auto areaOf = [&list](const QWidget *w) { return QRect(w->mapTo(&list, QPoint()), w->size()); };
    // A line's pixels against the row beside it.
    const auto lineContrast = [&](const QImage &image) {
        // The line is one pixel high, so its centre is the line itself, and three pixels further
        // down lies the ground of the next row.
        const QRect line = areaOf(lines.first());
        return ContrastRatio::between(image.pixelColor(line.center()), image.pixelColor(line.center() + QPoint(0, 3)));
    };
    const QImage before = shot();
    // If the usual text reached 4.5 already, the check after the switch would prove nothing.
    EXPECT_LT(ContrastRatio::textIn(before, areaOf(subtitle)), 4.5) << "the usual secondary text";

    SettingsPalette::setIncreasedContrast(true);
    // Lets the widgets handle the change before they are grabbed.
    QApplication::processEvents();
    const QImage strong = shot();
    EXPECT_GE(ContrastRatio::textIn(strong, areaOf(subtitle)), 4.5);
    EXPECT_GE(lineContrast(strong), 3.0);

    SettingsPalette::setIncreasedContrast(false);
    QApplication::processEvents();
    // Whole images are compared, so a colour left strengthened anywhere in the list shows.
    EXPECT_EQ(shot(), before);
}

namespace {

// Widgets that carry symbols, built once at the desktop's usual look, and
// where their symbols lie in them.
struct SymbolFixture
{
    // The fixture owns its widget. The rectangles are in that widget's coordinates and are taken
    // once, so they hold as long as its layout stays the same.
    std::unique_ptr<QWidget> widget;
    QList<QRect> symbols;
};

// Builds at the contrast and palette in force when it is called, so a test sets these first. The
// result holds, in order, a page's row, a list of ordinary rows, one with inline details and an
// empty one; the indexes in failure messages follow that order.
std::vector<SymbolFixture> symbolFixtures()
{
    std::vector<SymbolFixture> fixtures;
    const QDateTime now = QDateTime::currentDateTime();
    // Takes the widget over. It is shown and the events are run before the search, since symbols
    // have no settled place until then and hidden labels are passed over.
    const auto add = [&fixtures](QWidget *widget, const QSize &size) {
        widget->resize(size);
        widget->show();
        QApplication::processEvents();
        QList<QRect> symbols;
        for (const QLabel *symbol : widget->findChildren<QLabel *>())
            if (symbol->isVisible() && !symbol->pixmap().isNull())
                symbols << QRect(symbol->mapTo(widget, QPoint()), symbol->size());
        // An inline row adds a fixed strip instead of a label's bounds: pixels 14 to 33 from its
        // left, over its whole height.
        for (const NimboHistoryInlineRow *row : widget->findChildren<NimboHistoryInlineRow *>())
            symbols << QRect(row->mapTo(widget, QPoint(14, 0)), QSize(20, row->height()));
        fixtures.push_back({std::unique_ptr<QWidget>(widget), symbols});
    };
    // A page's row with its leading icon.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addWidget(SettingsPageKit::row(QStringLiteral("Clock"), new QPushButton(QStringLiteral("Change")),
                                           SettingsSymbols::icon(QStringLiteral("clock"))));
    add(page, QSize(460, 80));
    // History lists: rows in the secondary tint, one line each, and empty.
    NimboHistoryList::Content content;
    content.title = QStringLiteral("History");
    for (int i = 0; i < 2; ++i)
        content.rows << NimboHistoryEntry{QUuid::createUuid(), now.addSecs(-3600 * (i + 1)), QStringLiteral("Short rest"),
                                          {QStringLiteral("5 min")}, QStringLiteral("cup.and.saucer"), NimboHistoryEntry::Tint::secondary};
    add(new NimboHistoryList(content, now), QSize(460, 300));
    content.inlineDetails = true;
    add(new NimboHistoryList(content, now), QSize(460, 300));
    // Without rows the list shows its empty message, and a symbol is expected in that state as
    // well.
    content.rows.clear();
    content.emptyMessage = QStringLiteral("Nothing yet");
    add(new NimboHistoryList(content, now), QSize(460, 200));
    return fixtures;
}

} // namespace

// Symbols drawn in the secondary colour as a page was built follow the
// desktop's contrast raised later: as strong as the secondary text, 4.5:1
// against the ground around them; lowered, the page is as it was.
TEST(SettingsPageKit, SymbolsOfAPageBuiltBeforeAContrastChangeFollowIt)
{
    SettingsPalette::keepPlaceholderReadable();
    SettingsPalette::setIncreasedContrast(false);
    const std::vector<SymbolFixture> fixtures = symbolFixtures();
    QList<QImage> before;
    for (const SymbolFixture &f : fixtures) {
        // A fixture without symbols would pass the loops below with nothing checked. The test can
        // end here with nothing to restore, as the contrast is raised only later.
        ASSERT_FALSE(f.symbols.isEmpty());
        before << f.widget->grab().toImage();
        for (const QRect &symbol : f.symbols)
            EXPECT_LT(ContrastRatio::textIn(before.last(), symbol), 4.5) << "the usual secondary symbol";
    }

    SettingsPalette::setIncreasedContrast(true);
    QApplication::processEvents();
    for (size_t i = 0; i < fixtures.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage strong = fixtures[i].widget->grab().toImage();
        for (const QRect &symbol : fixtures[i].symbols)
            EXPECT_GE(ContrastRatio::textIn(strong, symbol), 4.5);
    }

    SettingsPalette::setIncreasedContrast(false);
    QApplication::processEvents();
    // QList is indexed by the signed qsizetype, hence the cast of the unsigned i.
    for (size_t i = 0; i < fixtures.size(); ++i)
        EXPECT_EQ(fixtures[i].widget->grab().toImage(), before[qsizetype(i)]) << i;
}

// The same symbols, and the letter of the restore button's style picker,
// turn light when the desktop turns dark while the page is open, and back.
TEST(SettingsPageKit, SymbolsOfAPageBuiltBeforeADarkSwitchFollowIt)
{
    SettingsPalette::keepPlaceholderReadable();
    const QPalette light = QApplication::palette();
    std::vector<SymbolFixture> fixtures = symbolFixtures();
    auto *picker = new QComboBox;
    picker->addItem(makeTextTemplateIcon(13, QFont::DemiBold), QStringLiteral("Text Button"));
    picker->resize(picker->sizeHint());
    picker->show();
    // The picker's symbol area is given by hand: 22 wide from 3 in, less 4 at the top and the
    // bottom. At a height of 26 that is pixel rows 4 to 21.
    fixtures.push_back({std::unique_ptr<QWidget>(picker), {QRect(3, 4, 22, picker->height() - 8)}});
    QList<QImage> before;
    for (const SymbolFixture &f : fixtures)
        before << f.widget->grab().toImage();

    // Starts as a copy of the light palette and replaces six roles. The placeholder is not among
    // them, so the light one is carried over, the case keepPlaceholderReadable above is there for.
    QPalette dark = light;
    for (const auto &[role, color] : {std::pair{QPalette::Window, QColor(40, 40, 42)}, {QPalette::Base, QColor(30, 30, 32)},
                                      {QPalette::Button, QColor(60, 60, 62)}, {QPalette::WindowText, QColor(Qt::white)},
                                      {QPalette::Text, QColor(Qt::white)}, {QPalette::ButtonText, QColor(Qt::white)}})
        dark.setColor(role, color);
    // Set on the application, the palette reaches the widgets that already exist; none is built
    // again.
    QApplication::setPalette(dark);
    QApplication::processEvents();
    for (size_t i = 0; i < fixtures.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage shown = fixtures[i].widget->grab().toImage();
        for (const QRect &symbol : fixtures[i].symbols)
            EXPECT_GE(ContrastRatio::textIn(shown, symbol), 3.0) << "a dark symbol on the dark page";
    }

    // This serves the comparison below and also the tests that run later in the same process.
    QApplication::setPalette(light);
    QApplication::processEvents();
    for (size_t i = 0; i < fixtures.size(); ++i) {
        // The symbols' darkest ink: the picker's own ground changes slightly
        // as its window's activation moves on.
        const QImage after = fixtures[i].widget->grab().toImage();
        // Strength against white may differ by 0.05, so 7.00 can come back as 7.04.
        for (const QRect &symbol : fixtures[i].symbols)
            EXPECT_NEAR(ContrastRatio::strongestIn(after, symbol, Qt::white),
                        ContrastRatio::strongestIn(before[qsizetype(i)], symbol, Qt::white), 0.05) << i;
    }
}
