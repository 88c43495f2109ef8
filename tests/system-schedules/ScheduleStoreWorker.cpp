// A second process on the same schedule folder: for the given seconds it
// keeps saving, retiming and removing a rule of its own and recording missed
// actions, each a locked cycle of the schedule file.
#include "main/system-schedules/NimboSystemScheduleStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return 2;
    NimboSystemScheduleStore store(arguments[1]);
    const qint64 limit = qint64(arguments[2].toDouble() * 1000);
    NimboSystemRule rule;
    rule.id = QUuid::createUuid();
    rule.action = NimboSystemAction::lockScreen;
    rule.weekdays = {1};
    rule.enabled = false;
    QElapsedTimer elapsed;
    elapsed.start();
    int cycles = 0;
    try {
        while (elapsed.elapsed() < limit) {
            rule.minute = cycles % 60;
            store.save(rule, false);
            store.recordMissedActions(store.now(), false, std::nullopt);
            store.remove(rule.id);
            ++cycles;
            QThread::msleep(5);
        }
    } catch (const NimboSystemFailure &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    std::printf("%d\n", cycles);
    return 0;
}
