#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// One automation tool of the fixed catalogue: its name, English title and
// description, one JSON-Schema-like schema per argument, and the checker that
// the server runs on every request's arguments.
class NimboAutomationTool
{
public:
    QString name;
    QString title;
    QString description;
    QJsonObject properties;
    QStringList required;

    // The 76 tools in catalogue order, built once and never changed.
    static const QList<NimboAutomationTool> &all();
    // The ten fields shared by create_reminder and update_reminder.
    static const QJsonObject &customReminderFields();
    // Exact, case-sensitive name; null when no tool has it.
    static const NimboAutomationTool *find(const QString &name);

    bool accepts(const QJsonObject &arguments) const { return problem(arguments).isEmpty(); }
    static bool accepts(const QJsonValue &value, const QJsonObject &rule);
    // What is wrong with the arguments, naming the argument and what it
    // takes, so that a caller can correct itself; empty when they pass.
    QString problem(const QJsonObject &arguments) const;
    // What a value of the rule must be, in a few words ("an integer from 1 to 5").
    static QString expectation(const QJsonObject &rule);

    // The form published to Model Context Protocol clients.
    QJsonObject exposed() const;
    bool isReadOnly() const;

    static constexpr const char *kPublishedPrefix = "nimbrella_";

private:
    QString scheduleProblem(const QJsonObject &arguments) const;
};
