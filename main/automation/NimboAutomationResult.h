#pragma once

#include <QJsonObject>
#include <QString>

// The outcome of one automation tool call: a result dictionary, or a
// snake_case failure code with an English message.
class NimboAutomationResult
{
public:
    static NimboAutomationResult success(const QJsonObject &result = {});
    static NimboAutomationResult failure(const QString &code, const QString &message);

    bool isSuccess() const { return m_success; }
    const QJsonObject &result() const { return m_result; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }

    // A success whose settings could not be written yet (a full disk): the
    // reply says so beside "ok", so that no caller takes the change for
    // kept on disk.
    NimboAutomationResult notYetSaved(const QString &message) const;

    // The reply object: {"ok":true,"result":...} (with "saved":false and
    // "warning" when not yet saved) or
    // {"error":{"code":...,"message":...},"ok":false}.
    QJsonObject object() const;

    bool operator==(const NimboAutomationResult &) const = default;

private:
    bool m_success = true;
    QJsonObject m_result;
    QString m_code;
    QString m_message;
    QString m_unsaved;
};
