/*
 * Draws one rounded control from two separately clickable children with a hairline between them.
 * The control paints the shared tint and the optional outline itself, and the text button lies on
 * top, filling its own background only while pressed. Both children are given the same callback.
 * The contrast flag is kept once, in the control, and the divider reads it through a reference, so
 * switching contrast needs a repaint and no rebuilding.
 */
#include "main/notices/ReminderSnoozeControl.h"

#include "main/notices/DesktopReminderActionsMenu.h"
#include "main/shell/Localization.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace {

// A flat text button that takes clicks over its whole rectangle.
class SnoozeTextButton final : public QAbstractButton
{
public:
    SnoozeTextButton(const QString &title, double height, bool dark, QWidget *parent)
        : QAbstractButton(parent)
        , m_dark(dark)
    {
        setText(title);
        setFont(NoticeStyle::font(13, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        // Tab can reach the button, but a mouse click does not give it the focus. ReturnKeyAnswer
        // prefers a focused button, so a click here does not by itself change what Return presses.
        setFocusPolicy(Qt::TabFocus);
        // The font has to be set before this measurement. A text 83.2 wide gives 84 + 28 = 112,
        // which leaves about 14 pixels on each side of the centred title.
        const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(title))) + 28;
        setFixedSize(width, int(std::lround(height)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (isDown())
            painter.fillRect(rect(), NoticeStyle::primary(m_dark, 0.06));
        painter.setPen(NoticeStyle::primary(m_dark));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        NoticeStyle::paintFocusRing(painter, this, QRectF(rect()), height() / 2.0);
    }

private:
    bool m_dark;
};

// The hairline between the two buttons.
class Divider final : public QWidget
{
public:
    // `strong` is kept as a reference, so the argument must be a variable that outlives every
    // paint of the divider. A temporary or a local would dangle.
    Divider(bool dark, const bool &strong, QWidget *parent) : QWidget(parent), m_dark(dark), m_strong(strong)
    {
        setFixedSize(1, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), NoticeStyle::primary(m_dark, m_strong ? 0.6 : 0.12));
    }

private:
    bool m_dark;
    const bool &m_strong; // the control's, which owns this
};

} // namespace

ReminderSnoozeControl::ReminderSnoozeControl(int minutes, double height, double cornerRadius,
                                             const std::optional<HealthReminder> &reminder, bool allowsDateChange,
                                             std::function<void(const NimboReminderResponse &)> respond,
                                             const NoticeCardContext &context, QWidget *parent)
    : QWidget(parent)
    , m_radius(cornerRadius)
    , m_dark(context.environment.dark)
    , m_strong(context.environment.increasedContrast)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_snooze = new SnoozeTextButton(L("%@ 分钟后提醒", QLocale().toString(minutes)), height, m_dark, this);
    // The answer carries the plain number of minutes, while the label shows it in the locale's
    // format.
    connect(m_snooze, &QAbstractButton::clicked, this, [respond, minutes] {
        if (respond)
            respond(NimboReminderResponse::snooze(minutes));
    });
    m_menu = new DesktopReminderActionsMenu(height + 8, height, m_dark, this);
    m_menu->reminder = reminder;
    m_menu->allowsDateChange = allowsDateChange;
    m_menu->respond = respond;
    m_menu->now = context.now;
    row->addWidget(m_snooze, 0, Qt::AlignVCenter);
    row->addWidget(new Divider(m_dark, m_strong, this), 0, Qt::AlignVCenter);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    // Fixed both ways, so a layout keeps the control at its sizeHint(), the width
    // ReminderNoticeView measures when it chooses between row and column.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(int(std::lround(height)));
}

void ReminderSnoozeControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(NoticeStyle::primary(m_dark, 0.09));
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    // With more contrast the faint tint gets an edge 3:1 from the card.
    if (m_strong) {
        painter.setPen(QPen(NoticeStyle::primary(m_dark, 0.6), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so the rectangle moves in by half a pixel to keep
        // the whole stroke inside the widget. The radius shrinks with it, 7 to 6.5, so the edge
        // stays parallel to the tint's corner.
        const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inner, m_radius - 0.5, m_radius - 0.5);
    }
}

void ReminderSnoozeControl::setIncreasedContrast(bool on)
{
    if (on == m_strong)
        return;
    m_strong = on;
    update();
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}
