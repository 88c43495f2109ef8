#include "main/styles/views/NimboAccessibilityDisplayOptions.h"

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
