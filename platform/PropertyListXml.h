#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

// The XML form of property lists in one pass over the text. libplist 2.2
// keeps a dictionary's keys in a fixed number of hash chains, so reading or
// writing a dictionary of n keys through it costs n²: a settings file of
// 300,000 keys took over a minute to read and seconds for each change.
//
// The writer lays out exactly the bytes libplist writes, so that files
// written before, and the tools that read them, see no change. The reader
// takes what libplist reads the same way and leaves any other document to
// libplist (`Unsure`): raw control characters and carriage returns (which
// an XML reader refuses or folds), entity declarations, reals and dates in
// other spellings, and markup libplist reads in its own way.
//
// An integer is read as libplist reads it (decimal, hexadecimal after "0x",
// octal after a leading zero) when that reading takes its whole text and
// the number lies from -2^63 to 2^64 - 1, the part above 2^63 - 1 held
// unsigned as libplist holds it. Any other integer text (beyond 64 bits,
// "1e3", empty) is damaged: libplist would read another number from it. It
// is left out of the value and named in `damaged`; so is a real that is not
// a number as a whole ("1,5", "1.5abc", empty) and a date whose fields no
// calendar holds (month 13), which libplist would read as another value.
namespace PropertyList::Xml {

// `value` must be made only of property-list types (see isPropertyListValue).
QByteArray write(const QVariant &value);

struct ReadResult {
    enum class Status { Read, Refused, Unsure };
    Status status = Status::Unsure;
    QVariant value; // when Read
    QString error;  // when Refused
    // When Read: the values left out of `value` as damaged (integers as
    // above, reals that strtod would read only in part, dates whose fields
    // no calendar holds), each as its place ("key/list[2]") and its text.
    QStringList damaged;
    // Numbers read whole from another spelling than the one written back
    // ("+5", " 7 ", "-0", "0x10"), each as its place, its text and the value.
    QStringList respelled;
    // Keys given twice in one dictionary (the later value is kept, as in
    // libplist), each as its place.
    QStringList repeated;
};

// A value nested deeper than maxDepth below the root is refused.
ReadResult read(const QByteArray &bytes, int maxDepth);

} // namespace PropertyList::Xml
