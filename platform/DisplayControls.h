#pragma once

#include <QString>
#include <QStringList>

// What the session lets a program do to whole displays, beside backlights
// and DDC/CI (which go to the hardware on every session). X11 allows all of
// it; a Wayland compositor only what its protocols or services offer.
struct DisplayControls
{
    // A black veil over a display, above everything and passing input.
    bool dimming = true;
    // The display's transfer (gamma) table: software contrast.
    bool gamma = true;
    // Switching a display's power (DPMS) off and on.
    bool displayPower = true;
    // The list of modes a display offers.
    bool modeList = true;
    // How each offered control is reached, for the log: protocol or service names.
    QStringList means;

    // "dimming, gamma, display power, modes" as offered, or "none".
    QString offeredText() const
    {
        QStringList parts;
        if (dimming)
            parts << QStringLiteral("dimming");
        if (gamma)
            parts << QStringLiteral("gamma");
        if (displayPower)
            parts << QStringLiteral("display power");
        if (modeList)
            parts << QStringLiteral("modes");
        return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
    }
};
