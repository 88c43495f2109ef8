#include "main/style-editor/NimboColorWell.h"

#include "platform/DisplaySystem.h"

#include <QApplication>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

QPointer<QColorDialog> &panel()
{
    static QPointer<QColorDialog> shared;
    return shared;
}

QPointer<NimboColorWell> &activeWell()
{
    static QPointer<NimboColorWell> well;
    return well;
}

QPointer<DisplaySystem> &panelPlacement()
{
    static QPointer<DisplaySystem> displays;
    return displays;
}

std::function<QList<QScreen *>()> &coveredScreens()
{
    static std::function<QList<QScreen *>()> covered;
    return covered;
}

// Raises the panel again as the window it serves is activated: openbox
// raises a modal window above the tool windows it holds. xfwm4 gives the
// keyboard to a window that asks to be raised: unless the person chose the
// panel meanwhile (a press comes just after the window manager's activation),
// the window just chosen gets it back.
class RaiseWithOwner : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) {
            if (m_raisedFor && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == panel())
                stopHandingBack();
            return false;
        }
        if (type != QEvent::WindowActivate || !panel() || !panel()->isVisible()
            || QGuiApplication::platformName() != QLatin1String("xcb"))
            return false;
        if (watched == panel()) {
            if (m_raisedFor && m_raised.isValid() && m_raised.elapsed() < 500)
                QTimer::singleShot(100, this, [this] {
                    if (!m_raisedFor)
                        return;
                    m_handingBack = true;
                    m_raisedFor->activateWindow();
                    stopHandingBack();
                });
            else
                stopHandingBack();
        } else if (panel()->parentWidget() == watched) {
            if (std::exchange(m_handingBack, false))
                return false;
            m_raisedFor = static_cast<QWidget *>(watched);
            m_raised.start();
            qApp->installEventFilter(this);
            QTimer::singleShot(1000, this, [this] {
                if (m_raised.elapsed() >= 1000)
                    stopHandingBack();
            });
            panel()->raise();
        }
        return false;
    }

private:
    void stopHandingBack()
    {
        m_raisedFor = nullptr;
        qApp->removeEventFilter(this);
    }

    QPointer<QWidget> m_raisedFor;
    QElapsedTimer m_raised;
    bool m_handingBack = false;
};

} // namespace

NimboColorWell::NimboColorWell(QWidget *parent) : QPushButton(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &NimboColorWell::activate);
}

NimboColorWell::~NimboColorWell()
{
    if (activeWell() == this)
        orderOutSharedPanel();
}

QSize NimboColorWell::sizeHint() const { return {44, 24}; }

void NimboColorWell::setColor(const NimboColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void NimboColorWell::choose(const QColor &color)
{
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return;
    setColor(NimboColor{rgb.redF(), rgb.greenF(), rgb.blueF()});
    emit colorChosen();
}

QColorDialog *NimboColorWell::sharedPanel()
{
    if (!panel()) {
        panel() = new QColorDialog;
        panel()->setOption(QColorDialog::NoButtons);
        panel()->setOption(QColorDialog::DontUseNativeDialog);
        panel()->setAttribute(Qt::WA_DeleteOnClose, false);
        // A dialog of the window it serves (see activate()), which the window
        // manager keeps above that window, a modal editor among them (openbox
        // with the displays' help); xfwm4 buries a panel kept above every
        // window under the modal one.
        panel()->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        QObject::connect(panel(), &QColorDialog::currentColorChanged, panel(), [](const QColor &color) {
            // A well on a page or tab no longer shown takes nothing.
            if (activeWell() && !activeWell()->isVisible())
                activeWell()->deactivate();
            if (activeWell() && panel() && panel()->isVisible())
                activeWell()->choose(color);
        });
    }
    return panel();
}

void NimboColorWell::setPanelPlacement(DisplaySystem *displays) { panelPlacement() = displays; }

void NimboColorWell::setCoveredScreens(std::function<QList<QScreen *>()> covered) { coveredScreens() = std::move(covered); }

bool NimboColorWell::isActive() const { return activeWell() == this && panel() && panel()->isVisible(); }

QRect NimboColorWell::besideWindow(QSize panel, const QRect &owner, const QRect &well, const QRect &available,
                                   const QList<QRect> &others)
{
    constexpr int kGap = 12;
    const int y = std::clamp(owner.top(), available.top(), std::max(available.top(), available.bottom() + 1 - panel.height()));
    const int x = std::clamp(owner.left(), available.left(), std::max(available.left(), available.right() + 1 - panel.width()));
    const QList<QRect> candidates{
        QRect(QPoint(owner.right() + 1 + kGap, y), panel), QRect(QPoint(owner.left() - kGap - panel.width(), y), panel),
        QRect(QPoint(x, owner.bottom() + 1 + kGap), panel), QRect(QPoint(x, owner.top() - kGap - panel.height()), panel)};
    for (const QRect &candidate : candidates)
        if (available.contains(candidate))
            return candidate;
    // At the near edge of a screen beside this one (at twice the density a
    // window may take most of its screen while the next one is free).
    for (const QRect &other : others) {
        const int top = std::clamp(owner.top(), other.top(), std::max(other.top(), other.bottom() + 1 - panel.height()));
        QRect candidate;
        if (other.left() > available.right())
            candidate = QRect(QPoint(std::max(owner.right() + 1 + kGap, other.left()), top), panel);
        else if (other.right() < available.left())
            candidate = QRect(QPoint(std::min(owner.left() - kGap - panel.width(), other.right() + 1 - panel.width()), top), panel);
        if (!candidate.isNull() && other.contains(candidate))
            return candidate;
    }
    // No room beside it: at the screen's edge on the side with more room,
    // below the well (and the tabs above it), else just above the well.
    const bool right = available.right() - owner.right() >= owner.left() - available.left();
    const int edgeX = right ? available.right() + 1 - panel.width() : available.left();
    int edgeY = well.bottom() + 1 + kGap;
    if (edgeY + panel.height() > available.bottom() + 1)
        edgeY = well.top() - kGap - panel.height();
    edgeY = std::clamp(edgeY, available.top(), std::max(available.top(), available.bottom() + 1 - panel.height()));
    QRect placed(QPoint(edgeX, edgeY), panel);
    // A screen too short for it above or below the well: beside the well.
    if (placed.intersects(well)) {
        if (well.right() + 1 + kGap + panel.width() <= available.right() + 1)
            placed.moveLeft(well.right() + 1 + kGap);
        else if (well.left() - kGap - panel.width() >= available.left())
            placed.moveLeft(well.left() - kGap - panel.width());
    }
    return placed;
}

void NimboColorWell::activate()
{
    QColorDialog *dialog = sharedPanel();
    activeWell() = nullptr;
    dialog->setCurrentColor(m_color.toQColor());
    activeWell() = this;
    dialog->setWindowTitle(accessibleName());
    // The panel belongs to the window of the well: the window manager keeps it
    // above that window, where it opens beside it, clear of the well and tabs.
    QWidget *owner = window();
    if (dialog->parentWidget() != owner) {
        static RaiseWithOwner *const raiser = new RaiseWithOwner(qApp);
        if (dialog->parentWidget())
            dialog->parentWidget()->removeEventFilter(raiser);
        const Qt::WindowFlags flags = dialog->windowFlags();
        dialog->hide();
        dialog->setParent(owner, flags);
        owner->installEventFilter(raiser);
        dialog->installEventFilter(raiser);
    }
    if (!dialog->isVisible()) {
        // Before its first showing the panel has only a default size, larger
        // than it opens at, and no frame: it takes the size it will show at
        // and the frame the window manager gave its window.
        const bool shownBefore = dialog->property("nimboShown").toBool();
        if (!shownBefore)
            dialog->adjustSize();
        const auto frameOf = [](const QWidget *window) {
            const QRect inner = window->geometry(), outer = window->frameGeometry();
            return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                            outer.bottom() - inner.bottom());
        };
        const QMargins frame = frameOf(shownBefore ? static_cast<QWidget *>(dialog) : owner);
        const QSize size = dialog->size().expandedTo(dialog->minimumSizeHint());
        // Where the owner really lies, where the toolkit cannot tell (Wayland).
        std::optional<QRect> shown;
        if (panelPlacement())
            shown = panelPlacement()->shownFrame(owner);
        const QRect ownerFrame = shown.value_or(owner->frameGeometry());
        const QPoint wellAt = ownerFrame.topLeft() + (owner->geometry().topLeft() - owner->frameGeometry().topLeft())
                              + mapTo(owner, QPoint(0, 0));
        const QScreen *screen = shown ? QGuiApplication::screenAt(ownerFrame.center()) : nullptr;
        if (!screen)
            screen = owner->screen();
        const QRect available = screen ? screen->availableGeometry() : QRect(ownerFrame.topLeft(), size);
        // Never beside it on a screen a cover hides.
        const QList<QScreen *> covered = coveredScreens() ? coveredScreens()() : QList<QScreen *>();
        QList<QRect> others;
        for (const QScreen *other : QGuiApplication::screens())
            if (other != screen && !covered.contains(other))
                others << other->availableGeometry();
        const QRect outer = besideWindow(size.grownBy(frame), ownerFrame, QRect(wellAt, this->size()), available, others);
        // Placed by the session only from where it shows the owner: a place
        // worked out from where the toolkit guesses it would be wrong.
        if (shown)
            panelPlacement()->placeWindow(dialog, outer.topLeft());
        else
            dialog->move(outer.topLeft());
    }
    dialog->show();
    if (panelPlacement())
        panelPlacement()->keepAboveItsOwner(dialog->windowHandle());
    dialog->setProperty("nimboShown", true);
    dialog->raise();
    update();
}

void NimboColorWell::deactivate()
{
    if (activeWell() == this) {
        activeWell() = nullptr;
        update();
    }
}

void NimboColorWell::orderOutSharedPanel()
{
    if (panel())
        panel()->hide();
    activeWell() = nullptr;
}

void NimboColorWell::hideEvent(QHideEvent *event)
{
    QPushButton::hideEvent(event);
    // Its page or tab went away: the panel no longer writes here. A window
    // minimised keeps its well.
    if (!event->spontaneous())
        deactivate();
}

void NimboColorWell::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath swatch;
    swatch.addRoundedRect(QRectF(rect()).adjusted(6, 5, -6, -5), 3, 3);
    painter.fillPath(swatch, m_color.toQColor());
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(swatch);
}
