/*
 * A chevron button that opens a menu of answers to a reminder. A click builds a fresh menu from
 * the current `reminder`, `now` and `allowsDateChange`, places it beside the button and deletes it
 * once it closes. Each entry carries its complete response as the action's data, so choosing one
 * needs no lookup: selectAction() reads the data and passes it to `respond` from the event loop.
 */
#include "main/notices/DesktopReminderActionsMenu.h"

#include "main/notices/NoticeStyle.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/shell/Localization.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>

#include <algorithm>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

// Lets a response be stored in a QVariant, which addAction() and selectAction() rely on.
Q_DECLARE_METATYPE(NimboReminderResponse)

DesktopReminderActionsMenu::DesktopReminderActionsMenu(double width, double height, bool dark, QWidget *parent)
    : QAbstractButton(parent)
    , m_dark(dark)
{
    setFixedSize(int(std::lround(width)), int(std::lround(height)));
    setAccessibleName(L("更多提醒操作"));
    setToolTip(L("更多提醒操作"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &DesktopReminderActionsMenu::showActions);
}

QString DesktopReminderActionsMenu::presetTitle(int minutes)
{
    const QLocale locale;
    // Hours are used only when they come out whole: 45 and 90 are shown in minutes, 120 as 2
    // hours.
    if (minutes < 60 || minutes % 60 != 0)
        return L("%@ 分钟", locale.toString(minutes));
    return L("%@ 小时", locale.toString(minutes / 60));
}

void DesktopReminderActionsMenu::addAction(QMenu *menu, const QString &title, const NimboReminderResponse &response)
{
    QAction *action = menu->addAction(title);
    action->setData(QVariant::fromValue(response));
    connect(action, &QAction::triggered, this, [this, action] { selectAction(action); });
}

QMenu *DesktopReminderActionsMenu::buildMenu()
{
    auto *menu = new QMenu;
    for (int minutes : HealthReminderScheduler::snoozePresets)
        addAction(menu, presetTitle(minutes), NimboReminderResponse::snooze(minutes));
    if (allowsDateChange && reminder) {
        // The system clock stands in when no `now` was supplied.
        const double current = now ? now() : Clock::referenceSeconds(QDateTime::currentDateTimeUtc());
        // Without a time for tomorrow both date entries are left out, together with their
        // separator.
        if (const auto tomorrow = reminder->tomorrowAtReminderTime(current, CalendarMath())) {
            menu->addSeparator();
            const QString time = Clock::fromReferenceSeconds(*tomorrow).toLocalTime().toString(QStringLiteral("HH:mm"));
            addAction(menu, L("明天 %@ 提醒", time), NimboReminderResponse::postpone(*tomorrow));
            addAction(menu, L("选日期和时间…"), NimboReminderResponse::chooseDate());
        }
    }
    menu->addSeparator();
    const bool once = reminder && reminder->schedule == HealthReminderSchedule::once;
    // A one-time reminder gets a different title, but the response sent is the same.
    addAction(menu, once ? L("不再提醒") : L("跳过今天"), NimboReminderResponse::skipToday());
    return menu;
}

QPoint DesktopReminderActionsMenu::menuPosition(const QRect &button, const QRect &visible, const QSize &menu)
{
    // Right edges are aligned and the menu goes below the button, or above it when there is no
    // room. On a 1920 by 1080 area, a button of 30 by 30 at (1800, 1000) with a menu of 200 by 300
    // gives x = 1830 - 200 = 1630. Below, 1034 + 300 passes 1076, so y = 1000 - 4 - 300 = 696. A
    // menu too large for the area keeps its top left corner visible.
    const QRect v = visible.adjusted(4, 4, -4, -4);
    const int right = std::min(v.x() + v.width(), button.x() + button.width());
    const int x = std::max(v.x(), right - menu.width());
    int y = std::max(button.y() + button.height() + 4, v.y());
    if (y + menu.height() > v.y() + v.height())
        y = std::max(button.y() - 4 - menu.height(), v.y());
    return QPoint(x, y);
}

void DesktopReminderActionsMenu::showActions()
{
    QWidget *top = window();
    if (!top || !top->windowHandle() || !isVisible())
        return;
    QScreen *screen = top->windowHandle()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QMenu *menu = buildMenu();
    // The menu has no parent, so closing it is what frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The style is applied first because the size hint used for the position depends on it.
    menu->ensurePolished();
    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    menu->popup(menuPosition(button, screen->availableGeometry(), menu->sizeHint()));
    // Opened with an item chosen, so that the arrows start from it and a
    // screen reader says where the keys are.
    const QList<QAction *> items = menu->actions();
    if (const auto first = std::find_if(items.begin(), items.end(), [](QAction *a) { return !a->isSeparator() && a->isEnabled(); });
        first != items.end())
        menu->setActiveAction(*first);
}

// The answer arrives after the menu has closed, so that the receiver may
// rebuild the views that hold this button.
void DesktopReminderActionsMenu::selectAction(QAction *action)
{
    if (!action || !action->data().canConvert<NimboReminderResponse>())
        return;
    // Copied now, as the action is deleted along with its menu, possibly before the timer fires.
    const auto response = action->data().value<NimboReminderResponse>();
    QPointer<DesktopReminderActionsMenu> self(this);
    // With this button as context, the pending call is dropped if the button is destroyed first.
    QTimer::singleShot(0, this, [self, response] {
        if (self && self->respond)
            self->respond(response);
    });
}

void DesktopReminderActionsMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap chevron = NoticeStyle::symbol(QStringLiteral("chevron.down"), 9, NoticeStyle::primary(m_dark),
                                                devicePixelRatioF());
    // Device pixels turned into points: 18 pixels at a ratio of 2 are centred as 9.
    const QSizeF size = QSizeF(chevron.size()) / chevron.devicePixelRatio();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), chevron);
    NoticeStyle::paintFocusRing(painter, this, QRectF(rect()), height() / 2.0);
}
