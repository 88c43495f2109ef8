#include "main/styles/views/NimboAccessibilityDisplayOptions.h"

#include "platform/DesktopAccessibility.h"

NimboAccessibilityDisplayOptions &NimboAccessibilityDisplayOptions::shared()
{
    static NimboAccessibilityDisplayOptions options;
    return options;
}

void NimboAccessibilityDisplayOptions::setShouldReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    emit changed();
}

void NimboAccessibilityDisplayOptions::follow(DesktopAccessibility *desktop)
{
    if (m_desktop)
        disconnect(m_desktop, nullptr, this, nullptr);
    m_desktop = desktop;
    if (!desktop)
        return;
    connect(desktop, &DesktopAccessibility::changed, this,
            [this, desktop] { setShouldReduceMotion(desktop->reducesMotion()); });
    setShouldReduceMotion(desktop->reducesMotion());
}
