/*
 * Builds the outcome of a call through two factories and turns it into the JSON reply, where the
 * success flag decides between the result and the error code with its message.
 */
#include "main/automation/NimboAutomationResult.h"

NimboAutomationResult NimboAutomationResult::success(const QJsonObject &result)
{
    NimboAutomationResult r;
    r.m_result = result;
    return r;
}

NimboAutomationResult NimboAutomationResult::failure(const QString &code, const QString &message)
{
    NimboAutomationResult r;
    // The flag starts out true, so without this the reply would say "ok" and drop the code.
    r.m_success = false;
    r.m_code = code;
    r.m_message = message;
    return r;
}

NimboAutomationResult NimboAutomationResult::notYetSaved(const QString &message) const
{
    NimboAutomationResult r = *this;
    // A failure comes back unchanged, as its reply carries no warning.
    if (r.m_success)
        r.m_unsaved = message;
    return r;
}

QJsonObject NimboAutomationResult::object() const
{
    // A success marked with an empty message gets the plain reply below, without "saved" or
    // "warning".
    if (m_success && !m_unsaved.isEmpty())
        return {{QStringLiteral("ok"), true}, {QStringLiteral("result"), m_result}, {QStringLiteral("saved"), false},
                {QStringLiteral("warning"), m_unsaved}};
    if (m_success)
        return {{QStringLiteral("ok"), true}, {QStringLiteral("result"), m_result}};
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), m_code}, {QStringLiteral("message"), m_message}}}};
}
