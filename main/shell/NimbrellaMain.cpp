#include "main/covers/CoverWindow.h"
#include "main/media/NimboWebPlayerLibrary.h"
#include "main/media/NimboWebPlayerProcess.h"
#include "main/shell/AppLanguage.h"
#include "main/shell/KeyNameTranslator.h"
#include "main/shell/QtTranslations.h"
#include "main/shell/PopupFocusReturn.h"
#include "main/shell/PopupKeysStayInPopups.h"
#include "main/shell/QuietAccessibilityEvents.h"
#include "main/shell/NimbrellaMain.h"

#include "main/Nimbrella.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/shell/UnixSignalWatcher.h"
#include "main/shell/UnreadableSettings.h"
#include "main/shell/UnsavedSettingsRetry.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsPalette.h"
#include "main/shell/WindowScreenFit.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/FreedMemory.h"
#include "platform/Platform.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QThreadPool>

#include <cstdio>
#include <optional>

#include <dlfcn.h>

namespace NimbrellaMain {
namespace {
const QString kPreviewBundle = QStringLiteral("local.prototype.nimbrella.preview.v2");
const QString kOlderPreviewDomain = QStringLiteral("local.prototype.nimbrella.preview");
const QString kMigratedKey = QStringLiteral("migratedPriorPreviewPreferences");

// The online-video module sits beside the module holding this code.
QString webPlayerModule()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&webPlayerModule), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/" NIMBRELLA_WEB_PLAYER_MODULE);
}

} // namespace

Launch classify(const QStringList &arguments)
{
    if (!arguments.isEmpty() && (arguments.first() == QLatin1String("--automation") || arguments.first() == QLatin1String("--mcp")))
        return Launch::bridge;
    if (arguments == QStringList{QStringLiteral("--system-schedule-tick")})
        return Launch::scheduleTick;
    return Launch::application;
}

void copyPriorPreviewPreferences(UserDefaults &store, const QString &bundleIdentifier, const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--preview-test")) || bundleIdentifier != kPreviewBundle)
        return;
    QVariantMap own = store.persistentDomain(kPreviewBundle);
    const QVariant marker = own.value(kMigratedKey);
    if (marker.typeId() == QMetaType::Bool && marker.toBool())
        return;
    const QVariantMap older = store.persistentDomain(kOlderPreviewDomain);
    for (auto it = older.cbegin(); it != older.cend(); ++it) {
        if (own.contains(it.key()) || it.key().startsWith(QLatin1String("NSStatusItem ")))
            continue;
        own.insert(it.key(), it.value());
    }
    own.insert(kMigratedKey, true);
    store.setPersistentDomain(own, kPreviewBundle);
}

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    switch (classify(arguments)) {
    case Launch::scheduleTick:
        return 0;
    case Launch::bridge: // handled before this point by the program's main()
    case Launch::application:
        break;
    }

    CoverWindow::setLoadsOnlineVideo(!arguments.contains(QStringLiteral("--preview-test")));
    FreedMemory::setUpAllocator();

    QApplication app(argc, argv);
    // Before the settings are read: a large file can take seconds.
    UnixSignalWatcher signalWatcher;
    // Qt spreads large image work over its global pool (a rest's screen
    // pictures and stretched backdrops, a burst as the covers come), whose
    // threads otherwise wait 30 s, each holding its stack and allocator arena.
    constexpr int kPooledThreadIdleMilliseconds = 1000;
    QThreadPool::globalInstance()->setExpiryTimeout(kPooledThreadIdleMilliseconds);
    // The online-video covers' browser engine runs in a helper process,
    // started by this same command, only while such a cover shows. Its view
    // joins the cover as an X11 child window; Wayland has no such thing, so
    // there the engine loads into this process with the first such cover.
    if (Platform::isWaylandSession())
        NimboEmbeddedPlayerWeb::setFactory(NimboWebPlayerLibrary::factory(webPlayerModule()));
    else
        NimboEmbeddedPlayerWeb::setFactory([](bool autoPlay) {
            return std::make_unique<NimboWebPlayerProcess>(QCoreApplication::applicationFilePath(),
                                                           QStringList{QStringLiteral("--web-player")}, autoPlay);
        });
    QApplication::setApplicationName(QStringLiteral("Nimbrella"));
    QApplication::setOrganizationDomain(QStringLiteral("local.prototype"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows and the about page carry the icon of the desktop entry.
    QApplication::setDesktopFileName(QStringLiteral("local.prototype.nimbrella"));
    QApplication::setWindowIcon(QIcon(AppPaths::resources() + QStringLiteral("/desktop/nimbrella.svg")));
    QtTranslations::install();
    KeyNameTranslator keyNames;
    QCoreApplication::installTranslator(&keyNames);
    WindowScreenFit::install();
    SettingsPalette::keepPlaceholderReadable();
    SettingsAccessibility::install();
    QuietAccessibilityEvents::install();
    PopupFocusReturn::install();
    PopupKeysStayInPopups::install();

    // A self-check keeps to its own suite, runtime folder and lock; it does
    // not start where it could reach the user's own.
    const bool selfCheck = arguments.contains(QStringLiteral("--preview-test"));
    QString mediaRegistry;
    if (selfCheck) {
        const std::optional<QString> suite = Nimbrella::selfCheckSuiteName();
        if (!suite || !AppPaths::isolate(*suite)) {
            std::fprintf(stderr, "nimbrella: the self-check suite name cannot be used: %s\n",
                         qPrintable(qEnvironmentVariable("NIMBRELLA_PREVIEW_TEST_DEFAULTS")));
            return 1;
        }
        // The sound and video code would otherwise write its plug-in
        // registry into the user's cache; the run removes it as it ends.
        if (!qEnvironmentVariableIsSet("GST_REGISTRY")) {
            mediaRegistry = AppPaths::runtime() + QStringLiteral("/gstreamer-registry.bin");
            qputenv("GST_REGISTRY", QFile::encodeName(mediaRegistry));
        }
    }

    // A runtime folder others may write is passed over: say so (without any
    // folder, the single-instance guard says it below).
    if (const QString notice = AppPaths::runtimeNotice(); !notice.isEmpty() && !selfCheck && !AppPaths::runtime().isEmpty())
        qWarning("Nimbrella: %s", qPrintable(notice));

    // Application Support holds the diagnostics log and media: owner-only,
    // also when an earlier version made it with the umask's mode.
    AtomicFile::ensureDirectory(AppPaths::applicationSupport(), 0700);

    // Unreadable settings are kept aside by their readers; the log says so.
    const auto reportUnreadable = [] { NimboDiagnostics::shared().record(NimboDiagnostics::Event::settingsUnreadable); };
    UserDefaults::setProblemReporter([reportUnreadable](const QString &, const QString &) { reportUnreadable(); });
    UnreadableSettings::setReporter([reportUnreadable](const QString &) { reportUnreadable(); });

    UserDefaults &standard = UserDefaults::standard();
    copyPriorPreviewPreferences(standard, QString::fromLatin1(AppPaths::kBundleIdentifier), arguments);
    AppLanguage::applyDisplayLocale();

    auto platform = selfCheck ? Platform::createSelfCheck() : Platform::create();
    WindowScreenFit::useDisplayAreas(platform->displays());
    // Covers, clocks, text and cards animate only while the desktop allows
    // it; the windows' colours follow its contrast.
    NimboAccessibilityDisplayOptions &displayOptions = NimboAccessibilityDisplayOptions::shared();
    QObject::connect(&displayOptions, &NimboAccessibilityDisplayOptions::changed, [&displayOptions] {
        SettingsPalette::setIncreasedContrast(displayOptions.shouldIncreaseContrast());
    });
    displayOptions.follow(platform->desktopAccessibility());
    // A second launch hands over to the running instance (which reopens).
    SingleInstance &instance = platform->singleInstance();
    switch (instance.claim(5000, SingleInstance::launchActivationToken())) {
    case SingleInstance::Outcome::Primary:
        break;
    case SingleInstance::Outcome::HandedOver:
        if (selfCheck) {
            std::fprintf(stderr, "nimbrella: another self-check runs in this suite\n");
            return 1;
        }
        return 0;
    case SingleInstance::Outcome::PrimaryByLockOnly:
        qWarning("Nimbrella: %s", qPrintable(instance.errorString()));
        break;
    case SingleInstance::Outcome::AlreadyRunning:
        qCritical("Nimbrella: %s", qPrintable(instance.errorString()));
        return 1;
    case SingleInstance::Outcome::Unavailable:
        qWarning("Nimbrella: %s; running without the single-instance guard", qPrintable(instance.errorString()));
        break;
    case SingleInstance::Outcome::Failed:
        qCritical("Nimbrella: %s", qPrintable(instance.errorString()));
        return 1;
    }
    // Outlives the controller: whatever it or its teardown changed is
    // written before the program ends, also after a failed write.
    UnsavedSettingsRetry unsavedSettings;
    // The start changes many settings in a row before it answers anyone:
    // each domain is written once, when the start is done (or ends). A
    // self-check's start runs its whole check, which is not held.
    std::optional<UserDefaults::WriteHold> startWrites;
    if (!selfCheck)
        startWrites.emplace();
    Nimbrella controller(*platform, arguments);
    if (!selfCheck)
        QObject::connect(&instance, &SingleInstance::reopenRequested, &controller, &Nimbrella::applicationShouldHandleReopen);
    // Registered after construction: nothing in the constructor may rely on it.
    standard.registerDefaults({{QStringLiteral("showDockIcon"), false}});
    // There is no Dock on Linux: "showDockIcon" is kept but changes nothing.

    // A self-check cut short has not run every step: it ends with the
    // signal's status, whatever the steps it ran reported. Noted before the
    // quit starts.
    int interruptedBy = 0;
    if (selfCheck)
        QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &controller, [&interruptedBy](int number) {
            if (interruptedBy == 0)
                interruptedBy = number;
        });
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &controller, &Nimbrella::terminateForSession);

    QMetaObject::invokeMethod(
        &controller,
        [&controller, &startWrites] {
            controller.applicationDidFinishLaunching();
            startWrites.reset();
        },
        Qt::QueuedConnection);
    const int status = app.exec();
    if (!mediaRegistry.isEmpty())
        QFile::remove(mediaRegistry);
    // Also a signal that came as the run ended, before the loop took it.
    if (selfCheck && interruptedBy == 0)
        interruptedBy = UnixSignalWatcher::received();
    if (interruptedBy != 0) {
        std::fprintf(stderr, "nimbrella: the self-check was interrupted by signal %d before it finished; it did not pass\n",
                     interruptedBy);
        return 128 + interruptedBy;
    }
    return status;
}

} // namespace NimbrellaMain
