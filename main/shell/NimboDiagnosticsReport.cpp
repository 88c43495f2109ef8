// The diagnostics report document and the guarded reader of the crash
// report a user may attach to it.
#include "main/shell/NimboDiagnostics.h"

#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSysInfo>

#include <sys/utsname.h>

namespace {

// Turns a snapshot of the program's state and the logged events into one JSON text, and separately
// reads a crash report chosen by path. reportText takes the events from entries(), passes the two
// version strings through bundleVersion and adds systemVersion and the snapshot's toJson.
// readAttachment shares no state with that path: it checks the name first, then reads with a size
// limit, then decodes strictly.
constexpr int kReportFormatVersion = 1;
constexpr qsizetype kMaxVersionBytes = 40;

void insertOptional(QJsonObject &object, const char *key, const std::optional<bool> &value)
{
    // An unset value leaves its key out, so a reader of the report can tell "not known" from
    // false.
    if (value)
        object.insert(QLatin1String(key), *value);
}

// apport names a record after the executable's path with "/" turned into
// "_": "_usr_bin_nimbrella.1000.crash".
bool namesThisProgram(const QString &lowerName)
{
    if (lowerName.startsWith(QLatin1String("nimbrella")))
        return true;
    // The stem ends at the first dot: "_usr_bin_nimbrella.1000.crash" gives "_usr_bin_nimbrella"
    // and passes, while "_usr_bin_other.1000.crash" fails. The comparison is case-sensitive, so
    // the caller must pass a lower-case name.
    const QString stem = lowerName.section(QLatin1Char('.'), 0, 0);
    return stem.startsWith(QLatin1Char('_')) && stem.endsWith(QLatin1String("_nimbrella"));
}

} // namespace

QJsonObject NimboDiagnostics::Snapshot::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("displayCount"), std::clamp(displayCount, 0, 100));
    o.insert(QStringLiteral("mode"), modeName(mode));
    o.insert(QStringLiteral("isResting"), isResting);
    o.insert(QStringLiteral("isPreviewing"), isPreviewing);
    insertOptional(o, "restoreVerificationEnabled", restoreVerificationEnabled);
    insertOptional(o, "accessibilityGranted", accessibilityGranted);
    insertOptional(o, "notificationsGranted", notificationsGranted);
    insertOptional(o, "keepAwakeActive", keepAwakeActive);
    insertOptional(o, "restPowerActive", restPowerActive);
    return o;
}

std::optional<QString> NimboDiagnostics::bundleVersion(const QVariant &value)
{
    // The type is tested before toString, which would turn a number into text as well. A missing
    // key arrives as an invalid QVariant and ends here too.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    // A text that fails is dropped whole, not cut to fit: "1.4.2" passes, "1.4-beta" does not.
    if (text.isEmpty() || text.toUtf8().size() > kMaxVersionBytes || !digitsAndDots.match(text).hasMatch())
        return std::nullopt;
    return text;
}

QString NimboDiagnostics::systemVersion()
{
    // The kernel release ("6.1.0-18-amd64") reduced to its three numbers.
    utsname name{};
    QString release;
    // If uname fails, the release stays empty, nothing matches and the result is "0.0.0".
    if (::uname(&name) == 0)
        release = QString::fromLatin1(name.release);
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(release);
    QStringList parts;
    for (int i = 1; i <= 3; ++i) {
        const QString part = match.hasMatch() ? match.captured(i) : QString();
        // A missing group counts as 0, so "6.1" becomes "6.1.0". Going through a number also drops
        // leading zeros, and one too large for 64 bits becomes 0.
        parts << (part.isEmpty() ? QStringLiteral("0") : QString::number(part.toULongLong()));
    }
    return parts.join(QLatin1Char('.'));
}

QString NimboDiagnostics::reportText(const Snapshot &snapshot, const QVariantMap &information)
{
    // 1.
    const QList<Entry> events = entries();
    // 2.
    QJsonObject report;
    report.insert(QStringLiteral("formatVersion"), kReportFormatVersion);
    report.insert(QStringLiteral("generatedAt"),
                  (m_now ? m_now() : QDateTime::currentDateTimeUtc()).toUTC().toString(Qt::ISODate));
    // A rejected version only leaves its key out; the report is still built.
    if (const auto version = bundleVersion(information.value(QStringLiteral("CFBundleShortVersionString"))))
        report.insert(QStringLiteral("appVersion"), *version);
    if (const auto build = bundleVersion(information.value(QStringLiteral("CFBundleVersion"))))
        report.insert(QStringLiteral("appBuild"), *build);
    report.insert(QStringLiteral("macOSVersion"), systemVersion());
    report.insert(QStringLiteral("architecture"), QSysInfo::buildCpuArchitecture());
    report.insert(QStringLiteral("snapshot"), snapshot.toJson());
    QJsonArray recent;
    for (const Entry &entry : events)
        recent.append(entry.toJson());
    report.insert(QStringLiteral("recentEvents"), recent);
    // 3, 4. Objects keep their keys sorted at every level.
    return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented)).trimmed() + QLatin1Char('\n');
}

NimboDiagnostics::Attachment NimboDiagnostics::readAttachment(const QString &path)
{
    // 1.
    const QFileInfo info(path);
    const QString name = info.fileName().toLower();
    static const QStringList extensions{QStringLiteral("ips"), QStringLiteral("crash"), QStringLiteral("hang"),
                                        QStringLiteral("spin")};
    // suffix() is the part after the last dot, so "nimbrella.crash.gz" is refused before the file
    // is opened.
    if (path.isEmpty() || !extensions.contains(info.suffix().toLower()) || !namesThisProgram(name))
        return {std::nullopt, AttachmentError::unsupported};
    // 2, 3. Opened without following a link and checked as a regular file
    // on the descriptor that is read, so nothing can be swapped in between.
    const AtomicFile::ReadResult read = AtomicFile::read(path, kMaxAttachmentBytes);
    if (!read.exists)
        return {std::nullopt, AttachmentError::unreadable};
    if (!read.error.isEmpty() || read.tooLarge || read.data.isEmpty())
        return {std::nullopt, AttachmentError::corrupt};
    const QByteArray &bytes = read.data;
    // Stateless makes a character cut off at the end of the data count as an error instead of
    // being held back for more input. hasError is meaningful only after decode has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.isEmpty())
        return {std::nullopt, AttachmentError::corrupt};
    // The error field is mere filler on success, so a caller must test the text first and read the
    // error only when there is none.
    return {std::move(text), AttachmentError::unsupported};
}
