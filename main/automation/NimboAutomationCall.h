#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One dispatched tool call: the tool, its arguments and the lenient reading
// of "enabled" that every branch shares.
struct NimboAutomationCall
{
    QString tool;
    QJsonObject arguments;
    std::optional<bool> enabled;
};
