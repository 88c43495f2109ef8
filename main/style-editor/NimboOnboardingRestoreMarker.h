#pragma once

#include "main/covers/RestoreButtonStyle.h"

#include <QFont>
#include <QWidget>

#include <optional>

// The miniature restore button a preview canvas shows where the real one
// would sit; clicks pass through it to the views beneath.
class NimboOnboardingRestoreMarker : public QWidget
{
public:
    explicit NimboOnboardingRestoreMarker(RestoreButtonStyle style, QWidget *parent = nullptr);

    bool hasSymbol() const { return m_symbol.has_value(); }
    const QString &title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const std::optional<RestoreButtonStyle> m_symbol;
    const QString m_title;
    const QFont m_sampleFont;
};
