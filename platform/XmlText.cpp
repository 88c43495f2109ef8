/*
 * Scans UTF-16 text for code units that XML 1.0 cannot hold, and formats a character for messages.
 */
#include "platform/XmlText.h"

namespace XmlText {

qsizetype unstorableAt(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n' && c != u'\r')
                return i;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 == text.size() || !text[i + 1].isLowSurrogate())
                return i;
            // Skips the low half just checked, which the next pass would otherwise report as
            // standing alone.
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return i;
        }
    }
    return -1;
}

QString characterName(QChar c)
{
    return QStringLiteral("U+%1").arg(QString::number(c.unicode(), 16).toUpper(), 4, QLatin1Char('0'));
}

} // namespace XmlText
