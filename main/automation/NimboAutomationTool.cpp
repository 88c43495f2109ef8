/*
 * Parses the built-in JSON catalogue once, finds tools in it by name, checks the arguments of a
 * call and describes each tool for publication. problem() leads the check: required keys first,
 * then each argument's name, characters and rule, and last the combination of schedule fields.
 * accepts() picks a check by the rule's type and comes back through acceptsArray() for elements.
 * expectation() puts the same rules into words for the error text, and exposed() states the
 * schedule conditions as JSON Schema, so a change to a check has to be carried over to them.
 */
#include "main/automation/NimboAutomationTool.h"

#include "main/styles/StyleValues.h"
#include "platform/XmlText.h"

#include <QDate>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cstring>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <mutex>

// Must end in a zero byte, because catalogue() builds a QByteArray from the bare pointer and so
// reads up to the first one.
extern const char kNimboAutomationCatalogueJson[];

namespace {

const QString kType = QStringLiteral("type");

// Not changed once built: all() and customReminderFields() hand out references into it and find()
// a pointer, which any change to the list could leave dangling.
struct Catalogue
{
    QJsonObject customReminderFields;
    QList<NimboAutomationTool> tools;
};

// The first call builds the catalogue, and C++ makes other threads wait for that initialisation to
// end, so no lock is needed. Text that does not parse yields an empty object, hence a catalogue
// without tools.
const Catalogue &catalogue()
{
    static const Catalogue built = [] {
        Catalogue result;
        const QJsonObject document = QJsonDocument::fromJson(QByteArray(kNimboAutomationCatalogueJson)).object();
        result.customReminderFields = document.value(QStringLiteral("customReminderFields")).toObject();
        const QJsonArray tools = document.value(QStringLiteral("tools")).toArray();
        for (const QJsonValue &entry : tools) {
            const QJsonObject object = entry.toObject();
            NimboAutomationTool tool;
            tool.name = object.value(QStringLiteral("name")).toString();
            tool.title = object.value(QStringLiteral("title")).toString();
            tool.description = object.value(QStringLiteral("description")).toString();
            tool.properties = object.value(QStringLiteral("properties")).toObject();
            // On a tool this key is a flag, while the same key at the top of the document holds
            // the shared fields themselves. The fields must be read before this loop, as they are
            // copied into each tool that sets the flag.
            if (object.value(QStringLiteral("customReminderFields")).toBool()) {
                // A shared field wins over a tool's own field of the same name.
                for (auto it = result.customReminderFields.begin(); it != result.customReminderFields.end(); ++it)
                    tool.properties.insert(it.key(), it.value());
            }
            // The catalogue's order is kept, and problem() reports the first missing name in this
            // order.
            for (const QJsonValue &name : object.value(QStringLiteral("required")).toArray())
                tool.required.append(name.toString());
            result.tools.append(tool);
        }
        return result;
    }();
    return built;
}

// Both bounds are exclusive and chosen as neighbouring doubles: the high one rounds to 2^63, which
// no longer fits in 64 signed bits, and the low one is the next double below -2^63, so -2^63
// itself still passes.
constexpr double kInt64Low = -9.223372036854778e18;
constexpr double kInt64High = 9.223372036854776e18;

// JSON numbers arrive as doubles, so 3 and 3.0 both pass and 3.5 does not. The rules' own limits
// go through this test too: in acceptsInteger() a missing or fractional limit is simply not
// applied.
bool isWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && number == std::trunc(number) && number > kInt64Low && number < kInt64High;
}

// One element that is not a string voids the whole list. An empty array still gives a list, an
// empty one, so an empty "enum" in a string rule makes acceptsString() refuse every text instead
// of skipping the test.
std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

// Compiles each pattern once and keeps it for the life of the process, keyed by its text. Nothing
// is evicted, which suits patterns that come from a fixed set of rules, not from request text. A
// pattern that does not compile matches nothing.
bool patternMatches(const QString &pattern, const QString &text)
{
    static std::mutex mutex;
    static QHash<QString, QRegularExpression> cache;
    QRegularExpression expression;
    {
        std::lock_guard lock(mutex);
        auto it = cache.find(pattern);
        if (it == cache.end())
            it = cache.insert(pattern, QRegularExpression(pattern));
        // Copied while the lock is held, since an insertion by another thread may move the cache's
        // entries. The match then runs on the copy without holding others up.
        expression = *it;
    }
    return expression.isValid() && expression.match(text).hasMatch();
}

// Tests the plain hyphenated form of 8-4-4-4-12 hexadecimal digits, so a UUID in braces or without
// hyphens is refused.
bool isCanonicalUuid(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(text).hasMatch();
}

// Full date, "T", time with seconds, optional fraction, "Z" or an offset.
bool isInternetDateTime(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?(Z|[+-](\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    // Safe to convert without checking, as the groups it is used on hold only digits once the form
    // has matched.
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    // The expression only counts digits, so the calendar and the clock are checked here:
    // 2026-02-30 and 24:00:00 have the right form but are refused, as is a leap second written
    // 23:59:60.
    if (!QDate::isValid(number(1), number(2), number(3)) || !QTime::isValid(number(4), number(5), number(6)))
        return false;
    // Group 9 is empty when the zone is "Z". With an offset, "+05:30" gives 5 and 30 and passes,
    // while "+24:00" is refused.
    if (match.capturedLength(9) > 0 && (number(9) > 23 || number(10) > 59))
        return false;
    return true;
}

// A list of allowed values made up of whole numbers decides alone, and the limits are then not
// looked at: with an "enum" of 15 and 30, the value 30.0 passes and 20 fails. A list holding
// anything else is passed over in favour of the limits, which are inclusive.
bool acceptsInteger(const QJsonValue &value, const QJsonObject &rule)
{
    if (!isWholeNumber(value))
        return false;
    const double number = value.toDouble();
    const QJsonValue enumeration = rule.value(QStringLiteral("enum"));
    if (enumeration.isArray()) {
        const QJsonArray list = enumeration.toArray();
        const bool integers = std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return isWholeNumber(v); });
        if (integers)
            return std::any_of(list.begin(), list.end(), [&](const QJsonValue &v) { return v.toDouble() == number; });
    }
    const QJsonValue minimum = rule.value(QStringLiteral("minimum"));
    const QJsonValue maximum = rule.value(QStringLiteral("maximum"));
    if (isWholeNumber(minimum) && number < minimum.toDouble())
        return false;
    if (isWholeNumber(maximum) && number > maximum.toDouble())
        return false;
    return true;
}

bool acceptsNumber(const QJsonValue &value, const QJsonObject &rule)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return false;
    const double number = value.toDouble();
    const QJsonValue minimum = rule.value(QStringLiteral("minimum"));
    const QJsonValue maximum = rule.value(QStringLiteral("maximum"));
    // A missing limit becomes an infinity, so one inclusive comparison covers every case: with a
    // minimum of 0 and no maximum, 0 passes and -0.5 does not.
    const double low = minimum.isDouble() ? minimum.toDouble() : -INFINITY;
    const double high = maximum.isDouble() ? maximum.toDouble() : INFINITY;
    return low <= number && number <= high;
}

// The first keyword present settles the answer, in the order pattern, enum, maxLength, format;
// those after it are ignored. A "minLength" counts only next to a whole "maxLength". expectation()
// follows the same order so that its words fit the test that failed.
bool acceptsString(const QJsonValue &value, const QJsonObject &rule)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // The text must take exactly five bytes in UTF-8 before the pattern is tried: "09:30" goes on
    // to the match, "9:30" has four and fails at once. A pattern for longer or shorter text would
    // therefore never accept anything.
    if (const QJsonValue pattern = rule.value(QStringLiteral("pattern")); pattern.isString())
        return text.toUtf8().size() == 5 && patternMatches(pattern.toString(), text);
    if (const std::optional<QStringList> list = stringList(rule.value(QStringLiteral("enum"))))
        return list->contains(text);
    if (const QJsonValue maxLength = rule.value(QStringLiteral("maxLength")); isWholeNumber(maxLength)) {
        const QJsonValue minLength = rule.value(QStringLiteral("minLength"));
        const double minimum = isWholeNumber(minLength) ? minLength.toDouble() : 0;
        // The minimum is measured without the white space at the ends, the maximum with it. For 1
        // to 5 characters, three spaces count as 0 and fail, and "abcd" with a space on each side
        // counts as 6 and fails too.
        if (double(StyleValues::characterCount(text.trimmed())) < minimum)
            return false;
        return double(StyleValues::characterCount(text)) <= maxLength.toDouble();
    }
    const QString format = rule.value(QStringLiteral("format")).toString();
    if (format == QLatin1String("uuid"))
        return isCanonicalUuid(text);
    if (format == QLatin1String("date-time"))
        return isInternetDateTime(text);
    return true;
}

bool acceptsArray(const QJsonValue &value, const QJsonObject &rule)
{
    if (!value.isArray())
        return false;
    const QJsonValue items = rule.value(QStringLiteral("items"));
    // Without a rule for its elements an array is refused, even an empty one.
    if (!items.isObject())
        return false;
    const QJsonArray elements = value.toArray();
    if (const QJsonValue minItems = rule.value(QStringLiteral("minItems")); isWholeNumber(minItems) && elements.size() < minItems.toDouble())
        return false;
    if (const QJsonValue maxItems = rule.value(QStringLiteral("maxItems")); isWholeNumber(maxItems) && elements.size() > maxItems.toDouble())
        return false;
    if (rule.value(QStringLiteral("uniqueItems")) == QJsonValue(true)) {
        // A hash set keeps a request line of thousands of elements to
        // linear time; equal values (3 and 3.0 included) hash alike.
        QSet<QJsonValue> seen;
        seen.reserve(elements.size());
        for (const QJsonValue &element : elements) {
            if (seen.contains(element))
                return false;
            seen.insert(element);
        }
    }
    // Elements are checked last, after the cheaper count tests. Going through accepts() lets an
    // element be an array with a rule of its own.
    const QJsonObject itemRule = items.toObject();
    for (const QJsonValue &element : elements)
        if (!NimboAutomationTool::accepts(element, itemRule))
            return false;
    return true;
}

// Settings keep text as C strings in XML: a U+0000 would be cut there or
// stop the setting from being saved at all, and the other characters XML
// cannot hold would make the file one that XML readers refuse, so no
// argument may carry one. The first such character found, if any.
std::optional<QChar> unstorableCharacter(const QString &text)
{
    const qsizetype at = XmlText::unstorableAt(text);
    return at >= 0 ? std::optional<QChar>(text[at]) : std::nullopt;
}

// Searches nested arrays and objects depth first and stops at the first hit. Object keys are
// searched as well as values, each key before its value; numbers, booleans and null hold no text.
std::optional<QChar> unstorableCharacter(const QJsonValue &value)
{
    if (value.isString())
        return unstorableCharacter(value.toString());
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            if (const auto found = unstorableCharacter(element))
                return found;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (const auto found = unstorableCharacter(it.key()))
                return found;
            if (const auto found = unstorableCharacter(it.value()))
                return found;
        }
    }
    return std::nullopt;
}

// Expects the plain name, without the published prefix. Both problem() and exposed() ask here,
// which keeps the schedule check and the published schema on the same tools.
bool hasCustomReminderSchedule(const QString &name)
{
    return name == QLatin1String("create_reminder") || name == QLatin1String("update_reminder");
}

// Builds one alternative for "oneOf": the required key is present and none of the excluded ones
// is. JSON Schema has no keyword for absence, so it is written as "not" over "anyOf" of single
// "required" lists; excluding "at" and "time" gives not(anyOf(required at, required time)). An
// empty required key leaves only the exclusions.
QJsonObject scheduleForm(const QString &requiredKey, const QStringList &excluded)
{
    QJsonArray anyOf;
    for (const QString &key : excluded)
        anyOf.append(QJsonObject{{QStringLiteral("required"), QJsonArray{key}}});
    QJsonObject form{{QStringLiteral("not"), QJsonObject{{QStringLiteral("anyOf"), anyOf}}}};
    if (!requiredKey.isEmpty())
        form.insert(QStringLiteral("required"), QJsonArray{requiredKey});
    return form;
}

} // namespace

const QList<NimboAutomationTool> &NimboAutomationTool::all()
{
    return catalogue().tools;
}

const QJsonObject &NimboAutomationTool::customReminderFields()
{
    return catalogue().customReminderFields;
}

// The match is exact and case-sensitive, and an unknown name gives null. The pointer leads into
// the catalogue, so it stays good while the program runs and must not be deleted.
const NimboAutomationTool *NimboAutomationTool::find(const QString &name)
{
    // Either form of the name: "get_status" or the published "nimbrella_get_status".
    const QString plain = name.startsWith(QLatin1String(kPublishedPrefix)) ? name.mid(qsizetype(strlen(kPublishedPrefix))) : name;
    for (const NimboAutomationTool &tool : all())
        if (tool.name == plain)
            return &tool;
    return nullptr;
}

// Returns the text of the first problem met, or an empty string when the call is acceptable. A
// required argument sent as null gets past the first loop, which looks only for the key, and is
// then refused by accepts(), where no type admits null.
QString NimboAutomationTool::problem(const QJsonObject &arguments) const
{
    for (const QString &key : required)
        if (!arguments.contains(key))
            return QStringLiteral("Missing the required argument \"%1\" (%2).").arg(key, expectation(properties.value(key).toObject()));
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        const auto rule = properties.constFind(it.key());
        // Names outside the catalogue are refused, not ignored, so a misspelt optional argument is
        // reported; "additionalProperties" in exposed() publishes the same rule.
        if (rule == properties.constEnd()) {
            QStringList known = properties.keys();
            return known.isEmpty() ? QStringLiteral("Unknown argument \"%1\": %2 takes no arguments.").arg(it.key(), name)
                                   : QStringLiteral("Unknown argument \"%1\"; %2 takes: %3.").arg(it.key(), name, known.join(QStringLiteral(", ")));
        }
        // Comes before accepts(), which does not look for such characters, so the reply names the
        // character even when the value breaks its rule as well. The argument's own name needs no
        // search, having just matched a known property.
        if (const auto found = unstorableCharacter(it.value()))
            return QStringLiteral("Argument \"%1\" must not hold the character %2.")
                .arg(it.key(), XmlText::characterName(*found));
        if (!accepts(it.value(), rule->toObject()))
            return QStringLiteral("Argument \"%1\" must be %2.").arg(it.key(), expectation(rule->toObject()));
    }
    if (!hasCustomReminderSchedule(name))
        return {};
    // Must come last: it looks only at which keys are present and relies on their values having
    // been checked.
    return scheduleProblem(arguments);
}

// Counts which of the three schedule keys are present, then checks that the companion fields suit
// the one found. For example, "time" with "window_start" gives n = 1 and present = "time", and is
// refused because a window goes only with an interval.
QString NimboAutomationTool::scheduleProblem(const QJsonObject &arguments) const
{
    const QStringList scheduleKeys{QStringLiteral("at"), QStringLiteral("time"), QStringLiteral("interval_minutes")};
    QString present;
    // While n is 1, present names the only schedule key; with more it holds just the last one
    // found, so the n > 1 test has to come before present is used.
    int n = 0;
    for (const QString &key : scheduleKeys) {
        if (arguments.contains(key)) {
            ++n;
            present = key;
        }
    }
    const bool w = arguments.contains(QStringLiteral("weekdays"));
    const bool h = arguments.contains(QStringLiteral("window_start")) || arguments.contains(QStringLiteral("window_end"));
    const QString oneOf = QStringLiteral("\"at\", \"time\" or \"interval_minutes\"");
    if (n == 0) {
        // Only an update may leave out the schedule; any other tool that gets here must give one.
        if (name != QLatin1String("update_reminder"))
            return QStringLiteral("Give the schedule: one of %1.").arg(oneOf);
        if (w || h)
            return QStringLiteral("\"weekdays\", \"window_start\" and \"window_end\" go with a new schedule: give one of %1 with them.").arg(oneOf);
        // "reminder_id" alone makes a size of 1, which would change nothing; one more key makes 2
        // and passes.
        if (arguments.size() < 2)
            return QStringLiteral("Give \"reminder_id\" and at least one field to change.");
        return {};
    }
    if (n > 1)
        return QStringLiteral("Give only one of %1.").arg(oneOf);
    if (h && present != QLatin1String("interval_minutes"))
        return QStringLiteral("\"window_start\" and \"window_end\" go only with \"interval_minutes\".");
    if (w && present == QLatin1String("at"))
        return QStringLiteral("\"weekdays\" goes with \"time\" or \"interval_minutes\", not with \"at\".");
    return {};
}

// Words a rule as a phrase that completes "must be ..." in problem(). The branches keep the order
// of the checks in acceptsString(), or a reply could describe a test that was not the one applied.
QString NimboAutomationTool::expectation(const QJsonObject &rule)
{
    const QString kind = rule.value(kType).toString();
    // Fifteen significant digits keep large limits readable: with the default of six, 1000000
    // would come out as 1e+06.
    const auto number = [](const QJsonValue &v) { return QString::number(v.toDouble(), 'g', 15); };
    const auto range = [&](const QString &what) {
        const QJsonValue minimum = rule.value(QStringLiteral("minimum")), maximum = rule.value(QStringLiteral("maximum"));
        if (minimum.isDouble() && maximum.isDouble())
            return QStringLiteral("%1 from %2 to %3").arg(what, number(minimum), number(maximum));
        if (minimum.isDouble())
            return QStringLiteral("%1 of at least %2").arg(what, number(minimum));
        if (maximum.isDouble())
            return QStringLiteral("%1 of at most %2").arg(what, number(maximum));
        return what;
    };
    if (kind == QLatin1String("boolean"))
        return QStringLiteral("true or false");
    if (kind == QLatin1String("integer")) {
        const QJsonArray list = rule.value(QStringLiteral("enum")).toArray();
        if (!list.isEmpty()) {
            QStringList values;
            for (const QJsonValue &v : list)
                values << number(v);
            return QStringLiteral("one of the integers %1").arg(values.join(QStringLiteral(", ")));
        }
        return range(QStringLiteral("an integer"));
    }
    if (kind == QLatin1String("number"))
        return range(QStringLiteral("a number"));
    if (kind == QLatin1String("string")) {
        if (const QJsonValue pattern = rule.value(QStringLiteral("pattern")); pattern.isString())
            return QStringLiteral("a time as HH:mm");
        if (const std::optional<QStringList> list = stringList(rule.value(QStringLiteral("enum"))))
            return QStringLiteral("one of \"%1\"").arg(list->join(QStringLiteral("\", \"")));
        if (const QJsonValue maxLength = rule.value(QStringLiteral("maxLength")); isWholeNumber(maxLength)) {
            // The shortest length counts without the white space at either end.
            const QJsonValue minLength = rule.value(QStringLiteral("minLength"));
            if (!isWholeNumber(minLength) || minLength.toDouble() <= 0)
                return QStringLiteral("a string of at most %1 characters").arg(number(maxLength));
            // With equal limits, say 4 and 4, the trimmed text needs at least 4 characters and the
            // whole text at most 4, which leaves no room for white space at the ends.
            if (minLength.toDouble() >= maxLength.toDouble())
                return QStringLiteral("a string of exactly %1 characters, without spaces at either end").arg(number(maxLength));
            if (minLength.toDouble() == 1)
                return QStringLiteral("a string of 1 to %1 characters, not only spaces").arg(number(maxLength));
            return QStringLiteral("a string of %1 to %2 characters, at least %1 without the spaces at either end")
                .arg(number(minLength), number(maxLength));
        }
        const QString format = rule.value(QStringLiteral("format")).toString();
        if (format == QLatin1String("uuid"))
            return QStringLiteral("an upper-case UUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)");
        if (format == QLatin1String("date-time"))
            return QStringLiteral("an ISO 8601 date and time with its time zone (2026-01-31T09:00:00+01:00)");
        return QStringLiteral("a string");
    }
    if (kind == QLatin1String("array")) {
        QString text = QStringLiteral("an array");
        const QJsonValue minItems = rule.value(QStringLiteral("minItems")), maxItems = rule.value(QStringLiteral("maxItems"));
        if (isWholeNumber(minItems) && isWholeNumber(maxItems))
            text += QStringLiteral(" of %1 to %2").arg(number(minItems), number(maxItems));
        else if (isWholeNumber(minItems))
            text += QStringLiteral(" of at least %1").arg(number(minItems));
        else if (isWholeNumber(maxItems))
            text += QStringLiteral(" of at most %1").arg(number(maxItems));
        if (rule.value(QStringLiteral("uniqueItems")) == QJsonValue(true))
            text += QStringLiteral(" different");
        // Calls itself for the element's rule. One to seven unique items, each an integer from 1
        // to 7, reads "an array of 1 to 7 different items, each an integer from 1 to 7".
        return text + QStringLiteral(" items, each ") + expectation(rule.value(QStringLiteral("items")).toObject());
    }
    return QStringLiteral("a valid value");
}

// A rule with no type, or with one not listed here, accepts nothing, so a mistake in the catalogue
// blocks an argument instead of letting it through unchecked. A new type needs a branch both here
// and in expectation().
bool NimboAutomationTool::accepts(const QJsonValue &value, const QJsonObject &rule)
{
    const QJsonValue type = rule.value(kType);
    if (!type.isString())
        return false;
    const QString kind = type.toString();
    if (kind == QLatin1String("boolean"))
        return value.isBool();
    if (kind == QLatin1String("integer"))
        return acceptsInteger(value, rule);
    if (kind == QLatin1String("number"))
        return acceptsNumber(value, rule);
    if (kind == QLatin1String("string"))
        return acceptsString(value, rule);
    if (kind == QLatin1String("array"))
        return acceptsArray(value, rule);
    return false;
}

// Judged by the name alone: a tool whose name starts with "list_" is announced as read-only by
// exposed() whatever it does, so a tool that changes something must not be given that prefix.
bool NimboAutomationTool::isReadOnly() const
{
    return name == QLatin1String("get_status") || name == QLatin1String("test_connection")
        || name.startsWith(QLatin1String("list_"));
}

QJsonObject NimboAutomationTool::exposed() const
{
    QJsonObject inputSchema{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("required"), QJsonArray::fromStringList(required)},
        {QStringLiteral("additionalProperties"), false},
    };
    // Publishes the conditions of scheduleProblem() so that a client can check them before it
    // calls. "oneOf" demands exactly one match, and each form excludes the key another one
    // requires, so no two match together. The interval form excludes only "at" and "time", leaving
    // weekdays and the window free to go with it.
    if (hasCustomReminderSchedule(name)) {
        const QString at = QStringLiteral("at"), time = QStringLiteral("time"), interval = QStringLiteral("interval_minutes"),
                      weekdays = QStringLiteral("weekdays"), windowStart = QStringLiteral("window_start"),
                      windowEnd = QStringLiteral("window_end");
        QJsonArray forms{
            scheduleForm(at, {time, interval, weekdays, windowStart, windowEnd}),
            scheduleForm(time, {at, interval, windowStart, windowEnd}),
            scheduleForm(interval, {at, time}),
        };
        if (name == QLatin1String("update_reminder")) {
            // The extra form admits an update that leaves the schedule alone, and therefore
            // excludes all six schedule fields. The minimum of 2 properties matches the size test
            // in scheduleProblem().
            forms.append(scheduleForm(QString(), {at, time, interval, weekdays, windowStart, windowEnd}));
            inputSchema.insert(QStringLiteral("minProperties"), 2);
        }
        inputSchema.insert(QStringLiteral("oneOf"), forms);
    }
    // The name goes out with the prefix that find() takes off again. Of the three hints only
    // "readOnlyHint" depends on the tool.
    return {
        {QStringLiteral("name"), QLatin1String(kPublishedPrefix) + name},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), description},
        {QStringLiteral("inputSchema"), inputSchema},
        {QStringLiteral("annotations"),
         QJsonObject{{QStringLiteral("readOnlyHint"), isReadOnly()},
                     {QStringLiteral("destructiveHint"), false},
                     {QStringLiteral("openWorldHint"), false}}},
    };
}
