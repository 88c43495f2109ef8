#pragma once

// Another program's window for checks on a real desktop: green, so that a
// screenshot tells it from a cover and from the background, writing each
// typed text to a file, making "<file>.shown" once the compositor shows it,
// appending "+" or "-" to "<file>.focus" as it becomes active or not and "c"
// to "<file>.clicks" at each press of a mouse button. Maximized when asked.
// It runs as a second process of the test program itself: include this
// header in exactly one source of the program, which then has the entry
// KeyWindow.ShowsUntilKilled that KeyWindowProgram starts.

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace KeyWindows {

inline const char *const kLogVariable = "NIMBRELLA_TEST_KEY_WINDOW_LOG";
inline const char *const kMaximizedVariable = "NIMBRELLA_TEST_KEY_WINDOW_MAXIMIZED";

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void append(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(text);
}

class KeyWindow : public QWidget
{
public:
    explicit KeyWindow(const QString &log) : m_log(log)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::green);
        setPalette(p);
        setWindowTitle(QStringLiteral("key window"));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!event->text().isEmpty())
            append(m_log, event->text().toUtf8());
    }
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        QFile shown(m_log + QStringLiteral(".shown"));
        if (!shown.exists() && shown.open(QIODevice::WriteOnly))
            shown.close();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        append(m_log + QStringLiteral(".clicks"), "c");
        QWidget::mousePressEvent(event);
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::ActivationChange)
            append(m_log + QStringLiteral(".focus"), isActiveWindow() ? "+" : "-");
        QWidget::changeEvent(event);
    }

private:
    QString m_log;
};

// The window's program and the files it writes.
struct KeyWindowProgram
{
    QTemporaryDir dir;
    QString log = dir.filePath(QStringLiteral("typed"));
    QProcess process;

    // Started, not yet shown; maximized where the desktop places it.
    bool start(bool maximized = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kLogVariable), log);
        if (maximized)
            env.insert(QLatin1String(kMaximizedVariable), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KeyWindow.ShowsUntilKilled")});
        return process.waitForStarted();
    }
    // Started and shown, with the keyboard: `typeKey` types into it until
    // its text arrives (KWin and sway focus a window as it opens).
    bool startWithKeyboard(const std::function<void()> &typeKey)
    {
        return start() && waitUntil([&] { return isShown(); }) && waitUntil([&] {
                   typeKey();
                   return waitUntil([&] { return !typed().isEmpty(); }, 300);
               });
    }
    bool isShown() const { return QFile::exists(log + QStringLiteral(".shown")); }
    QByteArray typed() const { return readAll(log); }
    // Each activation ("+") and deactivation ("-") so far.
    QByteArray focusChanges() const { return readAll(log + QStringLiteral(".focus")); }
    bool isActive() const { return focusChanges().endsWith('+'); }
    // Presses of a mouse button on the window so far.
    int clicks() const { return int(readAll(log + QStringLiteral(".clicks")).size()); }
    ~KeyWindowProgram()
    {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace KeyWindows

// Run as a second process by KeyWindowProgram, never on its own.
TEST(KeyWindow, ShowsUntilKilled)
{
    const QString log = qEnvironmentVariable(KeyWindows::kLogVariable);
    if (log.isEmpty())
        GTEST_SKIP() << "the other program of the checks that type into another program's window";
    KeyWindows::KeyWindow window(log);
    if (qEnvironmentVariableIsSet(KeyWindows::kMaximizedVariable))
        window.showMaximized();
    else
        window.show();
    QCoreApplication::exec();
}
