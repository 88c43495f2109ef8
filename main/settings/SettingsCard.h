#pragma once

#include "main/settings/SettingsPalette.h"

#include <QBoxLayout>
#include <QWidget>

#include <optional>

// A vertical (or horizontal) stack of views painted as a rounded card in its
// surface colour; the page kit's builders set its spacing, insets and radius.
class SettingsCard : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr);

    // The card's layout as it is now: a caller may have replaced it, so it is
    // asked for each time. Nothing when the card's layout is not a box layout.
    QBoxLayout *stack() const { return qobject_cast<QBoxLayout *>(layout()); }
    // A card left without any layout gets a new stack first.
    void addArrangedView(QWidget *view);

    // The palette colour of the surface (group by default).
    SettingsPalette::Adaptive surfaceColor() const { return m_surface; }
    void setSurfaceColor(const SettingsPalette::Adaptive &color);
    // A fixed colour, for example transparent for a borderless card.
    void setSurfaceColor(const QColor &color);
    QColor resolvedSurfaceColor() const;

    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QBoxLayout *makeStack();

    SettingsPalette::Adaptive m_surface;
    std::optional<QColor> m_fixedSurface;
    qreal m_cornerRadius = 0;
};
