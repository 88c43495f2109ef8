/*
 * Turns the parser's error code into a phrase and adds the byte offset at which parsing stopped.
 */
#include "platform/JsonProblem.h"

namespace JsonProblem {

// Meant for a parse that failed: NoError has no case of its own and would be described by the
// default text as a bad value.
QString describe(const QJsonParseError &error)
{
    QString what;
    switch (error.error) {
    case QJsonParseError::UnterminatedObject:
        what = QStringLiteral("an object is not closed, or its members are not separated by \",\"");
        break;
    case QJsonParseError::MissingNameSeparator:
        what = QStringLiteral("a member name is not followed by \":\"");
        break;
    case QJsonParseError::UnterminatedArray:
        what = QStringLiteral("an array is not closed, or its values are not separated by \",\"");
        break;
    case QJsonParseError::MissingValueSeparator:
        what = QStringLiteral("values are not separated by \",\"");
        break;
    case QJsonParseError::TerminationByNumber:
        what = QStringLiteral("the text ends after a number");
        break;
    case QJsonParseError::IllegalNumber:
        what = QStringLiteral("a number is malformed");
        break;
    case QJsonParseError::IllegalEscapeSequence:
        what = QStringLiteral("a string holds an unknown escape sequence");
        break;
    case QJsonParseError::IllegalUTF8String:
        what = QStringLiteral("a string is not valid UTF-8");
        break;
    case QJsonParseError::UnterminatedString:
        what = QStringLiteral("a string is not closed with a quotation mark");
        break;
    case QJsonParseError::MissingObject:
        what = QStringLiteral("an object was expected");
        break;
    case QJsonParseError::DeepNesting:
        what = QStringLiteral("objects and arrays nest too deeply");
        break;
    case QJsonParseError::DocumentTooLarge:
        what = QStringLiteral("the text is too large");
        break;
    case QJsonParseError::GarbageAtEnd:
        what = QStringLiteral("something follows the end of the object");
        break;
    // IllegalValue arrives here, as does any code without a case above, so the message is never
    // left without a phrase.
    default:
        what = QStringLiteral("a value is none of a string, a number, an object, an array, true, false or null");
        break;
    }
    // The arguments are filled in one after the other, so a phrase must not contain a marker such
    // as %2, which the second call would replace. The offset counts bytes of the UTF-8 input, not
    // characters, so it runs ahead of the character position after any non-ASCII text.
    return QStringLiteral("%1 (near byte %2)").arg(what).arg(error.offset);
}

} // namespace JsonProblem
