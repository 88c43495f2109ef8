#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// A saved display setup: for one exact group of connected displays, the work
// display, the displays taken into rest, the default style and each
// display's style, with a name and an icon.
struct NimboWorkplace
{
    enum class Icon { displays, office, home, library, cafe, coworking, studio, travel };
    static QList<Icon> allIcons();
    static QString rawValue(Icon icon);
    static std::optional<Icon> iconFromRaw(const QString &raw);
    static QString title(Icon icon);
    static QString symbolName(Icon icon);

    QUuid id;
    QString name;
    // The fingerprint of the display group.
    QStringList displayIDs;
    std::optional<QString> workDisplayID;
    std::optional<QSet<QString>> restDisplayIDs;
    std::optional<QUuid> defaultStyleID;
    QHash<QString, QUuid> assignments;
    std::optional<QString> iconID;

    bool operator==(const NimboWorkplace &) const = default;

    // `iconID` as an icon; `displays` when absent or unknown.
    Icon icon() const;
    // The canonical form of a display group: the identifiers sorted; none for
    // an empty group, a repeated identifier or one that is no UUID.
    static std::optional<QStringList> fingerprint(const QStringList &identifiers);
    // The display's style when it still exists.
    std::optional<QUuid> availableAssignment(const QString &display, const QSet<QUuid> &styles) const;

    QJsonObject toJson() const;
    // Throws NimboModeDecodingError.
    static NimboWorkplace fromJson(const QJsonValue &value);
};
