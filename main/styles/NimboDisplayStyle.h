#pragma once

#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboClockConfiguration.h"
#include "main/styles/NimboStyle.h"
#include "main/styles/NimboTextConfiguration.h"
#include "main/styles/OverlayEnumerations.h"

#include <QByteArray>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <optional>

// A named look for a cover: background with its appearance, custom text,
// clock, and the overlay-card choices (none = follow the global setting).
struct NimboDisplayStyle
{
    QUuid id;
    QString name;
    NimboStyle background = NimboStyle::frosted;
    bool usesLegacyRandomBackground = false;
    NimboAppearance appearance;
    NimboTextConfiguration text;
    NimboClockConfiguration clock;
    std::optional<bool> showsEvents;
    std::optional<bool> showsReminders;
    std::optional<bool> showsPlayer;
    std::optional<bool> showsBattery;
    std::optional<bool> showsAppReminders;
    std::optional<NimboOverlayCardPosition> agendaPosition;
    std::optional<NimboOverlayCardPosition> remindersPosition;
    std::optional<NimboOverlayCardPosition> playerPosition;
    std::optional<QPointF> agendaCustomPosition;
    std::optional<QPointF> remindersCustomPosition;
    std::optional<QPointF> playerCustomPosition;
    std::optional<NimboRestReminderPosition> batteryPosition;
    std::optional<NimboRestReminderPosition> appReminderPosition;

    bool operator==(const NimboDisplayStyle &) const = default;

    // A new style with a fresh identifier.
    explicit NimboDisplayStyle(const QString &name = QString());

    // None when "id", "name" or "background" is unusable.
    static std::optional<NimboDisplayStyle> fromSaved(const QVariantMap &saved);
    QVariantMap saved() const;
    // The keys that describe a style's look apart from its identity.
    static const QSet<QString> &savedStyleKeys();

    // ---- Share file (".nimbrellastyle") and profile form ----

    static constexpr qsizetype kMaxShareFileBytes = 65536;
    static constexpr int kMaxShareNameCharacters = 80;

    // Why a share file or profile form was refused.
    struct FormError
    {
        enum class Kind { invalidFile, unsupportedVersion, fileTooLarge, invalidDocument, system };
        Kind kind = Kind::invalidFile;
        QString detail; // the system's message for Kind::system
        QString localizedDescription() const;
    };

    // The share file's bytes (XML property list), empty with `error` on failure.
    QByteArray shareData(FormError *error = nullptr) const;
    static std::optional<NimboDisplayStyle> readShareFile(const QUrl &location, FormError *error = nullptr);
    // An untrusted share file: always a new style, without custom text or user media.
    static std::optional<NimboDisplayStyle> decodeShareData(const QByteArray &data, FormError *error = nullptr);

    // The profile form (binary property list) with identity, without media files.
    QByteArray configurationData(FormError *error = nullptr) const;
    static std::optional<NimboDisplayStyle> decodeConfigurationData(const QByteArray &data,
                                                                    FormError *error = nullptr);

    // The style dictionary reduced to what may travel to another user.
    static QVariantMap portableSettings(const QVariantMap &settings);
};
