// The rest countdown of a cover: where it goes, and the small panel above the
// cover that holds its extend button.
#include "main/covers/CoverWindow.h"

#include "main/rest/NimboRestCountdownView.h"

#include <QScreen>
#include <QVBoxLayout>

namespace {

// A see-through panel drawn inside the cover, as the restore controls are:
// whatever keeps the cover above other windows keeps it too, on every window
// manager and compositor, and it takes clicks where the cover lets them through.
QWidget *makeActionPanel(CoverWindow *cover, std::function<void()> onExtend)
{
    auto *panel = new QWidget;
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setObjectName(QStringLiteral("restCountdownAction"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *action = new NimboRestCountdownAction(std::move(onExtend), panel);
    // The panel is sized to the button; a button's own policy would keep it at no height.
    action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(action);
    panel->hide();
    cover->addControl(panel);
    return panel;
}

NimboRestCountdownAction *actionIn(const QWidget *panel)
{
    return panel ? panel->findChild<NimboRestCountdownAction *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

QRectF CoverWindow::restCardRegion(const QScreen *screen)
{
    if (!screen)
        return {};
    const QRectF frame = screen->geometry();
    const QRectF a = QRectF(screen->availableGeometry()).intersected(frame);
    // No display here reports a safe-area inset: the frame's top bounds it.
    const double top = std::max(frame.top(), a.top());
    const QRectF region(a.left(), top, a.width(), std::max(0.0, a.bottom() - top));
    return region.adjusted(20, 18, -20, -18);
}

void CoverWindow::placeOnSurface(QWidget *view, const QRectF &screenFrame)
{
    QWidget *surface = currentSurface();
    if (!surface || !view)
        return;
    const QRect local(surface->mapFromGlobal(screenFrame.topLeft().toPoint()), screenFrame.size().toSize());
    if (view->parentWidget() != surface) {
        view->setParent(surface);
        view->show();
    }
    if (view->geometry() != local)
        view->setGeometry(local);
    view->raise();
}

void CoverWindow::showRestCountdown(int seconds, int total, QScreen *screen, const QList<QRectF> &avoiding,
                                    std::function<void()> onExtend)
{
    // 1.
    if (!currentSurface() || !screen)
        return;
    // 2.
    NimboRestCountdownView *view = restCountdown ? restCountdown.data() : new NimboRestCountdownView();
    // 3.
    const QRectF region = restCardRegion(screen);
    // 4. (The battery card and agenda frames join with their cards.)
    QList<QRectF> obstacles;
    for (const QRect &r : textAndClockArtwork())
        obstacles.append(r);
    obstacles += avoiding;
    // 5, 6.
    const QSizeF screenSize = screen->geometry().size();
    bool withAction = true;
    std::optional<QRectF> frame =
        NimboRestCountdownView::placement(view->update(seconds, total, screenSize, true), region, obstacles);
    if (!frame) {
        withAction = false;
        frame = NimboRestCountdownView::placement(view->update(seconds, total, screenSize, false), region, obstacles);
    }
    if (!frame) {
        if (!restCountdown)
            delete view;
        removeRestCountdown();
        return;
    }
    // 7.
    placeOnSurface(view, *frame);
    restCountdown = view;
    // 8.
    if (!withAction) {
        if (restCountdownActionPanel) {
            restCountdownActionPanel->close();
            restCountdownActionPanel->deleteLater();
        }
        restCountdownActionPanel = nullptr;
        return;
    }
    // 9. An existing panel keeps its first callback.
    if (!actionIn(restCountdownActionPanel)) {
        if (restCountdownActionPanel)
            restCountdownActionPanel->deleteLater();
        restCountdownActionPanel = makeActionPanel(this, std::move(onExtend));
    }
    NimboRestCountdownAction *action = actionIn(restCountdownActionPanel);
    const QRectF local = view->placeAction(action);
    const QRect placed(mapFromGlobal(view->mapToGlobal(local.topLeft().toPoint())), local.size().toSize());
    if (restCountdownActionPanel->geometry() != placed) {
        restCountdownActionPanel->setGeometry(placed);
        restCountdownActionPanel->update();
    }
    updateRestCountdownActionVisibility();
}

void CoverWindow::removeRestCountdown()
{
    if (restCountdown) {
        restCountdown->hide();
        restCountdown->deleteLater();
    }
    restCountdown = nullptr;
    if (restCountdownActionPanel) {
        restCountdownActionPanel->close();
        restCountdownActionPanel->deleteLater();
    }
    restCountdownActionPanel = nullptr;
}

std::optional<QRectF> CoverWindow::restCountdownFrame() const
{
    if (!restCountdown || restCountdown->parentWidget() != currentSurface())
        return std::nullopt;
    return QRectF(restCountdown->mapToGlobal(QPoint(0, 0)), QSizeF(restCountdown->size()));
}

NimboRestCountdownAction *CoverWindow::restCountdownAction() const
{
    if (!restCountdownActionPanel || !restCountdownActionPanel->isVisible())
        return nullptr;
    return actionIn(restCountdownActionPanel);
}

void CoverWindow::updateRestCountdownActionVisibility()
{
    if (!restCountdownActionPanel)
        return;
    const QWidget *host = restCountdown ? restCountdown->parentWidget() : nullptr;
    const bool shown = isVisible() && !transitionStyle && host == currentSurface();
    if (shown && !restCountdownActionPanel->isVisible()) {
        restCountdownActionPanel->show();
        raiseControls();
    } else if (!shown && restCountdownActionPanel->isVisible()) {
        restCountdownActionPanel->hide();
    }
}
