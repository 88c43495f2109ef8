/*
 * Turns starting at login on or off by writing or removing one desktop entry file. setEnabled()
 * takes the content from entryText(), which has execValue() encode the launcher path, and writes
 * it through AtomicFile. status() judges by the file's presence alone and does not read it, so an
 * entry naming another launcher counts as enabled too.
 */
#include "platform/linux/XdgAutostartLoginItem.h"

#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace {

constexpr const char *kEntryName = "local.prototype.nimbrella.desktop";

bool needsQuoting(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // Without quotes an empty argument would vanish between the spaces of the Exec line.
    if (argument.isEmpty())
        return true;
    for (QChar c : argument)
        if (reserved.contains(c))
            return true;
    return false;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartFolder, QString launcher)
    : m_folder(std::move(autostartFolder)), m_launcher(std::move(launcher))
{
}

// Needs the QCoreApplication to exist, since applicationFilePath() depends on it.
XdgAutostartLoginItem XdgAutostartLoginItem::forCurrentUser()
{
    return XdgAutostartLoginItem(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                     + QStringLiteral("/autostart"),
                                 QCoreApplication::applicationFilePath());
}

QString XdgAutostartLoginItem::entryPath() const { return m_folder + QLatin1Char('/') + QLatin1String(kEntryName); }

// Encodes in a fixed order: quote, double the percent signs, join, then double every backslash.
// The path /opt/a b/5%$x is first quoted as "/opt/a b/5%\$x", then becomes "/opt/a b/5%%\$x" and
// ends as "/opt/a b/5%%\\$x". Escaping the backslashes earlier would miss those the quoting adds.
std::optional<QString> XdgAutostartLoginItem::execValue(const QStringList &arguments)
{
    QStringList words;
    for (const QString &argument : arguments) {
        // One control character refuses the whole value; a newline, for one, would end the Exec
        // line early.
        for (QChar c : argument)
            if (c.category() == QChar::Other_Control)
                return std::nullopt;
        QString word = argument;
        if (needsQuoting(argument)) {
            word.clear();
            for (QChar c : argument) {
                // These four keep a special meaning inside double quotes, so each gets a
                // backslash; the other reserved characters need only the quotes.
                if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                    word += QLatin1Char('\\');
                word += c;
            }
            word = QLatin1Char('"') + word + QLatin1Char('"');
        }
        // A literal percent sign is doubled so it is no field code.
        words << word.replace(QLatin1Char('%'), QLatin1String("%%"));
    }
    // The string escape of the file format comes on top of the quoting.
    return words.join(QLatin1Char(' ')).replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

std::optional<QString> XdgAutostartLoginItem::entryText() const
{
    const std::optional<QString> exec = execValue({m_launcher});
    // The empty launcher needs its own test, because execValue() would encode it as a pair of
    // quotes and succeed.
    if (m_launcher.isEmpty() || !exec)
        return std::nullopt;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.4\n"
                          "Name=Nimbrella\n"
                          "Comment=Breaks, screen covers and reminders\n"
                          "Exec=%1\n"
                          "Icon=nimbrella\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(*exec);
}

LoginItem::Status XdgAutostartLoginItem::status() const
{
    // A write killed half-way leaves its temporary copy beside the entry.
    if (!std::exchange(m_swept, true))
        AtomicFile::removeStaleTemporaries(entryPath());
    if (QFileInfo::exists(entryPath()))
        return Status::enabled;
    return m_launcher.isEmpty() ? Status::notFound : Status::notRegistered;
}

bool XdgAutostartLoginItem::setEnabled(bool enabled, QString *error)
{
    AtomicFile::removeStaleTemporaries(entryPath());
    if (!enabled) {
        // An entry that is already absent counts as success, so disabling twice is no error.
        if (!QFileInfo::exists(entryPath()) || QFile::remove(entryPath()))
            return true;
        if (error)
            *error = QStringLiteral("the autostart entry could not be removed");
        return false;
    }
    const std::optional<QString> text = entryText();
    if (!text) {
        if (error)
            *error = QStringLiteral("the program's path cannot be written in an autostart entry");
        return false;
    }
    // An existing folder is left as it is; the owner-only mode is asked for only when the folder
    // has to be made.
    if (!QFileInfo::exists(m_folder) && !AtomicFile::ensureDirectory(m_folder, 0700, error))
        return false;
    // Enabling again rewrites the entry, which brings its Exec line up to date with the current
    // launcher.
    return AtomicFile::write(entryPath(), text->toUtf8(), 0600, error);
}
