/*
 * Shows or hides a column of sections beneath a title button. The constructor builds the details,
 * the button and the header and places them in the card's stack; a click then runs
 * toggleDisclosure, which flips isExpanded, lets updateDisclosure bring the view in line and
 * reports the change. The chevron, the details' visibility and the accessible state are all
 * derived from isExpanded.
 */
#include "main/settings/SettingsDisclosure.h"

#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsControls.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A 12 × 12 chevron drawn as a template (it takes the button's text colour).
QIcon chevron(bool down)
{
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    // Both shapes are the same chevron with x and y swapped.
    if (down) {
        path.moveTo(2.5, 4.5);
        path.lineTo(6, 8);
        path.lineTo(9.5, 4.5);
    } else {
        path.moveTo(4.5, 2.5);
        path.lineTo(8, 6);
        path.lineTo(4.5, 9.5);
    }
    painter.drawPath(path);
    painter.end();
    QIcon icon(QPixmap::fromImage(image));
    icon.setIsMask(true);
    return icon;
}
} // namespace

const QIcon &SettingsDisclosure::collapsedIcon()
{
    // Built on first use and then shared by the disclosures; a pixmap cannot be made before the
    // application object exists.
    static const QIcon icon = chevron(false);
    return icon;
}

const QIcon &SettingsDisclosure::expandedIcon()
{
    static const QIcon icon = chevron(true);
    return icon;
}

SettingsDisclosure::SettingsDisclosure(const QString &title, const QList<QWidget *> &sections,
                                       QWidget *trailingAccessory, QWidget *parent)
    : SettingsCard(parent), m_toggle(new QToolButton), m_details(new QWidget)
{
    SettingsAccessibility::setRole(m_toggle, QAccessible::Button);

    // 2. The card.
    stack()->setSpacing(10);
    stack()->setContentsMargins(14, 9, 14, 9);
    setCornerRadius(9);

    // 3. The details.
    auto *detailsLayout = new QVBoxLayout(m_details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->setSpacing(13);
    for (QWidget *section : sections)
        detailsLayout->addWidget(section);

    // 4. The title button.
    m_toggle->setText(title);
    m_toggle->setFont(settingsFont(13));
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setIconSize(QSize(12, 12));
    // At least 24, and as tall as its text in the language's font needs (the
    // taller lines of Chinese, Japanese and Korean at any density).
    m_toggle->setMinimumHeight(std::max(24, m_toggle->sizeHint().height()));
    m_toggle->setAccessibleName(title);
    connect(m_toggle, &QToolButton::clicked, this, &SettingsDisclosure::toggleDisclosure);

    // 5. The header.
    QWidget *header = m_toggle;
    if (trailingAccessory) {
        // A fixed width leaves the spare room to the stretch below, which pushes the accessory to
        // the right edge.
        trailingAccessory->setSizePolicy(QSizePolicy::Fixed, trailingAccessory->sizePolicy().verticalPolicy());
        header = new QWidget;
        auto *line = new QHBoxLayout(header);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(m_toggle);
        line->addStretch(1);
        line->addWidget(trailingAccessory, 0, Qt::AlignVCenter);
    }

    // 6.
    stack()->addWidget(header);
    stack()->addWidget(m_details);

    // 7.
    updateDisclosure();
}

void SettingsDisclosure::updateDisclosure()
{
    // Hiding the details explicitly keeps them hidden when the card itself is shown later.
    m_details->setHidden(!isExpanded);
    m_toggle->setIcon(isExpanded ? expandedIcon() : collapsedIcon());
    SettingsAccessibility::setExpanded(m_toggle, isExpanded);
}

void SettingsDisclosure::toggleDisclosure()
{
    // State and view change before the callback, so the owner sees the new state. The card must
    // outlive the callback, because m_toggle is used after it.
    isExpanded = !isExpanded;
    updateDisclosure();
    if (onExpansionChange)
        onExpansionChange(isExpanded);
    if (QAccessible::isActive()) {
        // The flags name the states that changed, not their new values; expanded and collapsed
        // flip together, so both are set.
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(m_toggle, changed);
        QAccessible::updateAccessibility(&event);
    }
}
