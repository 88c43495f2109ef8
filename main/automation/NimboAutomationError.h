#pragma once

#include <QString>

#include <exception>
#include <optional>

// The transport's errors, shared by the socket server and the command-line
// bridge. Their texts go out to clients as they are (never localised).
enum class NimboAutomationError {
    invalidEndpoint,
    alreadyRunning,
    socketFailure,
    timeout,
    invalidMessage,
    messageTooLarge,
    // The peer closed the connection with what was sent still unread.
    notDelivered,
};

QString errorDescription(NimboAutomationError error);

// Thrown by the wire operations: a transport error, or JSON that cannot be
// read, which carries only its description.
class NimboAutomationFailure : public std::exception
{
public:
    explicit NimboAutomationFailure(NimboAutomationError error)
        : m_error(error), m_description(errorDescription(error)), m_what(m_description.toUtf8()) {}
    static NimboAutomationFailure json(const QString &description)
    {
        return NimboAutomationFailure(std::nullopt, description);
    }
    // The error's text followed by what exactly is wrong, for the log.
    static NimboAutomationFailure because(NimboAutomationError error, const QString &detail)
    {
        return NimboAutomationFailure(error, errorDescription(error) + QLatin1Char(' ') + detail);
    }

    // Absent for a JSON parser or writer error.
    std::optional<NimboAutomationError> error() const { return m_error; }
    bool is(NimboAutomationError error) const { return m_error == error; }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    NimboAutomationFailure(std::optional<NimboAutomationError> error, const QString &description)
        : m_error(error), m_description(description), m_what(description.toUtf8()) {}

    std::optional<NimboAutomationError> m_error;
    QString m_description;
    QByteArray m_what;
};
