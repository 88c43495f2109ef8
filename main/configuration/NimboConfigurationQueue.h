#pragma once

#include "main/configuration/NimboConfigurationError.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

// The one background queue of configuration file work (export, import,
// reading the folder, making its bookmark, deleting a folder file). Results
// come back on the main thread, and only while `context` still exists.
namespace NimboConfigurationQueue {

template<class T>
struct Outcome
{
    std::optional<T> value;
    std::optional<NimboConfigurationError> error;
};

QThreadPool &pool();

template<class T>
void run(QObject *context, std::function<T()> work, std::function<void(Outcome<T>)> done)
{
    QPointer<QObject> guard(context);
    pool().start([guard, work = std::move(work), done = std::move(done)] {
        auto outcome = std::make_shared<Outcome<T>>();
        try {
            outcome->value = work();
        } catch (const NimboConfigurationError &error) {
            outcome->error = error;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, outcome] {
                if (guard)
                    done(std::move(*outcome));
            },
            Qt::QueuedConnection);
    });
}

// Waits for the queued work and delivers its results (tests).
void finishForTesting();

} // namespace NimboConfigurationQueue
