/*
 * Keeps a table of panels by display identifier and answers brightness reads and writes from it.
 * The mutex guards the table, the failure switch and the write count; it is not recursive, so
 * brightness() leaves the locking to value().
 */
#include "platform/fake/FakeBacklight.h"

#include "platform/DisplaySystem.h"

void FakeBacklight::setPanel(const QString &displayIdentifier, double value, bool writable)
{
    QMutexLocker lock(&m_mutex);
    m_panels.insert(displayIdentifier, {value, writable});
}

void FakeBacklight::removePanel(const QString &displayIdentifier)
{
    QMutexLocker lock(&m_mutex);
    m_panels.remove(displayIdentifier);
}

void FakeBacklight::setFailsWrites(bool fails)
{
    QMutexLocker lock(&m_mutex);
    m_fails = fails;
}

std::optional<double> FakeBacklight::value(const QString &displayIdentifier) const
{
    QMutexLocker lock(&m_mutex);
    return m_panels.contains(displayIdentifier) ? std::optional<double>(m_panels.value(displayIdentifier).value) : std::nullopt;
}

int FakeBacklight::writes() const
{
    QMutexLocker lock(&m_mutex);
    return m_writes;
}

std::optional<double> FakeBacklight::brightness(const DisplayInfo &display)
{
    return value(display.identifier);
}

bool FakeBacklight::canSetBrightness(const DisplayInfo &display)
{
    QMutexLocker lock(&m_mutex);
    // value() gives a default Panel for an unknown display, and that one is writable, so
    // contains() must hold as well.
    return m_panels.value(display.identifier).writable && m_panels.contains(display.identifier);
}

bool FakeBacklight::setBrightness(const DisplayInfo &display, double value)
{
    QMutexLocker lock(&m_mutex);
    // Counts attempts, including those refused below.
    ++m_writes;
    auto it = m_panels.find(display.identifier);
    // The range test is negated so that NaN, which fails both comparisons, is refused too.
    if (m_fails || it == m_panels.end() || !it->writable || !(value >= 0 && value <= 1))
        return false;
    it->value = value;
    return true;
}
