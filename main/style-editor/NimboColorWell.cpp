#include "main/style-editor/NimboColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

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
        QObject::connect(panel(), &QColorDialog::currentColorChanged, panel(), [](const QColor &color) {
            if (activeWell() && panel() && panel()->isVisible())
                activeWell()->choose(color);
        });
    }
    return panel();
}

bool NimboColorWell::isActive() const { return activeWell() == this && panel() && panel()->isVisible(); }

void NimboColorWell::activate()
{
    QColorDialog *dialog = sharedPanel();
    activeWell() = nullptr;
    dialog->setCurrentColor(m_color.toQColor());
    activeWell() = this;
    dialog->setWindowTitle(accessibleName());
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
