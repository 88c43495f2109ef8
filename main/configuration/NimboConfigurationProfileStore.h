#pragma once

#include "main/configuration/NimboConfigurationProfile.h"

#include <QList>

#include <mutex>

class UserDefaults;

// The profiles kept in the settings store as one JSON array under
// "nimboConfigurationProfiles". Nothing in the program adds to the list; it
// is read, shown and shortened. Callers hold lock() around every load; a
// deletion holds it for its whole cycle.
class NimboConfigurationProfileStore
{
public:
    static constexpr const char *kDefaultsKey = "nimboConfigurationProfiles";

    explicit NimboConfigurationProfileStore(UserDefaults &defaults) : m_defaults(defaults) {}

    static std::mutex &lock();

    // Newest first; equal dates keep their stored order. Throws.
    QList<NimboConfigurationProfile> load() const;
    // Replaces the whole list; nothing is written on failure. Throws.
    void store(const QList<NimboConfigurationProfile> &profiles);
    // Removes the profile equal to the given one in every field. Throws
    // profileChanged when there is none.
    void remove(const NimboConfigurationProfile &profile);

private:
    UserDefaults &m_defaults;
};
