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

    bool accepts(const QJsonObject &arguments) const;
    static bool accepts(const QJsonValue &value, const QJsonObject &rule);

    // The form published to Model Context Protocol clients.
    QJsonObject exposed() const;
    bool isReadOnly() const;

    static constexpr const char *kPublishedPrefix = "nimbrella_";

private:
    bool acceptsSchedule(const QJsonObject &arguments) const;
};
