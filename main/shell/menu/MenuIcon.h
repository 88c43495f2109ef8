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
    // The localised name the settings offer it under.
    QString title() const;

    // A picture file made into a custom icon: at most 5,000,000 bytes, the
    // first image as a PNG thumbnail of at most 64 pixels on its longer side
    // (orientation applied); none when any step fails.
    static std::optional<QByteArray> importImage(const QString &path);

    // The status item image, in its keep-awake variant when asked; `custom`
    // decodes `customData`. Null when no image can be made.
    QIcon image(bool keepingAwake, const QByteArray &customData = QByteArray()) const;

private:
    Value m_value;
};
