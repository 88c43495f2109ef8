#pragma once

#include "main/styles/NimboColor.h"
#include "main/styles/StyleEnumerations.h"

#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <optional>

// The custom text of a cover and how it is drawn and brought onto the cover.
struct NimboTextConfiguration
{
    static constexpr int kMaxTextCharacters = 512;

    bool enabled = false;
    bool usesBusyMacMessage = false;
    std::optional<QString> customText;
    NimboTextPosition position = NimboTextPosition::automatic;
    QPointF customPosition{0.5, 0.5};
    double letterSpacing = 0;
    double lineSpacing = 7;
    NimboTextOrientation orientation = NimboTextOrientation::horizontal;
    std::optional<QString> fontFamily;
    NimboColor color{0.96, 0.96, 0.98};
    double size = 40;
    NimboTextWeight weight = NimboTextWeight::regular;
    bool italic = false;
    bool underlined = false;
    bool struckThrough = false;
    bool shadowEnabled = true;
    double shadowAngle = 90;
    NimboColor shadowColor = NimboColor::black();
    double opacity = 1;
    NimboTextEffect effect = NimboTextEffect::fixed;
    NimboTypewriterSpeed typewriterSpeed = NimboTypewriterSpeed::standard;
    bool typewriterLoops = false;
    double typewriterLoopInterval = 5;

    bool operator==(const NimboTextConfiguration &) const = default;

    // Never fails: each field comes from its key, or its default.
    static NimboTextConfiguration fromSaved(const QVariantMap &saved);
    QVariantMap saved() const;

    // The custom text, else the localised built-in message.
    QString text() const;
    // Keeps the first 512 characters; an empty string stays an empty text.
    void setText(const QString &text);
};
