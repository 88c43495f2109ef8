#pragma once

#include "main/automation/NimboAutomationCLI.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

// The real executable on the fake platform in a home of its own, with local
// automation on; every call goes through "nimbrella --automation".
class AutomationProcess
{
public:
    // `extra` adds to the environment; waits until `readyTool` answers.
    void start(const QString &executable, const QString &readyTool, const QJsonObject &readyArguments = {},
               const QHash<QString, QString> &extra = {})
    {
        ASSERT_TRUE(runtime.isValid());
        m_executable = executable;
        home = TestSupport::scratchDirectory();
        const QString preferences = home + QStringLiteral("/config/local.prototype.nimbrella");
        QDir().mkpath(preferences);
        QDir().mkpath(home + QStringLiteral("/data"));
        {
            UserDefaults settings(QStringLiteral("local.prototype.nimbrella"), preferences);
            settings.setValue(QStringLiteral("nimboLocalAutomationEnabled"), true);
            if (prepareSettings)
                prepareSettings(settings);
        }
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("fake"));
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            environment.insert(it.key(), it.value());
        app.setProcessEnvironment(environment);
        if (errorFile.isEmpty())
            app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        else
            app.setStandardErrorFile(errorFile, QIODevice::Append);
        app.start(executable, {});
        ASSERT_TRUE(app.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!call(readyTool, readyArguments).value(QStringLiteral("ok")).toBool() && waited.elapsed() < 20000)
            QThread::msleep(50);
    }
    ~AutomationProcess()
    {
        app.terminate();
        if (!app.waitForFinished(20000))
            app.kill();
    }

    QJsonObject call(const QString &tool, const QJsonObject &arguments = {})
    {
        const QJsonObject request{{QStringLiteral("tool"), tool}, {QStringLiteral("arguments"), arguments}};
        return callWithText(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    }
    // A request written out by hand, for text a JSON writer would not make
    // (an escaped lone surrogate).
    QJsonObject callWithText(const QString &request)
    {
        QProcess bridge;
        bridge.setProcessEnvironment(environment);
        bridge.start(m_executable, {QStringLiteral("--automation"), request});
        bridge.waitForFinished(15000);
        return QJsonDocument::fromJson(bridge.readAllStandardOutput().trimmed()).object();
    }
    // The same request straight over the program's socket, without a bridge
    // process: for tests that make hundreds of calls.
    QJsonObject callOverSocket(const QString &tool, const QJsonObject &arguments = {})
    {
        NimboAutomationCLI::CallOptions options;
        options.temporaryDirectory = runtime.path();
        return NimboAutomationCLI::call({{QStringLiteral("tool"), tool}, {QStringLiteral("arguments"), arguments}}, options);
    }
    // Makes items with `create` until it refuses; answers how many it made
    // and the code of the refusal (empty when it never refused).
    std::pair<int, QString> createUntilRefused(const QString &create, const std::function<QJsonObject(int)> &arguments,
                                               int most)
    {
        for (int i = 0; i < most; ++i) {
            const QJsonObject reply = callOverSocket(create, arguments(i));
            if (!reply.value(QStringLiteral("ok")).toBool())
                return {i, reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString()};
        }
        return {most, QString()};
    }
    // The result of a call that must succeed.
    QJsonObject result(const QString &tool, const QJsonObject &arguments = {})
    {
        const QJsonObject reply = call(tool, arguments);
        EXPECT_TRUE(reply.value(QStringLiteral("ok")).toBool()) << tool.toStdString() << ": "
                                                               << QJsonDocument(reply).toJson().toStdString();
        return reply.value(QStringLiteral("result")).toObject();
    }
    // The failure code of a call.
    QString refusal(const QString &tool, const QJsonObject &arguments = {})
    {
        return call(tool, arguments).value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString();
    }

    // Where the program's standard error goes; empty: to the test's.
    QString errorFile;
    // Writes what the run starts with into its settings, before the launch.
    std::function<void(UserDefaults &)> prepareSettings;
    QTemporaryDir runtime{QStringLiteral("/tmp/nimbrella-rt-XXXXXX")};
    QString home;
    QProcessEnvironment environment;
    QProcess app;
    const QString &executable() const { return m_executable; }

private:
    QString m_executable;
};
