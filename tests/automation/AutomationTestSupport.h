/*
 * Gives the automation tests a throwaway folder, JSON shorthands and two ways to keep Qt's event
 * loop turning while a result is awaited. whileServing and serveUntil deliver the events of the
 * thread that calls them, so they belong on the thread the server lives on. Both look at their
 * condition again after each short round of events.
 */
#pragma once

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include <unistd.h>

namespace AutomationTest {

// A short private folder (sockaddr_un paths are short) removed at the end.
class ShortTemporaryDirectory
{
public:
    ShortTemporaryDirectory()
    {
        char pattern[] = "/tmp/nimbo-XXXXXX";
        const char *made = ::mkdtemp(pattern);
        // An empty path marks a folder that could not be made; the destructor then removes
        // nothing.
        m_path = made ? QString::fromLocal8Bit(made) : QString();
    }
    ~ShortTemporaryDirectory()
    {
        if (!m_path.isEmpty())
            std::system(("rm -rf '" + m_path.toStdString() + "'").c_str());
    }
    QString path() const { return m_path; }

private:
    QString m_path;
};

inline QJsonObject object(const char *json)
{
    // Text that does not parse gives an empty object, not an error.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QByteArray compact(const QJsonObject &value)
{
    return QJsonDocument(value).toJson(QJsonDocument::Compact);
}

// Runs blocking client work on another thread while the main thread keeps
// delivering the server's hops to it.
template<typename Work>
auto whileServing(Work work, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    auto future = std::async(std::launch::async, std::move(work));
    const auto end = std::chrono::steady_clock::now() + limit;
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready
           && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}

template<typename Predicate>
bool serveUntil(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The predicate comes before the clock, so a condition that already holds succeeds even with a
    // limit of zero.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace AutomationTest
