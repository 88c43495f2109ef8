/*
 * Fills a small tool window with a brightness row and a contrast row per display and places it on
 * screen. rebuild() sorts the old rows into busy and idle, empties the layout, then puts busy rows
 * back where their control still exists and creates the rest. The rows reach the menu object
 * through callbacks that check it is still there. showNear() only sizes, places and shows the
 * window, so its content is whatever the last rebuild() left.
 */
#include "main/displays/NimboBrightnessPopup.h"

#include "main/displays/NimboBrightnessRow.h"
#include "main/displays/NimboBrightnessSlider.h"
#include "main/displays/NimboDisplayBrightnessMenu.h"
#include "main/shell/Localization.h"
#include "main/shell/WindowCloseKeys.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Identifies a row across rebuilds. The display id is part of it, so a display that returns under
// another id does not match its old row, which is then retired.
QString controlKey(const NimboDisplayBrightness::Target &t, NimboDisplayBrightness::Feature f)
{
    return QStringLiteral("%1|%2|%3").arg(t.identifier).arg(t.id).arg(int(f));
}

} // namespace

NimboBrightnessPopup::NimboBrightnessPopup(NimboDisplayBrightnessMenu &menu, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_menu(menu)
{
    setWindowTitle(L("显示器调节"));
    WindowCloseKeys::install(this);
    // Closing only hides the window, so the same object can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(4);
}

QList<NimboBrightnessRow *> NimboBrightnessPopup::rows() const
{
    return findChildren<NimboBrightnessRow *>(Qt::FindDirectChildrenOnly);
}

// The rebuild is queued because it deletes child widgets, which must not happen while the event is
// still being handled. A hidden window is left as it is.
void NimboBrightnessPopup::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // An open window follows a change of the interface language at once.
    if (event->type() == QEvent::LanguageChange && isVisible())
        QMetaObject::invokeMethod(this, &NimboBrightnessPopup::rebuild, Qt::QueuedConnection);
}

void NimboBrightnessPopup::rebuild()
{
    setWindowTitle(L("显示器调节"));
    // 1. Rows worth keeping: those with a write or read-back under way.
    QHash<QString, NimboBrightnessRow *> busy;
    for (NimboBrightnessRow *row : rows()) {
        if (row->isBusy()) {
            busy.insert(controlKey(row->display(), row->feature()), row);
        } else {
            // deleteLater() leaves the row alive until control is back in the event loop, so it is
            // retired first.
            row->retire();
            row->deleteLater();
        }
        // Busy rows must leave the layout too: the next loop deletes the widget of every item it
        // finds there.
        m_layout->removeWidget(row);
    }
    // 2.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Handles the busy rows nobody took back, because their display is gone or nothing can be
    // adjusted. Both ways out of this method call it.
    const auto retireLeft = [&busy] {
        for (NimboBrightnessRow *row : std::as_const(busy)) {
            row->retire();
            row->deleteLater();
        }
    };
    // 3.
    if (!m_menu.canAdjust())
        return retireLeft();
    const QList<NimboDisplayBrightness::Target> adjustable = m_menu.adjustableTargets();
    // Rows may outlive the menu object, so their callbacks hold a guarded pointer, and a copy of
    // the target instead of a reference into the list.
    QPointer<NimboDisplayBrightnessMenu> menu(&m_menu);
    bool first = true;
    for (const NimboDisplayBrightness::Target &t : adjustable) {
        if (!first) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            m_layout->addWidget(line);
        }
        first = false;
        for (auto feature : {NimboDisplayBrightness::Feature::brightness, NimboDisplayBrightness::Feature::contrast}) {
            // take() also removes the row from `busy`, so what remains at the end is exactly what
            // retireLeft() has to drop.
            if (NimboBrightnessRow *kept = busy.take(controlKey(t, feature))) {
                m_layout->addWidget(kept);
                continue;
            }
            const NimboDisplayBrightnessMenu::Control control{t.identifier, t.id, feature};
            NimboBrightnessRow::Callbacks callbacks;
            callbacks.canAdjust = [menu, t] {
                // Evaluated whenever the row asks, so a scene that starts after the rebuild blocks
                // the row as well.
                return menu && menu->canAdjust() && !menu->scenes().isBusy() && menu->canAdjustTarget(t);
            };
            // Contrast rows leave this callback empty, so a contrast change is not reported as a
            // manual brightness change.
            if (feature == NimboDisplayBrightness::Feature::brightness)
                callbacks.onManualChange = [menu, t] {
                    if (menu)
                        menu->reportManualChange(t);
                };
            callbacks.saveReading = [menu, control](std::optional<NimboDisplayBrightness::Level> level) {
                if (menu)
                    menu->saveReading(control, level);
            };
            const QString title = feature == NimboDisplayBrightness::Feature::brightness ? t.name : L("对比度");
            auto *row = new NimboBrightnessRow(m_menu.brightness(), t, feature, title, callbacks, this);
            // A cached reading shows at once; the slider waits for the row's own fresh one.
            if (const auto cached = m_menu.reading(control)) {
                row->render(*cached, false);
                row->slider()->setEnabled(false);
            }
            m_layout->addWidget(row);
        }
    }
    // 6.
    if (adjustable.isEmpty()) {
        auto *none = new QLabel(L("没有检测到在线显示器"), this);
        none->setContentsMargins(16, 8, 16, 8);
        none->setEnabled(false);
        m_layout->addWidget(none);
    }
    // 12.
    retireLeft();
    // Rows added to an open window would show only on the next turn, and the
    // window would take the size of one without them (too narrow for the
    // longer words of another language).
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget *widget = m_layout->itemAt(i)->widget();
        // The attribute marks widgets that were shown or hidden on purpose; those keep their
        // state.
        if (widget && widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            widget->show();
    }
    adjustSize();
}

// Keeps the window inside the available area of the screen under `point`. With an area from 0 to
// 1919, a window 300 wide at x 1800 would end at 2099, so it moves left to 1620.
void NimboBrightnessPopup::showNear(const QPoint &point)
{
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(point);
    // A point may lie on no screen, for instance in a gap between two monitors.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect frame(point, size());
    if (screen) {
        const QRect area = screen->availableGeometry();
        frame.moveRight(std::min(frame.right(), area.right()));
        frame.moveBottom(std::min(frame.bottom(), area.bottom()));
        // Left and top come last so that they win when the window is larger than the area: 2000
        // wide on 0 to 1919 gives a left edge of -80, which becomes 0.
        frame.moveLeft(std::max(frame.left(), area.left()));
        frame.moveTop(std::max(frame.top(), area.top()));
    }
    move(frame.topLeft());
    show();
    raise();
    activateWindow();
}
