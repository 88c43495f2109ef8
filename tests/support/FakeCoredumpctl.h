/*
 * Puts a shell script into a scratch directory and points PATH there, so that what the test starts
 * runs it as coredumpctl. Test and script share only files in that directory: the test writes an
 * output and an exit status, the script reads them at each call and logs its arguments. Answers
 * can therefore change between calls.
 */
#pragma once

#include "support/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

// coredumpctl as a script first on PATH, answering "list" and "info" with
// what the test sets and noting each call's arguments; or, not installed,
// a PATH without any coredumpctl.
class FakeCoredumpctl
{
public:
    explicit FakeCoredumpctl(bool installed = true) : m_dir(TestSupport::scratchDirectory()), m_path(qgetenv("PATH"))
    {
        if (!installed) {
            qputenv("PATH", m_dir.toLocal8Bit());
            return;
        }
        // The call is logged before its arguments are matched, so a refused one is noted too. The
        // patterns want a space before the verb: "--no-pager list" matches, a bare "list" exits
        // with 2. Without an answer set, nothing is printed and the status is 1.
        write(QStringLiteral("coredumpctl"),
              "#!/bin/sh\n"
              "d=$(dirname \"$0\")\n"
              "printf '%s\\n' \"$*\" >> \"$d/calls\"\n"
              "case \"$*\" in\n"
              "*' list') what=list ;;\n"
              "*' info '*) what=info ;;\n"
              "*) exit 2 ;;\n"
              "esac\n"
              "cat \"$d/$what\" 2>/dev/null\n"
              "exit $(cat \"$d/$what.status\" 2>/dev/null || echo 1)\n");
        QFile(m_dir + QStringLiteral("/coredumpctl"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The script itself needs dirname and cat from the system directories; the scratch
        // directory comes first to win over a coredumpctl there.
        qputenv("PATH", (m_dir + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    }
    ~FakeCoredumpctl() { qputenv("PATH", m_path); }
    // A copy's destructor would put PATH back a second time.
    FakeCoredumpctl(const FakeCoredumpctl &) = delete;
    FakeCoredumpctl &operator=(const FakeCoredumpctl &) = delete;

    void answerList(const QByteArray &output, int status = 0) { answer(QStringLiteral("list"), output, status); }
    void answerInfo(const QByteArray &output, int status = 0) { answer(QStringLiteral("info"), output, status); }
    // The arguments of each call, joined by spaces.
    QStringList calls() const
    {
        QFile file(m_dir + QStringLiteral("/calls"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // A call without arguments logs an empty line, which is dropped here.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void answer(const QString &what, const QByteArray &output, int status)
    {
        write(what, output);
        write(what + QStringLiteral(".status"), QByteArray::number(status));
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    QString m_dir;
    QByteArray m_path;
};
