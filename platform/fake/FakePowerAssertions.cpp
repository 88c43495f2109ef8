/*
 * Keeps assertions in a list from create() to release(), logging both and rewriting the held file,
 * if one is set, after each change.
 */
#include "platform/fake/FakePowerAssertions.h"

#include "platform/AtomicFile.h"

std::optional<quint32> FakePowerAssertions::create(Kind kind, const QString &name, double timeoutSeconds)
{
    // A refusal uses up no id and leaves no log entry.
    if (m_refusing)
        return std::nullopt;
    const quint32 id = m_nextId++;
    m_held.append({id, kind, name, timeoutSeconds});
    m_log << QStringLiteral("create %1").arg(id);
    writeHeldFile();
    return id;
}

void FakePowerAssertions::release(quint32 id)
{
    // An id that is unknown or already released changes neither the log nor the file.
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        if (m_held[i].id == id) {
            m_held.removeAt(i);
            m_log << QStringLiteral("release %1").arg(id);
            writeHeldFile();
            return;
        }
    }
}

void FakePowerAssertions::setHeldFile(const QString &path)
{
    m_heldFile = path;
    writeHeldFile();
}

void FakePowerAssertions::writeHeldFile() const
{
    if (m_heldFile.isEmpty())
        return;
    QByteArray text;
    for (const Held &held : m_held)
        text += (held.kind == Kind::preventIdleDisplaySleep ? "display " : "system ") + held.name.toUtf8() + '\n';
    AtomicFile::write(m_heldFile, text);
}
