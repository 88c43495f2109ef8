/*
 * Reads the stored values on construction and writes them back only when restore() is called, not
 * on destruction; the defaults are held by reference and must still exist then.
 */
#include "main/self-check/NimboSavedSettings.h"

#include "platform/UserDefaults.h"

NimboSavedSettings::NimboSavedSettings(UserDefaults &defaults, const QStringList &keys)
    : m_defaults(defaults)
{
    for (const QString &key : keys)
        m_saved.append({key, defaults.containsPersistent(key) ? std::optional(defaults.value(key)) : std::nullopt});
}

void NimboSavedSettings::restore() const
{
    for (const auto &[key, value] : m_saved) {
        if (value)
            m_defaults.setValue(key, *value);
        else
            m_defaults.remove(key);
    }
}
