/*
 * Maps each transport error to the fixed sentence that NimboAutomationFailure stores as its
 * description, alone or followed by a detail.
 */
#include "main/automation/NimboAutomationError.h"

QString errorDescription(NimboAutomationError error)
{
    // Without a default case, a compiler that warns about unhandled enumerators can point at one
    // added later.
    switch (error) {
    case NimboAutomationError::invalidEndpoint:
        return QStringLiteral("The local automation socket directory is unavailable.");
    case NimboAutomationError::alreadyRunning:
        return QStringLiteral("Another Nimbrella process is already accepting automation requests.");
    case NimboAutomationError::socketFailure:
        return QStringLiteral("Could not connect to local automation.");
    case NimboAutomationError::timeout:
        return QStringLiteral("The local automation request timed out.");
    case NimboAutomationError::invalidMessage:
        return QStringLiteral("Send a single JSON object followed by a newline.");
    case NimboAutomationError::notDelivered:
        return QStringLiteral("Local automation closed the connection without reading the request.");
    case NimboAutomationError::messageTooLarge:
        return QStringLiteral("The local automation message exceeds the size limit.");
    }
    // Reached only by a value that matches no enumerator, which yields a null string.
    return {};
}
