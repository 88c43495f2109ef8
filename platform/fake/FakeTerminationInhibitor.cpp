/*
 * Takes its hold on construction, before setRefused() can be called, so a refusal first shows at a
 * later acquisition.
 */
#include "platform/fake/FakeTerminationInhibitor.h"

FakeTerminationInhibitor::FakeTerminationInhibitor(QObject *parent)
    : TerminationInhibitor(parent)
{
    acquireHold();
}

void FakeTerminationInhibitor::acquireHold()
{
    if (m_held)
        return;
    // Refused attempts count too.
    ++m_acquireCount;
    if (m_refused) {
        m_error = QStringLiteral("Permission denied");
        return;
    }
    m_error.clear();
    m_held = true;
}

void FakeTerminationInhibitor::releaseHold()
{
    m_held = false;
}
