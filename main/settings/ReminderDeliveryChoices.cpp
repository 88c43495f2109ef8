/*
 * Draws the reminder delivery styles as a row of cards and keeps one of them chosen. A click or a
 * Left/Right key on a card ends in setSelection, which stores the value and tells each button
 * whether it is the chosen one; the button then records that, updates its accessible state and
 * repaints. The buttons never change the choice themselves, they only report input through clicked
 * and onMove. No signal announces a new choice, so callers read selection() when they need it.
 */
#include "main/settings/ReminderDeliveryChoices.h"

#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"
#include "main/shell/Localization.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The name's room inside the card, and the sketched screen's width.
constexpr int kNameInset = 4;
// 78 is the width paintEvent gives the miniature screen, so the narrowest card keeps 4 free on
// each side of it.
constexpr int kMiniatureWidth = 78 + 2 * 4;

// A rounded rectangle measured from the miniature screen's bottom-left corner, with y growing
// upwards and r as the corner radius.
struct Shape
{
    int colour; // 0 card, 1 detail, 2 shade
    double x, y, w, h, r;
};

// The shapes are painted in list order, so a later one covers an earlier one; the overlay's shade
// must stay first or it would darken its own card. Coordinates lie within the 78 by 49 screen: the
// notification card at x 51, y 35, sized 23 by 9, ends at 74 and 44, which puts it in the top
// right corner with margins of 4 and 5.
QList<Shape> motif(NimboReminderDelivery delivery)
{
    switch (delivery) {
    case NimboReminderDelivery::systemNotification:
        return {{0, 51, 35, 23, 9, 2}, {1, 54, 38, 3, 3, 1}, {1, 60, 39, 10, 1.5, 0.75}};
    case NimboReminderDelivery::floatingWindow:
        return {{0, 39, 23, 34, 20, 3}, {1, 43, 34, 4, 4, 1}, {1, 50, 36, 17, 1.5, 0.75},
                {1, 50, 32, 12, 1.5, 0.75}, {1, 60, 26, 8, 3, 1.5}};
    case NimboReminderDelivery::screenOverlay:
        return {{2, 0, 0, 78, 49, 5}, {0, 18, 11, 42, 28, 4}, {1, 36, 30, 6, 5, 2}, {1, 27, 24, 24, 2, 1},
                {1, 37, 15, 13, 4, 2}};
    }
    return {};
}

} // namespace

ReminderDeliveryButton::ReminderDeliveryButton(NimboReminderDelivery delivery, QWidget *parent)
    : QAbstractButton(parent), m_delivery(delivery)
{
    setFocusPolicy(Qt::StrongFocus);
    setText(name(delivery));
    setAccessibleName(name(delivery));
    // The choice lives in m_selected, not in Qt's checked state, so clicking the chosen card again
    // cannot switch it off.
    setCheckable(false);
    // One of a group of radio buttons, checked while it is the choice.
    SettingsAccessibility::setRole(this, QAccessible::RadioButton);
    SettingsAccessibility::setChecked(this, false);
    // The fixed vertical policy holds the card at the 105 of its size hint, the height the drawing
    // is laid out for, while the width may grow.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(settingsFont(11, QFont::Medium));
}

QString ReminderDeliveryButton::name(NimboReminderDelivery delivery)
{
    switch (delivery) {
    case NimboReminderDelivery::systemNotification: return L("系统通知");
    case NimboReminderDelivery::floatingWindow: return L("浮窗提醒");
    case NimboReminderDelivery::screenOverlay: return L("遮罩提醒");
    }
    return QString();
}

void ReminderDeliveryButton::setSelected(bool selected)
{
    m_selected = selected;
    SettingsAccessibility::setChecked(this, selected);
    update();
}

// The name wraps between words only: the longest word sets the narrowest
// the button may be (a German name is one long word).
QSize ReminderDeliveryButton::minimumSizeHint() const
{
    // The extra 2 is slack beyond the insets paintEvent takes off: a longest word of 100 asks for
    // 110, and the text box then has 102 for it. Words up to 76 leave the miniature's 86 as the
    // limit.
    const QFontMetrics metrics(font());
    int word = 0;
    for (const QString &part : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        word = std::max(word, metrics.horizontalAdvance(part));
    return QSize(std::max(kMiniatureWidth, word + 2 * kNameInset + 2), 105);
}

QSize ReminderDeliveryButton::sizeHint() const { return minimumSizeHint().expandedTo(QSize(96, 105)); }

void ReminderDeliveryButton::keyPressEvent(QKeyEvent *event)
{
    // Both arrows are consumed even when onMove is empty, because the base button would use them
    // to move the focus without changing the choice. Other keys, Space included, keep their usual
    // behaviour.
    if ((event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)) {
        if (onMove)
            onMove(event->key() == Qt::Key_Right ? 1 : -1);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ReminderDeliveryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // Drawn with the origin at the bottom left, as the sketch is specified.
    const auto rect = [h](double x, double y, double width, double height) {
        // Flips y, as Qt measures from the top: in a card 105 high, the screen with its bottom at
        // 46 and height 49 gets the top 105 - 46 - 49 = 10.
        return QRectF(x, h - y - height, width, height);
    };
    const QColor accent = SettingsPalette::accent(this);
    const QColor label = SettingsPalette::label(this);
    // 1. Card.
    QColor fill = m_selected ? accent : label;
    fill.setAlphaF(m_selected ? 0.12 : 0.06);
    QColor stroke = m_selected ? accent : label;
    if (!m_selected)
        stroke.setAlphaF(0.13);
    p.setPen(QPen(stroke, m_selected ? 1.5 : 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 8, 8);
    // The ring follows the card's outline. With the path inset by 1, a pen 2 wide reaches exactly
    // to the widget's edge and is not cut off.
    if (hasFocus()) {
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 8, 8);
    }
    // 2. Miniature screen.
    const double sx = w / 2 - 39, sy = 46;
    const QRectF screen = rect(sx, sy, 78, 49);
    QLinearGradient gradient(screen.bottomLeft(), screen.topRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.18f, 0.37f, 0.56f));
    gradient.setColorAt(1, QColor::fromRgbF(0.32f, 0.27f, 0.48f));
    // Stays in force for all the shapes up to the name, so none of them gets an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(screen, 5, 5);
    // Shifts coordinates of the miniature to those of the card, then lets rect do the flip.
    const auto shape = [&](const QColor &colour, double x, double y, double width, double height, double r) {
        p.setBrush(colour);
        p.drawRoundedRect(rect(sx + x, sy + y, width, height), r, r);
    };
    // 3. Desktop details.
    shape(QColor::fromRgbF(1, 1, 1, 0.30f), 5, 43, 19, 2, 1);
    shape(QColor::fromRgbF(1, 1, 1, 0.30f), 29, 3, 20, 3, 1.5);
    shape(QColor::fromRgbF(1, 1, 1, 0.13f), 10, 13, 35, 25, 3);
    // 4. The style's motif.
    const QColor card = QColor::fromRgbF(0.88f, 0.92f, 0.99f);
    const QColor detail = QColor::fromRgbF(0.18f, 0.37f, 0.56f, 0.67f);
    const QColor shade = QColor::fromRgbF(0, 0, 0, 0.56f);
    for (const Shape &s : motif(m_delivery))
        shape(s.colour == 0 ? card : s.colour == 1 ? detail : shade, s.x, s.y, s.w, s.h, s.r);
    // 5. Name, centred on the line 31 points above the bottom.
    p.setPen(label);
    p.setFont(font());
    // Only the width of this box matters: it decides where the name wraps, and the measured height
    // may exceed 25.
    const QRectF box(kNameInset, 0, w - 2 * kNameInset, 25);
    const QRectF bounds = p.boundingRect(box, Qt::AlignHCenter | Qt::TextWordWrap, text());
    const double textHeight = std::ceil(bounds.height());
    // Centring lets the name grow both ways. A height of 28 spans 17 to 45, which just fits
    // between the radio mark ending at 17 and the screen starting at 46.
    p.drawText(rect(kNameInset, 31 - textHeight / 2, w - 2 * kNameInset, textHeight), Qt::AlignHCenter | Qt::TextWordWrap, text());
    // 6. Radio mark.
    const QRectF mark = rect(w / 2 - 5, 7, 10, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_selected ? accent : SettingsPalette::secondaryLabel(this), 1.2));
    p.drawEllipse(mark);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(mark.adjusted(2, 2, -2, -2));
    }
}

ReminderDeliveryChoices::ReminderDeliveryChoices(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(L("提醒方式"));
    SettingsAccessibility::setRole(this, QAccessible::Grouping);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (NimboReminderDelivery delivery : {NimboReminderDelivery::systemNotification, NimboReminderDelivery::floatingWindow,
                                           NimboReminderDelivery::screenOverlay}) {
        auto *button = new ReminderDeliveryButton(delivery, this);
        // Taken before the append, so it is the button's own position in m_buttons.
        const int index = int(m_buttons.size());
        connect(button, &QAbstractButton::clicked, this, [this, delivery] { setSelection(delivery); });
        button->onMove = [this, index](int step) {
            // Read when the key is pressed, by which time the list is complete. Adding n keeps the
            // remainder from going negative: from index 0 a step of -1 gives (0 - 1 + 3) % 3 = 2,
            // and from index 2 a step of 1 gives 0.
            const int n = int(m_buttons.size());
            ReminderDeliveryButton *target = m_buttons[(index + step + n) % n];
            setSelection(target->delivery());
            // The focus follows the choice, so the next arrow press starts from the new card.
            target->setFocus();
        };
        m_buttons.append(button);
        row->addWidget(button, 1);
    }
    // Needed although m_selection already starts with this value: the buttons are created
    // unselected and learn their state only here.
    setSelection(NimboReminderDelivery::floatingWindow);
}

void ReminderDeliveryChoices::setSelection(NimboReminderDelivery delivery)
{
    m_selection = delivery;
    for (ReminderDeliveryButton *button : m_buttons)
        button->setSelected(button->delivery() == delivery);
}
