/*
 * Gives tests a throw-away home, settings domains, scratch folders and a check on Qt's messages.
 * Once installed, the handler compares warnings and worse with the patterns that live
 * ExpectWarning objects keep in one mutex-guarded table. A message that fits neither these nor the
 * ignored prefixes fails the running test, so an expectation must exist before the code that warns
 * runs.
 */
#include "support/TestSupport.h"

#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace TestSupport {
namespace {

struct Expectations
{
    QMutex mutex;
    // Keyed by expectation id, so equal patterns stay separate; the int counts the messages
    // credited to that pattern.
    QHash<int, std::pair<QRegularExpression, int>> patterns;
    int nextId = 1;
};

Expectations &expectations()
{
    static Expectations e;
    return e;
}

QTemporaryDir &home()
{
    // Created on the first call and shared until the process exits, when its destructor removes
    // the folder.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nimbrella-test-XXXXXX"));
    return dir;
}

void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    {
        Expectations &e = expectations();
        QMutexLocker lock(&e.mutex);
        for (auto &[pattern, count] : e.patterns) {
            if (pattern.match(message).hasMatch()) {
                // Counts in the table itself, where matches() reads it. The search stops here, so
                // of two patterns fitting one message only one is credited, and hash order picks
                // it.
                ++count;
                return;
            }
        }
    }
    // Noise from the offscreen platform and the session bus is not ours.
    static const QRegularExpression ignored(QStringLiteral(
        "^(QStandardPaths|This plugin does not support|qt\\.qpa|Could not connect to|QDBus)"));
    if (ignored.match(message).hasMatch())
        return;
    fprintf(stderr, "Qt warning: %s\n", qPrintable(message));
    ADD_FAILURE() << "unexpected Qt warning: " << message.toStdString();
}

} // namespace

QString temporaryHome() { return home().path(); }

std::unique_ptr<UserDefaults> freshDefaults()
{
    return std::make_unique<UserDefaults>(QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::Id128));
}

// Texts come grouped by kind, not by place on screen. Hidden descendants count, the root's own
// text does not.
QStringList widgetTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    for (const QLineEdit *field : root->findChildren<QLineEdit *>())
        texts << field->text();
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
        texts << button->text();
    return texts;
}

QString scratchDirectory()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = QUuid::createUuid().toString(QUuid::Id128);
    if (info)
        name = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name()) + QLatin1Char('.') + name.left(8);
    // Parameterised tests have slashes in their names, which would nest folders:
    // "Inst/Suite.Case/0" becomes "Inst_Suite.Case_0".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = temporaryHome() + QStringLiteral("/scratch/") + name;
    QDir().mkpath(path);
    return path;
}

ExpectWarning::ExpectWarning(const QString &pattern)
{
    Expectations &e = expectations();
    QMutexLocker lock(&e.mutex);
    m_id = e.nextId++;
    e.patterns.insert(m_id, {QRegularExpression(pattern), 0});
}

ExpectWarning::~ExpectWarning()
{
    Expectations &e = expectations();
    QMutexLocker lock(&e.mutex);
    e.patterns.remove(m_id);
}

int ExpectWarning::matches() const
{
    Expectations &e = expectations();
    QMutexLocker lock(&e.mutex);
    return e.patterns.value(m_id).second;
}

int fileMode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type bits: 0100600 for a regular file gives 0600.
    return int(st.st_mode & 07777);
}

void installMessageHandler() { qInstallMessageHandler(handler); }

} // namespace TestSupport
