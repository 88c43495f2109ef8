#pragma once

#include <QString>
#include <QStringView>

// Text an XML document can hold. XML 1.0 leaves out U+0000 to U+001F but
// tab, line feed and carriage return, U+FFFE and U+FFFF; text in UTF-16
// also cannot carry half of a surrogate pair standing alone. The settings
// are XML files: no such character may reach them.
namespace XmlText {

// Where `text` first holds such a character, or -1.
qsizetype unstorableAt(QStringView text);

// "U+0001": the character as messages name it.
QString characterName(QChar c);

} // namespace XmlText
