#include "main/style-editor/NimboColorWell.h"

#include <QColorDialog>
#include <QScreen>
#include <QWindow>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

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
        // A floating panel: a click on the window it serves (a modal editor
        // among them) must not bury it while it is open.
        panel()->setWindowFlag(Qt::WindowStaysOnTopHint);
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

bool NimboColorWell::isActive() const { return activeWell() == this && panel() && panel()->isVisible(); }

QRect NimboColorWell::besideWindow(QSize panel, const QRect &owner, const QRect &well, const QRect &available)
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
    // No room beside it: at the screen's edge on the side with more room,
    // below the well (and the tabs above it), else just above the well.
    const bool right = available.right() - owner.right() >= owner.left() - available.left();
    const int edgeX = right ? available.right() + 1 - panel.width() : available.left();
    int edgeY = well.bottom() + 1 + kGap;
    if (edgeY + panel.height() > available.bottom() + 1)
        edgeY = well.top() - kGap - panel.height();
    edgeY = std::clamp(edgeY, available.top(), std::max(available.top(), available.bottom() + 1 - panel.height()));
    return QRect(QPoint(edgeX, edgeY), panel);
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
        const Qt::WindowFlags flags = dialog->windowFlags();
        dialog->hide();
        dialog->setParent(owner, flags);
    }
    if (!dialog->isVisible()) {
        // The frame of an earlier showing; before the first, none is known.
        const QRect inner = dialog->geometry(), outerBefore = dialog->frameGeometry();
        const QMargins frame(inner.left() - outerBefore.left(), inner.top() - outerBefore.top(),
                             outerBefore.right() - inner.right(), outerBefore.bottom() - inner.bottom());
        const QSize size = dialog->size().expandedTo(dialog->sizeHint());
        const QScreen *screen = owner->screen();
        const QRect available = screen ? screen->availableGeometry() : QRect(owner->frameGeometry().topLeft(), size);
        const QRect outer = besideWindow(size.grownBy(frame), owner->frameGeometry(), QRect(mapToGlobal(QPoint(0, 0)), this->size()),
                                         available);
        dialog->move(outer.topLeft());
    }
    dialog->show();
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
