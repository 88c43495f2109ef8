// What a screen reader gets to hear from the real program as the settings'
// pages are chosen, as a rest starts and ends once the settings window was
// closed, and as it opens again: the events sent over the accessibility bus
// each time, counted as they come. Orca declares a deluge past 100 queued
// events and drops the rest, the rest's announcement among them; hidden
// windows and widgets must send nothing. Run by tests/support/run-on-xvfb.sh with
// a session bus of its own; skipped without X11, xdotool or the bus.
#include "support/SettingsOverAccessibility.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every event an application sends, by sender, as a screen reader listens.
class SpiEventCount : public QObject
{
    Q_OBJECT
public:
    explicit SpiEventCount(QDBusConnection &bus)
    {
        const struct
        {
            const char *interface;
            QStringList signals_;
        } kinds[] = {
            {"org.a11y.atspi.Event.Object",
             {"StateChanged", "PropertyChange", "ChildrenChanged", "TextChanged", "TextCaretMoved", "ActiveDescendantChanged",
              "SelectionChanged", "ValueChanged", "BoundsChanged", "VisibleDataChanged", "TextSelectionChanged",
              "TextAttributesChanged", "ColumnReordered", "RowReordered", "Announcement"}},
            {"org.a11y.atspi.Event.Window", {"Activate", "Deactivate", "Create", "Destroy", "Minimize", "Maximize", "Restore",
                                             "Close", "Reparent", "Move", "Resize", "Shade", "Unshade", "Raise", "Lower"}},
            {"org.a11y.atspi.Event.Focus", {"Focus"}},
        };
        for (const auto &kind : kinds)
            for (const QString &name : kind.signals_)
                bus.connect(QString(), QString(), QString::fromLatin1(kind.interface), name, this, SLOT(heard(QDBusMessage)));
        // What Orca listens for, so that the program sends what Orca gets.
        for (const char *event : {"focus:", "object:property-change:accessible-name", "object:property-change:accessible-description",
                                  "object:children-changed", "object:state-changed", "object:text-changed", "object:text-caret-moved",
                                  "object:active-descendant-changed", "object:selection-changed", "object:value-changed",
                                  "object:property-change:accessible-value", "window:activate", "window:deactivate",
                                  "window:create", "window:destroy"})
            bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                                    QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"))
                     << QString::fromLatin1(event) << QStringList() << QString());
    }

    QHash<QString, QStringList> bySender;

public slots:
    void heard(const QDBusMessage &message)
    {
        bySender[message.service()].append(message.member() + QLatin1Char(':') + message.arguments().value(0).toString());
    }
};

class AccessibilityEventsOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is needed to close the settings window";
        if (!accessibility.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
        events.emplace(accessibility.bus());
        app.prepareSettings = [](UserDefaults &settings) {
            settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
        };
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
        // Its objects come once its accessibility has started.
        ASSERT_TRUE(waitUntilShown([&] {
            service = pages.attach();
            return !service.isEmpty() && accessibility.tree(service).value(0).role == QLatin1String("application");
        })) << "the program offers its widgets on the accessibility bus";
    }

    // The events the program sent while `change` ran and for `settleMs` after.
    QStringList sentDuring(const std::function<void()> &change, int settleMs = 3000)
    {
        QCoreApplication::processEvents();
        events->bySender.remove(service);
        change();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < settleMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return events->bySender.value(service);
    }

    static QString summary(const QStringList &sent)
    {
        QMap<QString, int> counts;
        for (const QString &event : sent)
            ++counts[event];
        QStringList lines;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            lines << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        return lines.join(QStringLiteral(", "));
    }

    AccessibilityBus accessibility;
    std::optional<SpiEventCount> events;
    AutomationProcess app;
    SettingsOverAccessibility pages{accessibility, app, QStringLiteral("Nimbrella 设置")};
    QString service;
};

} // namespace

TEST_F(AccessibilityEventsOnX11, ARestAfterTheSettingsWereClosedAndThePagesAreNoDeluge)
{
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("Nimbrella 设置"), QStringLiteral("frame")).has_value(); }));
    QTest::qWait(1000);
    // A page chosen says what a person meets there, not what the hidden
    // pages did meanwhile.
    for (const char *tab : {"提醒", "屏幕遮罩", "通用", "快捷键"}) {
        std::optional<SpiNode> button;
        ASSERT_TRUE(waitUntilShown([&] {
            button = pages.showing(QString::fromUtf8(tab), QStringLiteral("page tab"));
            return button.has_value();
        })) << tab << " in: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
        const QStringList sent = sentDuring([&] { pages.click(*button); }, 2000);
        EXPECT_LT(sent.size(), 100) << tab << ": " << summary(sent).toStdString();
    }
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Nimbrella 设置"),
                                                 QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("key"),
                                                 QStringLiteral("ctrl+w")});
    ASSERT_TRUE(waitUntilShown([&] { return !pages.showing(QStringLiteral("Nimbrella 设置"), QStringLiteral("frame")).has_value(); }))
        << "Ctrl+W closes the settings";

    const QStringList started = sentDuring([&] { app.result(QStringLiteral("start_short_rest")); });
    EXPECT_LT(started.size(), 100) << summary(started).toStdString();
    const auto said = [&](const QString &text) {
        QElapsedTimer waited;
        waited.start();
        while (!accessibility.announcements().contains(text) && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return accessibility.announcements().contains(text);
    };
    EXPECT_TRUE(said(QStringLiteral("休息开始，剩余 5 分钟。")))
        << accessibility.announcements().join(QStringLiteral(" | ")).toStdString();

    const QStringList ended = sentDuring([&] { app.call(QStringLiteral("set_rest_mode"), {{"enabled", false}}); });
    EXPECT_LT(ended.size(), 100) << summary(ended).toStdString();
    EXPECT_TRUE(said(QStringLiteral("休息结束，显示已恢复。"))) << accessibility.announcements().join(QStringLiteral(" | ")).toStdString();

    // Opened again, the window tells what changed while it was hidden,
    // and no more than a screen reader takes in.
    const QStringList reopened = sentDuring([&] { pages.openWindow(); });
    EXPECT_LT(reopened.size(), 100) << summary(reopened).toStdString();
}

#include "AccessibilityEventsProcessX11Test.moc"
