/*
 * Keeps the displays in a list in the order they were added, and emits displaysChanged() only
 * after an edit is complete, so slots read the finished state. Pictures for grabbing are kept
 * apart, by display id, and setting one emits nothing.
 */
#include "platform/fake/FakeDisplaySystem.h"

#include <QUuid>

FakeDisplaySystem::FakeDisplaySystem(QObject *parent) : DisplaySystem(parent) {}

QList<DisplayInfo> FakeDisplaySystem::displays() const
{
    // Two passes put the main display first and keep the others in the order they were added: A, B
    // (main), C comes out as B, A, C.
    QList<DisplayInfo> ordered;
    for (const auto &d : m_displays)
        if (d.main)
            ordered.append(d);
    for (const auto &d : m_displays)
        if (!d.main)
            ordered.append(d);
    return ordered;
}

quint32 FakeDisplaySystem::addDisplay(DisplayInfo display)
{
    if (display.id == 0)
        display.id = m_nextId;
    // Stays above every id used so far: after an explicit 7 the next automatic id is 8. Ids of
    // removed displays are not handed out again.
    m_nextId = std::max(m_nextId, display.id + 1);
    // A version 5 UUID is computed from its name, so the same id yields the same identifier in
    // every run.
    if (display.identifier.isEmpty())
        display.identifier = QUuid::createUuidV5(QUuid(), QStringLiteral("fake-%1").arg(display.id)).toString(QUuid::WithoutBraces).toUpper();
    if (display.screenName.isEmpty())
        display.screenName = display.name;
    if (display.visibleFrame.isNull())
        display.visibleFrame = display.frame;
    // The first display becomes main whatever the caller passed.
    if (m_displays.isEmpty())
        display.main = true;
    m_displays.append(display);
    emit displaysChanged();
    return display.id;
}

quint32 FakeDisplaySystem::addDisplay(const QString &name, QSize size, bool builtIn)
{
    int x = 0;
    // QRect::right() is the last column inside the frame, hence the + 1: a display 1920 wide at 0
    // ends at 1919, and the next starts at 1920.
    for (const auto &d : m_displays)
        x = std::max(x, d.frame.right() + 1);
    DisplayInfo info;
    info.name = name;
    info.frame = QRect(QPoint(x, 0), size);
    info.builtIn = builtIn;
    return addDisplay(info);
}

void FakeDisplaySystem::removeDisplay(quint32 id)
{
    bool wasMain = false;
    const auto removed = m_displays.removeIf([&](const DisplayInfo &d) {
        // Noted while the entry still exists; after removeIf it is too late to ask.
        if (d.id == id)
            wasMain = d.main;
        return d.id == id;
    });
    if (removed == 0)
        return;
    // The earliest added of the remaining displays takes over as main, before the change is
    // announced.
    if (wasMain && !m_displays.isEmpty())
        m_displays.first().main = true;
    emit displaysChanged();
}

void FakeDisplaySystem::moveDisplay(quint32 id, const QRect &frame)
{
    for (auto &d : m_displays) {
        if (d.id == id) {
            d.frame = frame;
            // A moved display counts as fully usable; a smaller visible frame set earlier is lost.
            d.visibleFrame = frame;
            emit displaysChanged();
            return;
        }
    }
}

void FakeDisplaySystem::setMain(quint32 id)
{
    for (auto &d : m_displays)
        d.main = d.id == id;
    emit displaysChanged();
}

void FakeDisplaySystem::setMirror(quint32 id, quint32 mirrorOf)
{
    for (auto &d : m_displays)
        if (d.id == id)
            d.mirrorOf = mirrorOf;
    emit displaysChanged();
}

void FakeDisplaySystem::clear()
{
    m_displays.clear();
    emit displaysChanged();
}

QImage FakeDisplaySystem::grabDisplay(const DisplayInfo &display) const
{
    // Counts every call, also those that find no picture and return a null image.
    ++m_grabs;
    return m_contents.value(display.id);
}

void FakeDisplaySystem::setContents(quint32 id, const QImage &contents)
{
    if (contents.isNull())
        m_contents.remove(id);
    else
        m_contents.insert(id, contents);
}
