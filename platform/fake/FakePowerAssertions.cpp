#include "platform/fake/FakePowerAssertions.h"

std::optional<quint32> FakePowerAssertions::create(Kind kind, const QString &name, double timeoutSeconds)
{
    if (m_refusing)
        return std::nullopt;
    const quint32 id = m_nextId++;
    m_held.append({id, kind, name, timeoutSeconds});
    m_log << QStringLiteral("create %1").arg(id);
    return id;
}

void FakePowerAssertions::release(quint32 id)
{
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        if (m_held[i].id == id) {
            m_held.removeAt(i);
            m_log << QStringLiteral("release %1").arg(id);
            return;
        }
    }
}
