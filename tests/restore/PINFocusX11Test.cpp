// The PIN prompt of the real program as a screen reader follows the focus,
// under openbox with a tray host: the prompt brought by the All Displays key
// during a protected rest, the status menu opened over it by its shortcut and
// closed again. A screen reader reads each key it hears on the object it
// last heard was focused; unless that is the PIN field, a password field it
// never echoes, it reads the PIN aloud digit by digit. Run by
// tests/support/run-on-xvfb.sh --window-manager --tray on a session bus of
// its own; skipped without X11, xdotool, a window manager or the bus.
#include "RestoreControlsProcess.h"

#include "support/AccessibilityBus.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

using namespace RestoreControlsProcess;

namespace {

const QString kPIN = QStringLiteral("2468");

void press(const QString &keys) { QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }

// The focus changes a program sends, in order, as a screen reader hears
// them: its locus is the object of the last "focused" state set.
class SpiFocusWatch : public QObject
{
    Q_OBJECT
public:
    explicit SpiFocusWatch(QDBusConnection &bus)
    {
        bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"), this,
                    SLOT(heard(QDBusMessage)));
        bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"), this,
                    SLOT(heard(QDBusMessage)));
        for (const char *event : {"focus:", "object:state-changed:focused"})
            bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                                    QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"))
                     << QString::fromLatin1(event) << QStringList() << QString());
    }

    // The object last said to take the focus, from `service`.
    std::optional<SpiReference> locus(const QString &service)
    {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        for (auto it = m_focused.crbegin(); it != m_focused.crend(); ++it)
            if (it->service == service)
                return *it;
        return std::nullopt;
    }

public slots:
    void heard(const QDBusMessage &message)
    {
        const bool focusEvent = message.member() == QLatin1String("Focus");
        if (!focusEvent
            && (message.arguments().value(0).toString() != QLatin1String("focused") || message.arguments().value(1).toInt() != 1))
            return;
        m_focused.append({message.service(), QDBusObjectPath(message.path())});
    }

private:
    QList<SpiReference> m_focused;
};

bool canRun()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable("xdotool").isEmpty()
        && qEnvironmentVariableIsSet("NIMBRELLA_TEST_WINDOW_MANAGER");
}

} // namespace

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

#include "X11CoverStacking.h"

// Each way the status menu closes over the prompt hands the locus back to
// the PIN field, which then takes the PIN.
TEST(PINPromptWithScreenReader, TheFieldIsTheFocusAgainOnceTheStatusMenuCloses)
{
    if (!canRun())
        GTEST_SKIP() << "needs X11, xdotool and a window manager (run-on-xvfb.sh --window-manager --tray)";
    AccessibilityBus accessibility;
    if (!accessibility.open())
        GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
    SpiFocusWatch watch(accessibility.bus());

    AutomationProcess app;
    preparePIN(app, kPIN);
    app.prepareSettings = [pin = std::move(app.prepareSettings)](UserDefaults &settings) {
        pin(settings);
        settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        settings.setValue(QStringLiteral("onboardingPresented"), true);
        settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
    };
    RestoreControlsProcess::start(app, QStringLiteral("xcb"), true);
    const QString service = accessibility.serviceOf(app.app.processId());
    ASSERT_FALSE(service.isEmpty()) << "the program offers its widgets on the accessibility bus";
    const auto status = [&] { return app.callOverSocket(QStringLiteral("get_status")).value(QStringLiteral("result")).toObject(); };

    // The rest and its prompt by the All Displays key.
    press(QStringLiteral("super+alt+shift+a"));
    ASSERT_TRUE(waitFor([&] { return status().value(QStringLiteral("resting")).toBool(); })) << "the rest starts";
    std::optional<SpiNode> field;
    // Qt names a password field's role "text" and gives its kind as its
    // role's number, which a screen reader reads.
    const auto findField = [&] {
        for (const SpiNode &node : accessibility.tree(service))
            if (node.showing && node.role == QLatin1String("text") && node.name == QLatin1String("Nimbrella PIN"))
                return std::optional<SpiNode>(node);
        return std::optional<SpiNode>();
    };
    const auto isLocus = [&](const SpiNode &node) {
        const std::optional<SpiReference> locus = watch.locus(service);
        return locus && locus->path == node.reference.path;
    };
    press(QStringLiteral("super+alt+shift+a"));
    ASSERT_TRUE(waitFor([&] { return status().value(QStringLiteral("verification_pending")).toBool(); }))
        << "the All Displays key brings the prompt";
    ASSERT_TRUE(waitFor([&] { return (field = findField()) && field->focused && isLocus(*field); }))
        << "the prompt's field has the focus: field " << field.has_value() << ", focused " << (field && field->focused)
        << ", the screen reader is on \"" << accessibility.name(watch.locus(service).value_or(SpiReference{})).toStdString() << '"';

    const int popupsBefore = shownPopups();
    const struct
    {
        const char *name;
        bool byEscape; // else by a click beside it
    } ways[] = {{"Escape from the submenu, then from the menu", true}, {"a click on the cover beside it", false}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        press(QStringLiteral("super+alt+shift+o"));
        // It opens on its first item, that item's submenu open.
        ASSERT_TRUE(waitFor([&] { return shownPopups() == popupsBefore + 2; })) << "the menu and its first submenu open";
        ASSERT_TRUE(waitFor([&] {
            const std::optional<SpiReference> locus = watch.locus(service);
            return locus && locus->path != field->reference.path && accessibility.name(*locus) != QString();
        })) << "the screen reader follows the focus into the menu";
        if (way.byEscape) {
            for (int open = popupsBefore + 1; open >= popupsBefore; --open) {
                press(QStringLiteral("Escape"));
                ASSERT_TRUE(waitFor([&] { return shownPopups() == open; })) << "Escape closes one menu";
            }
        } else {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("150"), QStringLiteral("700"),
                                                          QStringLiteral("click"), QStringLiteral("1")});
            ASSERT_TRUE(waitFor([&] { return shownPopups() == popupsBefore; })) << "the click closes the menus";
        }
        EXPECT_TRUE(waitFor([&] { return isLocus(*field); }))
            << "the screen reader's locus stays on \"" << accessibility.name(watch.locus(service).value_or(SpiReference{})).toStdString()
            << "\" and it reads the PIN aloud";
        ASSERT_TRUE(status().value(QStringLiteral("verification_pending")).toBool()) << "the prompt stays open";
    }

    // The PIN typed now goes to the field and ends the rest.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), kPIN});
    EXPECT_TRUE(waitFor([&] {
        const QJsonObject now = status();
        return now.contains(QStringLiteral("resting")) && !now.value(QStringLiteral("resting")).toBool();
    })) << "the PIN ends the rest";
}

#include "PINFocusX11Test.moc"
