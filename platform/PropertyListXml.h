#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// The XML form of property lists in one pass over the text. libplist 2.2
// keeps a dictionary's keys in a fixed number of hash chains, so reading or
// writing a dictionary of n keys through it costs n²: a settings file of
// 300,000 keys took over a minute to read and seconds for each change.
//
// The writer lays out exactly the bytes libplist writes, so that files
// written before, and the tools that read them, see no change. The reader
// reads every XML property list with the same rules, whoever wrote it: text
// is kept as it stands (carriage returns and control characters too, as
// libplist keeps them, for the caller to take out), references to
// characters, the five predefined entities and entities declared in the
// document type are replaced, within a budget, and bytes that are no UTF-8
// read as U+FFFD. The declared encoding is not looked at: the text is UTF-8.
//
// An integer is read as libplist reads it (decimal, hexadecimal after "0x",
// octal after a leading zero) when that reading takes its whole text and
// the number lies from -2^63 to 2^64 - 1, the part above 2^63 - 1 held
// unsigned as libplist holds it. Any other integer text (beyond 64 bits,
// "1e3", empty) is damaged: libplist would read another number from it. It
// is left out of the value and named in `damaged`; so is a real that is not
// a number as a whole ("1,5", "1.5abc", empty), a date other than
// "YYYY-MM-DDTHH:MM:SSZ" from the year 1 to 9999, data that is no base64, a
// value holding a reference that cannot be replaced, an element that is no
// property-list value, and a key without a value. Only markup that leaves
// the document's shape unknown (a tag not closed, an end tag that closes
// another element) refuses the whole document.
namespace PropertyList::Xml {

// `value` must be made only of property-list types (see isPropertyListValue).
QByteArray write(const QVariant &value);

struct ReadResult {
    enum class Status { Read, Refused };
    Status status = Status::Refused;
    QVariant value; // when Read
    QString error;  // when Refused
    // When Read: the values left out of `value` as damaged (see above),
    // each as its place ("key/list[2]") and its text or what was wrong.
    QStringList damaged;
    // Numbers read whole from another spelling than the one written back
    // ("+5", " 7 ", "-0", "0x10"), each as its place, its text and the value.
    QStringList respelled;
    // Keys given twice in one dictionary (the later value is kept, as in
    // libplist), each as its place.
    QStringList repeated;
    // Texts that held bytes that are no UTF-8, each read with U+FFFD in
    // their place, as their places.
    QStringList replaced;
    // For each key of a root dictionary whose value was damaged in whole or
    // in part: the key and that value's markup as it stood in the document.
    QList<std::pair<QString, QString>> unreadable;
};

// A value nested deeper than maxDepth below the root is refused.
ReadResult read(const QByteArray &bytes, int maxDepth);

} // namespace PropertyList::Xml
