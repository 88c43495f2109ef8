#pragma once

#include <QJsonParseError>
#include <QString>

// What is wrong with text that is no JSON, in this program's own words: the
// parser's texts ("illegal value") tell a person nothing they could act on.
namespace JsonProblem {

// For example "a string is not closed with a quotation mark (near byte 225)".
QString describe(const QJsonParseError &error);

} // namespace JsonProblem
