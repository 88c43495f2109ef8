#pragma once

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

// The menu-bar icon chosen in the settings ("menuIcon"); raw values are the
// case names.
class MenuIcon
{
public:
    enum Value {
        nightMist, moon, sunset, halfDark, nimbo, lightsOut, closedCurtains, topNimbo, bottomNimbo,
        coveredScreen, hiddenScreen, screenDown, dualDisplays, hiddenStack, privacy, custom
    };

    constexpr MenuIcon(Value v = nightMist) : m_value(v) {}
    constexpr operator Value() const { return m_value; }

    static QList<MenuIcon> allCases();
    // Exact match; any other string gives none.
    static std::optional<MenuIcon> fromRawValue(const QString &raw);
    QString rawValue() const;

    // The status item image, in its keep-awake variant when asked; `custom`
    // decodes `customData`. Null when no image can be made.
    QIcon image(bool keepingAwake, const QByteArray &customData = QByteArray()) const;

private:
    Value m_value;
};
