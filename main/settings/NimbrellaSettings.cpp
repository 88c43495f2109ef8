/*
 * Builds the fixed-size settings window with its tab bar and swaps one page at a time into it.
 * Pages that are off screen wait hidden under m_pageStore; showPage brings one into the container,
 * returns the previous one to the store, then records the tab and updates what depends on it. A
 * tab click runs from its toolbar action through the tabItems table to a method that prepares the
 * page and ends in showPage. The event filter on the window turns closing, activation, minimizing
 * and showing into the matching cleanup and refresh steps. Optional callbacks and signals pass
 * work to the owner, and a one-time request id lets focus come back here after a permission
 * prompt.
 */
#include "main/settings/NimbrellaSettings.h"

#include "main/settings/FlippedSettingsPage.h"
#include "main/settings/NimboGlobalRestContentOptions.h"
#include "main/settings/NimboPlayerCardOptions.h"
#include "main/settings/NimboPositionPad.h"
#include "main/settings/NimboRestoreProtectionOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsTabBar.h"
#include "main/settings/SettingsTabKeys.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/ReturnPressesButtons.h"
#include "main/shell/WindowCloseKeys.h"
#include "main/shell/UnsavedSettingsRetry.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/styles/OverlayEnumerations.h"
#include "main/settings/SettingsAccessibility.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QKeySequence>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QMainWindow>
#include <QStatusBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

// These identifiers serve both as object names of the toolbar actions and as values of
// m_selectedItemIdentifier, so a tab is found by comparing the two strings.
const QString NimbrellaSettings::generalTab = QStringLiteral("Nimbrella.General");
const QString NimbrellaSettings::appearanceTab = QStringLiteral("Nimbrella.Appearance");
const QString NimbrellaSettings::modesTab = QStringLiteral("Nimbrella.Modes");
const QString NimbrellaSettings::contentSourcesTab = QStringLiteral("Nimbrella.ContentSources");
const QString NimbrellaSettings::textTab = QStringLiteral("Nimbrella.Text");
const QString NimbrellaSettings::clockTab = QStringLiteral("Nimbrella.Clock");
const QString NimbrellaSettings::healthTab = QStringLiteral("Nimbrella.Health");
const QString NimbrellaSettings::restScheduleTab = QStringLiteral("Nimbrella.RestSchedule");
const QString NimbrellaSettings::restPowerTab = QStringLiteral("Nimbrella.RestPower");
const QString NimbrellaSettings::shortcutsTab = QStringLiteral("Nimbrella.Shortcuts");
const QString NimbrellaSettings::configurationTab = QStringLiteral("Nimbrella.Configuration");
const QString NimbrellaSettings::aboutTab = QStringLiteral("Nimbrella.About");
const QString NimbrellaSettings::toolbarIdentifier = QStringLiteral("Nimbrella.Settings");

namespace {

// The content rectangle; the window is taller by its toolbar.
constexpr int kContentWidth = 768;
constexpr int kContentHeight = 576;
// Tab titles start at this size and shrink until the ten tabs fit.
constexpr int kTabTitleSizes[] = {12, 11, 10, 9};
constexpr int kTabIconSize = 24;
constexpr const char *kRestoreButtonCustomPosition = "restoreButtonCustomPosition";

// One row of the table that ties a tab identifier to its label, its icon and the method a click
// runs.
struct TabItem
{
    // Points at the static member instead of copying it, so the string has to be constructed by
    // the time the row is compared.
    const QString *identifier;
    const char *labelKey;
    const char *symbol; // empty: the drawn text icon
    void (NimbrellaSettings::*action)();
};

// The table is built on the first call. About has to stay the last row, because toolbarItem falls
// back to the last one for an unknown identifier.
const QList<TabItem> &tabItems()
{
    static const QList<TabItem> items = {
        {&NimbrellaSettings::generalTab, "通用", "gearshape", &NimbrellaSettings::selectGeneral},
        {&NimbrellaSettings::appearanceTab, "屏幕遮罩", "display", &NimbrellaSettings::selectAppearance},
        {&NimbrellaSettings::modesTab, "模式", "rectangle.on.rectangle", &NimbrellaSettings::selectModes},
        {&NimbrellaSettings::contentSourcesTab, "内容来源", "square.stack", &NimbrellaSettings::showContentSources},
        {&NimbrellaSettings::textTab, "文字设置页签", "", &NimbrellaSettings::selectText},
        {&NimbrellaSettings::clockTab, "时钟设置页签", "clock", &NimbrellaSettings::selectClock},
        {&NimbrellaSettings::healthTab, "提醒", "heart", &NimbrellaSettings::openHealthPane},
        {&NimbrellaSettings::restScheduleTab, "定时", "timer", &NimbrellaSettings::selectRestSchedule},
        {&NimbrellaSettings::restPowerTab, "电源", "bolt", &NimbrellaSettings::selectRestPower},
        {&NimbrellaSettings::shortcutsTab, "快捷键页签", "keyboard", &NimbrellaSettings::selectShortcuts},
        {&NimbrellaSettings::configurationTab, "配置", "tray.full", &NimbrellaSettings::openConfigurationPane},
        {&NimbrellaSettings::aboutTab, "关于", "info.circle", &NimbrellaSettings::selectAbout},
    };
    return items;
}

// The page comes back without a parent. The caller has to give it an owner, which the constructor
// does through adopt or by adding it to a layout.
QScrollArea *emptyScrollPage()
{
    auto *page = new QScrollArea;
    SettingsAccessibility::leaveFocusToControls(page);
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    return page;
}

QWidget *emptyPlainPage() { return new QWidget; }

} // namespace

// The order here is the order of the tabs in the toolbar. Text and clock have rows in tabItems but
// are left out, so showing their pages leaves no tab checked.
QStringList NimbrellaSettings::settingsTabs()
{
    return {generalTab,   appearanceTab, modesTab,     contentSourcesTab, healthTab,
            restScheduleTab, restPowerTab, shortcutsTab, configurationTab,  aboutTab};
}

// The steps depend on each other: pages and controls come first, then the window, then the
// toolbar. showPage can run only after m_tabActions is filled, since it checks the action that
// matches the tab.
NimbrellaSettings::NimbrellaSettings(Clock &clock, DisplaySystem &displays, UserDefaults &defaults)
    : m_clock(clock), m_displays(displays), m_defaults(defaults), m_pageStore(std::make_unique<QWidget>())
{
    // 1. Window and page container.
    m_window = new QMainWindow;
    m_window->setObjectName(QStringLiteral("NimbrellaSettingsWindow"));
    m_pageContainer = new FlippedSettingsPage;
    m_pageContainer->setObjectName(QStringLiteral("pageContainer"));

    // 2. Pages and controls, empty; callbacks none.
    generalPage = emptyScrollPage();
    appearancePage = emptyScrollPage();
    modesPage = emptyScrollPage();
    textPage = emptyScrollPage();
    clockPage = emptyScrollPage();
    agendaPage = emptyScrollPage();
    configurationPage = emptyScrollPage();
    healthPage = emptyPlainPage();
    // healthList is not adopted below because the layout of healthPage already makes it a child of
    // that page.
    healthList = emptyScrollPage();
    (new QVBoxLayout(healthPage))->addWidget(healthList);
    healthPage->layout()->setContentsMargins(0, 0, 0, 0);
    configureShortcutsPage();
    aboutPage = emptyPlainPage();
    scheduleContent = emptyPlainPage();
    (new QVBoxLayout(scheduleContent))->setContentsMargins(0, 0, 0, 0);
    // Gives the parentless pages an owner and hides them. A page hidden here needs its own show()
    // later if it is nested in another page, not just shown through its parent.
    for (QWidget *page : {static_cast<QWidget *>(generalPage), static_cast<QWidget *>(appearancePage),
                          static_cast<QWidget *>(modesPage), static_cast<QWidget *>(textPage),
                          static_cast<QWidget *>(clockPage), static_cast<QWidget *>(agendaPage),
                          static_cast<QWidget *>(configurationPage), healthPage, shortcutsPage, aboutPage,
                          scheduleContent})
        adopt(page);

    restoreButtonPositionPad = new NimboPositionPad(QStringLiteral("eye"), L("自定义恢复按钮位置"));
    // Stores the position as a list of exactly two numbers, the form loadRestoreButtonPosition
    // accepts when it reads the key back.
    restoreButtonPositionPad->onChange = [this](QPointF point) {
        m_defaults.setValue(QString::fromLatin1(kRestoreButtonCustomPosition), QVariantList{point.x(), point.y()});
    };
    keyboardProtectionToggle = new NimboSwitch;
    keyboardProtectionToggle->setAccessibleName(L("启用键盘保护"));
    restoreButtonAutoHideToggle = new NimboSwitch;
    restoreButtonAutoHideToggle->setAccessibleName(L("自动隐藏恢复按钮"));
    restCursorToggle = new NimboSwitch;
    restCursorToggle->setAccessibleName(L("自动隐藏鼠标指针"));
    runSetupGuideButton = new QPushButton(L("重新运行…"));
    runSetupGuideButton->setAccessibleName(L("重新运行设置向导…"));
    languagePicker = new QComboBox;
    languagePicker->setAccessibleName(L("界面语言"));
    previewButton = new QPushButton;
    textPreviewButton = new QPushButton;
    clockPreviewButton = new QPushButton;
    // Parks the controls in the page store, so they have an owner even while no page holds them.
    for (QWidget *control :
         {static_cast<QWidget *>(restoreButtonPositionPad), static_cast<QWidget *>(keyboardProtectionToggle),
          static_cast<QWidget *>(restoreButtonAutoHideToggle), static_cast<QWidget *>(restCursorToggle),
          static_cast<QWidget *>(runSetupGuideButton), static_cast<QWidget *>(languagePicker),
          static_cast<QWidget *>(previewButton), static_cast<QWidget *>(textPreviewButton),
          static_cast<QWidget *>(clockPreviewButton)})
        control->setParent(m_pageStore.get());

    connect(runSetupGuideButton, &QPushButton::clicked, this, &NimbrellaSettings::runSetupGuide);
    // A protected setting: the switch keeps the user's choice until the
    // application controller pushes the outcome (syncKeyboardProtection).
    connect(keyboardProtectionToggle, &NimboSwitch::clicked, this, [this](bool on) {
        if (onKeyboardProtectionChange)
            onKeyboardProtectionChange(on);
        // The switch state is one of the conditions for polling, so the poll starts or stops right
        // after the click and not at the next page change.
        updateKeyboardAccessObservation();
    });

    restoreProtection = new NimboRestoreProtectionOptions(*this, m_clock);
    buildGeneralPage();

    globalRestContent = new NimboGlobalRestContentOptions(*this);
    globalRestContent->syncReminderVisibility(NimboReminderVisibility::automatic, true);

    // 3. The window.
    m_window->setWindowTitle(L("Nimbrella 设置"));
    // Pages scroll as a whole when the window is smaller than they need
    // (a small screen, a large text scale).
    auto *pageScroll = new QScrollArea;
    SettingsAccessibility::leaveFocusToControls(pageScroll);
    pageScroll->setObjectName(QStringLiteral("pageScroll"));
    pageScroll->setFrameShape(QFrame::NoFrame);
    pageScroll->setWidgetResizable(true);
    // The scroll area takes ownership of the container. A page that is on screen therefore belongs
    // to the window, while the others belong to m_pageStore.
    pageScroll->setWidget(m_pageContainer);
    m_window->setCentralWidget(pageScroll);
    // The control the keys reach is brought into view, also when the focus
    // comes from outside the page (the tab list), which Qt leaves unscrolled.
    connect(qApp, &QApplication::focusChanged, m_window, [window = m_window](QWidget *, QWidget *now) {
        // Ignores focus that leaves the application and focus that moves to another window, such
        // as a dialog.
        if (!now || now->window() != window)
            return;
        // Climbs through all the ancestors, so with nested scroll areas the inner one scrolls
        // first and the outer one follows. The isAncestorOf test passes over an area whose own
        // parts, not its content, hold the focus.
        for (QWidget *up = now->parentWidget(); up; up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget() && area->widget()->isAncestorOf(now))
                area->ensureWidgetVisible(now);
    });
    // CustomizeWindowHint switches off the default title bar hints, which leaves just the title
    // and the close button requested.
    m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    m_window->setContextMenuPolicy(Qt::NoContextMenu);
    // Events of the window arrive in eventFilter from here on.
    m_window->installEventFilter(this);
    WindowCloseKeys::install(m_window);
    ReturnPressesButtons::install(m_window);

    // 4. Fonts of the controls the pages share.
    for (QWidget *control : {static_cast<QWidget *>(languagePicker), static_cast<QWidget *>(previewButton)})
        control->setFont(settingsFont(13));

    // 6. The toolbar of exclusive tabs.
    m_toolbar = new SettingsTabBar;
    m_toolbar->setObjectName(toolbarIdentifier);
    m_toolbar->setAccessibleName(L("Nimbrella 设置"));
    m_toolbar->setIconSize(QSize(kTabIconSize, kTabIconSize));
    m_toolbar->setAvailableWidth(kContentWidth);
    m_tabActions = new QActionGroup(m_toolbar);
    // ExclusiveOptional allows the state with no checked tab, which the text and clock pages need.
    // It also lets a click uncheck the current tab, so the triggered handler in toolbarItem sets
    // the checks again.
    m_tabActions->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const QString &identifier : settingsTabs()) {
        QAction *item = toolbarItem(identifier, m_tabActions);
        m_toolbar->addAction(item);
        // The button exists only once the action has been added to the bar, so its name and
        // accessible texts are set after addAction.
        if (QWidget *button = m_toolbar->widgetForAction(item)) {
            button->setObjectName(identifier);
            button->setAccessibleName(item->text());
            button->setAccessibleDescription(item->text());
        }
    }
    m_window->setMenuWidget(m_toolbar);
    new SettingsTabKeys(m_toolbar, m_tabActions, m_window);
    // Has to run before the window size is fixed: the chosen title size decides the number of
    // rows, and so the toolbar height added below.
    fitToolbarTabs();
    // The content keeps its size; the toolbar adds its height above it.
    m_window->setFixedSize(kContentWidth, kContentHeight + m_toolbar->sizeHint().height());

    // 7. Changes the disk could not take yet: said below the page while they
    // wait (the bar is hidden, taking no room, otherwise).
    m_unsavedNotice = new QLabel;
    m_unsavedNotice->setObjectName(QStringLiteral("unsavedSettingsNotice"));
    m_unsavedNotice->setWordWrap(true);
    // In line with the pages' own margin.
    m_unsavedNotice->setContentsMargins(22, 6, 22, 6);
    m_window->statusBar()->setSizeGripEnabled(false);
    m_window->statusBar()->addWidget(m_unsavedNotice, 1);
    // Shared by the initial state and by later changes. An empty notice hides the whole status
    // bar.
    const auto showUnsaved = [this](const QString &notice) {
        m_unsavedNotice->setText(notice);
        m_unsavedNotice->setAccessibleName(notice);
        m_window->statusBar()->setVisible(!notice.isEmpty());
    };
    UnsavedSettingsRetry *retry = UnsavedSettingsRetry::shared();
    // The signal reports later changes only, so a notice that already exists is read once here.
    // Without a shared retry object the bar starts and stays hidden.
    showUnsaved(retry ? retry->notice() : QString());
    if (retry)
        connect(retry, &UnsavedSettingsRetry::noticeChanged, this, showUnsaved);

    // 9. Display changes.
    connect(&m_displays, &DisplaySystem::displaysChanged, this, &NimbrellaSettings::displaysChanged);

    // 11.
    refreshDisplays();
    refreshRightClickDisplays();
    // With nothing being recorded this just puts the recording fields into their empty state.
    stopRecording();

    // 12.
    showPage(generalPage, generalTab);

    // 13. Centred on the screen it starts on.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_window->move(centredOrigin(m_window->size(), screen->availableGeometry()));

    buildAboutPage();
}

// Pages in the store outlive this body and go with m_pageStore, while the visible page goes with
// the window.
NimbrellaSettings::~NimbrellaSettings()
{
    // Stops the poll first, so that it cannot call back while the window is being taken down.
    m_keyboardAccessTimer.reset();
    // An open sheet is deleted before the window it is attached to.
    if (QDialog *sheet = SettingsSheet::attachedSheet(m_window))
        delete sheet;
    delete m_window;
}

// Hides a page and makes the store its owner. Null, a page already in the store and the page on
// screen are left as they are, so repeated calls do no harm and the visible page is not pulled out
// of the window.
void NimbrellaSettings::adopt(QWidget *page)
{
    if (page && page->parent() != m_pageStore.get() && page != m_visiblePage) {
        page->hide();
        page->setParent(m_pageStore.get());
    }
}

// ---- Page switching -------------------------------------------------------

void NimbrellaSettings::showPage(QWidget *page, const QString &tab)
{
    // 1.
    if (page != m_visiblePage) {
        // The old page is taken out of the layout, hidden and handed back to the store. It is
        // kept, not deleted, so its controls and scroll position are still there when it is shown
        // again.
        if (m_visiblePage) {
            m_pageContainer->layout() ? m_pageContainer->layout()->removeWidget(m_visiblePage) : void();
            m_visiblePage->hide();
            m_visiblePage->setParent(m_pageStore.get());
        }
        // The layout is created with the first page and reused for the later ones.
        if (!m_pageContainer->layout()) {
            auto *layout = new QVBoxLayout(m_pageContainer);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        page->setParent(m_pageContainer);
        page->setGeometry(m_pageContainer->rect());
        m_pageContainer->layout()->addWidget(page);
        page->show();
        // Remembered before the steps below. They also run when the page was already visible,
        // because the same page can be asked for again with the window in another state, and both
        // of them read the tab identifier, which is why it is set first.
        m_visiblePage = page;
    }
    // 2.
    setSelectedItemIdentifier(tab);
    // 3.
    updateKeyboardAccessObservation();
    // 4.
    if (onConfigurationVisibilityChange)
        onConfigurationVisibilityChange(isShowingConfigurationSettings());
}

void NimbrellaSettings::fitToolbarTabs()
{
    // The largest titles that keep the tabs in one row; where none do (a
    // large desktop font, long titles), the largest that keep them in two,
    // else the smallest in as many rows as they take.
    for (const int rows : {1, 2})
        for (const int size : kTabTitleSizes) {
            // Sizes run from large to small within a row count, so the first fit is the largest.
            // If 12 and 11 need two rows and 10 needs one, the search stops at 10; one row at 9
            // also wins over two rows at 12.
            const QFont font = settingsFont(size);
            for (QAction *tab : m_tabActions->actions())
                if (QWidget *button = m_toolbar->widgetForAction(tab))
                    button->setFont(font);
            // The fonts have to be on the buttons before this, since the row count is measured
            // from them. If no size passes, the buttons keep the last one tried, 9.
            if (m_toolbar->rowsFor(kContentWidth) <= rows)
                return;
        }
}

// Records the tab and makes the checks match it. An identifier without a toolbar action unchecks
// them all. setChecked does not emit triggered, so no tab action runs from here.
void NimbrellaSettings::setSelectedItemIdentifier(const QString &tab)
{
    m_selectedItemIdentifier = tab;
    for (QAction *item : m_tabActions->actions())
        item->setChecked(item->objectName() == tab);
}

// Creates the checkable action for one tab and connects it to the method in its table row. The
// given parent owns the action; passing the action group also puts it in that group.
QAction *NimbrellaSettings::toolbarItem(const QString &identifier, QObject *parent)
{
    const TabItem *entry = nullptr;
    for (const TabItem &candidate : tabItems())
        if (*candidate.identifier == identifier)
            entry = &candidate;
    if (!entry)
        entry = &tabItems().last();

    const QString label = L(QString::fromUtf8(entry->labelKey));
    auto *item = new QAction(label, parent);
    // Taken from the row that was found and not from the argument, so a fallback to About also
    // carries the About identifier and is checked together with that page.
    item->setObjectName(*entry->identifier);
    item->setIconText(label);
    item->setToolTip(label);
    item->setCheckable(true);
    if (*entry->symbol) {
        item->setIcon(SettingsSymbols::icon(QString::fromLatin1(entry->symbol)));
    } else {
        QIcon textIcon(QPixmap::fromImage(makeTextIcon(20, QFont::Medium)));
        textIcon.setIsMask(true);
        item->setIcon(NimboMenuSymbols::asTemplate(textIcon));
    }
    const auto action = entry->action;
    // The tab method can reach callbacks outside this class, so the pointer is tested again after
    // the call before the selection is touched.
    const QPointer<NimbrellaSettings> self(this);
    connect(item, &QAction::triggered, this, [self, action] {
        if (!self)
            return;
        (self.data()->*action)();
        // A tab whose page is not there yet leaves the selection where it was.
        if (self)
            self->setSelectedItemIdentifier(self->m_selectedItemIdentifier);
    });
    return item;
}

// ---- Tab actions -------------------------------------------------------------

void NimbrellaSettings::selectGeneral()
{
    // displaysChanged skips the right-click list while tabs other than general and appearance are
    // selected, so both lists are refreshed before this page appears.
    refreshDisplays();
    refreshRightClickDisplays();
    stopRecording();
    showPage(generalPage, generalTab);
}

// Does nothing until setDisplayStyleSettings has supplied the pane; the click handler then puts
// the check back on the tab that was selected before.
void NimbrellaSettings::selectAppearance()
{
    if (!m_displayStyleSettings)
        return;
    stopRecording();
    // Reads the stored position on each visit, so the pad shows the saved value and not what it
    // held last time.
    loadRestoreButtonPosition();
    showPage(m_displayStyleSettings, appearanceTab);
}

void NimbrellaSettings::selectModes()
{
    stopRecording();
    showPage(modesPage, modesTab);
}

void NimbrellaSettings::showContentSources()
{
    // While a sheet is attached the page stays as it is, because refreshAgendaPage would rebuild
    // controls underneath the sheet.
    if (SettingsSheet::attachedSheet(m_window))
        return;
    stopRecording();
    dismissColorPanel();
    refreshAgendaPage();
    showPage(agendaPage, contentSourcesTab);
}

// Opens the content sources tab at its top left. The agenda page keeps its scroll position between
// visits, so it is reset explicitly.
void NimbrellaSettings::openGlobalRestContent()
{
    agendaPage->verticalScrollBar()->setValue(0);
    agendaPage->horizontalScrollBar()->setValue(0);
    showContentSources();
}

// Fills the page through agendaPageBuilder when one is set. Otherwise only the two groups this
// class can reach itself are installed.
void NimbrellaSettings::refreshAgendaPage()
{
    if (agendaPageBuilder) {
        agendaPageBuilder();
        return;
    }
    // The groups outlive every rebuild: take them out of the page about to go.
    // The calendar and reminder sections come with the agenda's sources.
    const QList<QWidget *> groups{globalRestContent->globalRestContentGroup(), playerCardOptions().group()};
    // A widget is deleted along with its parent, so a group left inside the old content would be
    // lost in the rebuild.
    for (QWidget *group : groups)
        group->setParent(nullptr);
    installSettingsSections(groups, agendaPage);
}

// Shows a different page from selectAppearance under the same tab identifier, so the appearance
// tab is checked for both.
void NimbrellaSettings::showAppearancePreviewPage()
{
    stopRecording();
    showPage(appearancePageWithPreview(), appearanceTab);
}

// The text tab has no toolbar action, so no tab is checked while this page is shown.
void NimbrellaSettings::selectText()
{
    stopRecording();
    showPage(textPageWithPreview(), textTab);
}

void NimbrellaSettings::selectClock()
{
    stopRecording();
    showPage(clockPageWithPreview(), clockTab);
}

void NimbrellaSettings::openHealthPane()
{
    stopRecording();
    dismissColorPanel();
    // Rebuilds the list before the page is shown. Nothing is passed to focus, so the builder gets
    // an empty optional.
    refreshHealthReminders();
    showPage(healthPage, healthTab);
}

// The identifier is handed on to the builder unchanged. Without a builder the page keeps its
// present content.
void NimbrellaSettings::refreshHealthReminders(const std::optional<QUuid> &focusing)
{
    if (healthPageBuilder)
        healthPageBuilder(focusing);
}

void NimbrellaSettings::selectRestPower()
{
    // The page comes from setRestPowerPage. Until then a click changes neither the page nor a
    // running recording.
    if (!m_restPowerPage)
        return;
    stopRecording();
    showPage(m_restPowerPage, restPowerTab);
}

// The one tab method that does not call stopRecording itself, so choosing this tab does not by
// itself cancel a recording.
void NimbrellaSettings::selectShortcuts()
{
    showPage(shortcutsPage, shortcutsTab);
    refreshShortcutSettings();
}

void NimbrellaSettings::openConfigurationPane()
{
    stopRecording();
    dismissColorPanel();
    refreshConfigurationPage();
    showPage(configurationPage, configurationTab);
}

void NimbrellaSettings::selectAbout()
{
    stopRecording();
    showPage(aboutPage, aboutTab);
}

// Picks the widget for the current section, or null while its page has not been supplied. For the
// mode rules this is the scroll area and not the page inside it.
QWidget *NimbrellaSettings::scheduleSectionContent()
{
    switch (scheduleSection) {
    case ScheduleSection::modeRules: return m_modeRulesScroll;
    case ScheduleSection::system:
        // The page is held as a plain QWidget, so the reload method is looked up by signature in
        // the meta-object. A page that does not declare it to the meta-object system is shown
        // without reloading.
        if (m_systemSchedulePage && m_systemSchedulePage->metaObject()->indexOfMethod("reload(bool)") >= 0)
            QMetaObject::invokeMethod(m_systemSchedulePage, "reload", Q_ARG(bool, false));
        return m_systemSchedulePage;
    case ScheduleSection::rest: return m_restSchedulePage;
    }
    return nullptr;
}

// Brings the chosen section into the shared schedule page. When that page is already visible just
// the inner content changes, and showPage is not called again. With no content for the section it
// returns before anything on screen has changed.
void NimbrellaSettings::selectRestSchedule()
{
    // 1, 2.
    QWidget *content = scheduleSectionContent();
    if (!content)
        return;
    // 3.
    stopRecording();
    // 4.
    QWidget *container = scheduleContainer();
    // 5.
    m_scheduleNavigation->setSelectedIndex(int(scheduleSection));
    // 6.
    if (content->parentWidget() != scheduleContent) {
        // Empties the layout before the new section goes in. takeAt passes ownership of the layout
        // item to the caller but leaves its widget alone, so the item is deleted and the old
        // section returns to the store for later.
        auto *layout = scheduleContent->layout();
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                old->setParent(m_pageStore.get());
            }
            delete item;
        }
        content->setParent(scheduleContent);
        layout->addWidget(content);
        // Sections are hidden by adopt or by an earlier swap, and such a widget stays hidden
        // inside a visible parent until it is shown itself.
        content->show();
    }
    // 7.
    if (m_visiblePage != container)
        showPage(container, restScheduleTab);
}

// Creates the bar on first use. The titles must keep the order of the ScheduleSection values,
// because indexes and sections are converted by plain casts in both directions: index 1 becomes
// ScheduleSection(1).
SettingsSubsectionBar *NimbrellaSettings::scheduleNavigation()
{
    if (!m_scheduleNavigation) {
        const QPointer<NimbrellaSettings> self(this);
        m_scheduleNavigation = new SettingsSubsectionBar(
            {L("模式切换"), L("系统计划"), L("定时休息")},
            L("定时类型"), nullptr, nullptr, [self](int index) {
                // Drops an index outside 0 to 2, which would not name one of the three titles, and
                // calls that arrive after the settings object is gone.
                if (!self || index > 2 || index < 0)
                    return;
                // Stored first, because selectRestSchedule reads the section from this field.
                self->scheduleSection = ScheduleSection(index);
                self->selectRestSchedule();
            });
    }
    return m_scheduleNavigation;
}

// Builds the page with the section bar once and keeps it. It waits hidden in the store until
// showPage takes it.
QWidget *NimbrellaSettings::scheduleContainer()
{
    if (!m_scheduleContainer) {
        m_scheduleContainer = new QWidget(m_pageStore.get());
        m_scheduleContainer->hide();
        scheduleNavigation()->install(scheduleContent, m_scheduleContainer);
        // The constructor hid scheduleContent when it was adopted, so it would stay invisible
        // inside the container without this.
        scheduleContent->show();
    }
    return m_scheduleContainer;
}

// Wraps the page and its preview button on first use and returns the same wrapper afterwards. The
// text and clock versions below work the same way.
QWidget *NimbrellaSettings::appearancePageWithPreview()
{
    if (!m_appearancePageWithPreview) {
        m_appearancePageWithPreview = pageWithPreview(appearancePage, previewButton);
        adopt(m_appearancePageWithPreview);
        // The inner page was hidden by adopt in the constructor and needs its own show(); showPage
        // later shows only the wrapper.
        appearancePage->show();
    }
    return m_appearancePageWithPreview;
}

QWidget *NimbrellaSettings::textPageWithPreview()
{
    if (!m_textPageWithPreview) {
        m_textPageWithPreview = pageWithPreview(textPage, textPreviewButton);
        adopt(m_textPageWithPreview);
        textPage->show();
    }
    return m_textPageWithPreview;
}

QWidget *NimbrellaSettings::clockPageWithPreview()
{
    if (!m_clockPageWithPreview) {
        m_clockPageWithPreview = pageWithPreview(clockPage, clockPreviewButton);
        adopt(m_clockPageWithPreview);
        clockPage->show();
    }
    return m_clockPageWithPreview;
}

// Like the other page setters, keeps the pointer for its tab and parks the page hidden in the
// store. The tab does nothing until this has been called.
void NimbrellaSettings::setRestSchedulePage(QWidget *page)
{
    m_restSchedulePage = page;
    adopt(page);
}

void NimbrellaSettings::setRestPowerPage(QWidget *page)
{
    m_restPowerPage = page;
    adopt(page);
}

void NimbrellaSettings::setSystemSchedulePage(QWidget *page)
{
    m_systemSchedulePage = page;
    adopt(page);
}

// The scroll area takes ownership of the page, so only the scroll area is adopted. It is also what
// the schedule section puts on screen.
void NimbrellaSettings::setModeRulesPage(QWidget *page, QScrollArea *scroll)
{
    m_modeRulesPage = page;
    m_modeRulesScroll = scroll;
    if (scroll && scroll->widget() != page && page)
        scroll->setWidget(page);
    adopt(scroll);
}

void NimbrellaSettings::setDisplayStyleSettings(QWidget *pane)
{
    m_displayStyleSettings = pane;
    adopt(pane);
}

// Reads the saved position and falls back to (0.5, 1) unless both numbers are usable. A stored
// [1.4, 0.25] becomes (1.0, 0.25), while a list of one number or one with a text in it gives the
// default for both coordinates.
void NimbrellaSettings::loadRestoreButtonPosition()
{
    QPointF point(0.5, 1);
    const QVariantList stored = m_defaults.arrayValue(QString::fromLatin1(kRestoreButtonCustomPosition));
    auto number = [](const QVariant &v) -> std::optional<double> {
        if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Int)
            return std::nullopt;
        const double d = v.toDouble();
        // NaN has to be rejected here because std::clamp would let it through: its comparisons
        // with NaN are false.
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    };
    if (stored.size() == 2) {
        const auto x = number(stored[0]);
        const auto y = number(stored[1]);
        if (x && y)
            point = QPointF(std::clamp(*x, 0.0, 1.0), std::clamp(*y, 0.0, 1.0));
    }
    restoreButtonPositionPad->setPosition(point);
}

// ---- Small operations of the shell ----------------------------------------------

void NimbrellaSettings::stopRecording()
{
    // keyMonitor is set only while a shortcut is being recorded, so this method can be called at
    // any time. The filter comes off the application before the object is deleted.
    if (keyMonitor) {
        qApp->removeEventFilter(keyMonitor);
        delete keyMonitor.data();
    }
    keyMonitor = nullptr;
    recordingID.reset();
    shortcutFeedback.reset();
}

void NimbrellaSettings::returnToLanguagePicker()
{
    // A hidden window is not brought up just to place the focus.
    if (!m_window->isVisible())
        return;
    // The page must be in the window before its picker can be scrolled to or take the focus.
    selectGeneral();
    if (generalPage->isAncestorOf(languagePicker))
        generalPage->ensureWidgetVisible(languagePicker);
    languagePicker->setFocus(Qt::OtherFocusReason);
}

// Visibility is part of the answer, because the selected tab is remembered while the window is
// hidden.
bool NimbrellaSettings::isShowingConfigurationSettings() const
{
    return m_window->isVisible() && m_selectedItemIdentifier == configurationTab;
}

// True only when the window itself is the active one, so an active sheet makes this false. The
// null test on m_visiblePage keeps two null pointers from counting as a match before the schedule
// page exists.
bool NimbrellaSettings::isShowingModeRules() const
{
    return scheduleSection == ScheduleSection::modeRules && QApplication::activeWindow() == m_window &&
           m_visiblePage && m_visiblePage == m_scheduleContainer;
}

void NimbrellaSettings::displaysChanged()
{
    refreshPreviewAvailability();
    refreshDisplays();
    // The right-click list is refreshed only for the two tabs named here; selectGeneral refreshes
    // it again on entry.
    if (m_selectedItemIdentifier == generalTab || m_selectedItemIdentifier == appearanceTab)
        refreshRightClickDisplays();
}

void NimbrellaSettings::syncSetupGuideAvailability(bool available)
{
    runSetupGuideButton->setEnabled(available);
    // The tooltip gives the reason while the button is disabled and is cleared when it is enabled.
    runSetupGuideButton->setToolTip(available ? QString() : L("请先结束休息或预览"));
}

void NimbrellaSettings::runSetupGuide()
{
    if (onRunSetupGuide)
        onRunSetupGuide();
}

// Takes the reason why previews are unavailable, or no value when they are available. An unchanged
// reason ends here, so repeated pushes do not emit the refresh signal again.
void NimbrellaSettings::syncRestPauseMode(const std::optional<QString> &unavailableReason)
{
    if (unavailableReason == restPauseReason)
        return;
    restPauseReason = unavailableReason;
    refreshPreviewAvailability();
}

void NimbrellaSettings::syncRestoreButtonAutoHide(bool on) { restoreButtonAutoHideToggle->setChecked(on); }

void NimbrellaSettings::syncRestCursorAutoHide(bool on) { restCursorToggle->setChecked(on); }

void NimbrellaSettings::syncKeyboardProtection(bool enabled, bool authorized, bool refused)
{
    restoreProtection->syncKeyboardProtection(enabled, authorized, refused);
}

void NimbrellaSettings::refreshPreviewAvailability() { emit previewAvailabilityRefreshRequested(); }

void NimbrellaSettings::dismissColorPanel() { emit colorPanelDismissalRequested(); }

// Looks at the selected tab alone, so unlike isShowingConfigurationSettings it can be true while
// the window is hidden.
bool NimbrellaSettings::isShowingTextSettings() const { return m_toolbar && m_selectedItemIdentifier == textTab; }

bool NimbrellaSettings::isShowingClockSettings() const { return m_toolbar && m_selectedItemIdentifier == clockTab; }

// Fills the picker and returns the targets in row order, so the caller turns a row into a target
// by index. With two displays, rows 0 to 2 are the policies and rows 3 and 4 the displays; a
// target whose display is gone is appended as row 5 and stays selected.
QList<NimboRestReminderDisplayTarget>
NimbrellaSettings::syncDisplayTargetPicker(QComboBox *picker, const NimboRestReminderDisplayTarget &target,
                                           const QList<QPair<QString, QString>> &displays,
                                           const std::function<QString(NimboRestReminderDisplayTarget::Mode)> &policyTitle)
{
    using Mode = NimboRestReminderDisplayTarget::Mode;
    // A policyTitle callback replaces the default titles for all three policies. Specific displays
    // take their titles from the displays list.
    auto titleOf = [&policyTitle](Mode mode) {
        if (policyTitle)
            return policyTitle(mode);
        switch (mode) {
        case Mode::automatic: return L("自动选择");
        case Mode::restScope: return L("所有休息屏");
        case Mode::allDisplays: return L("所有连接的屏幕");
        case Mode::specificDisplay: break;
        }
        return QString();
    };

    // 1.
    QList<NimboRestReminderDisplayTarget> choices = {NimboRestReminderDisplayTarget::automatic(),
                                                     NimboRestReminderDisplayTarget::restScope(),
                                                     NimboRestReminderDisplayTarget::allDisplays()};
    QStringList titles = {titleOf(Mode::automatic), titleOf(Mode::restScope), titleOf(Mode::allDisplays)};
    // 2.
    for (const auto &[id, name] : displays) {
        // Targets and titles are appended in pairs, which keeps both lists the same length.
        choices << NimboRestReminderDisplayTarget::specificDisplay(id);
        titles << name;
    }
    // 3.
    if (!choices.contains(target)) {
        choices << target;
        titles << L("显示器未连接（自动选择）");
    }
    // 4.
    QStringList current;
    for (int i = 0; i < picker->count(); ++i)
        current << picker->itemText(i);
    // Rebuilds only when the visible texts differ. If displays change their ids but keep their
    // names, the rows stay and the returned list still carries the new ids.
    if (current != titles) {
        // Signals are not blocked here, so a handler on currentIndexChanged can run during the
        // rebuild and the selection below.
        picker->clear();
        for (const QString &title : titles)
            picker->addItem(title);
    }
    // 5.
    picker->setCurrentIndex(std::max<int>(0, int(choices.indexOf(target))));
    // 6.
    return choices;
}

// ---- Lifecycle ------------------------------------------------------------------

bool NimbrellaSettings::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only observes: the call at the end lets the event go on, so the window still
    // handles it normally.
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Close: windowWillClose(); break;
        case QEvent::WindowActivate: windowDidBecomeKey(); break;
        case QEvent::WindowDeactivate: windowDidResignKey(); break;
        case QEvent::WindowStateChange:
            // This event also arrives when the window is restored, so the new state is checked.
            if (m_window->windowState() & Qt::WindowMinimized)
                windowWillMiniaturize();
            break;
        case QEvent::Show:
            // Moves the window off covered screens as soon as it is shown, before the observers
            // below are told.
            placeOnUncoveredScreen();
            updateKeyboardAccessObservation();
            if (onConfigurationVisibilityChange)
                onConfigurationVisibilityChange(isShowingConfigurationSettings());
            break;
        case QEvent::Hide: updateKeyboardAccessObservation(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Runs on the Close event, while the window still counts as visible. That is why the timer is
// dropped directly and false is passed to the visibility callback, where the usual checks could
// still say that the page is showing.
void NimbrellaSettings::windowWillClose()
{
    // 1.
    restoreProtection->endRestoreMethodChoice();
    // 2.
    m_permissionFocusRequest.reset();
    // 3.
    m_keyboardAccessTimer.reset();
    // 4.
    if (onConfigurationVisibilityChange)
        onConfigurationVisibilityChange(false);
    // 5.
    stopRecording();
    // 6, 7.
    emit windowClosing();
    // 8.
    endHealthReminderEditor();
    // 9.
    for (SettingsDisclosure *disclosure : {textAdvancedDisclosure.data(), clockAdvancedDisclosure.data()}) {
        // Both disclosures are held by guarded pointers and may not have been created, or may be
        // gone already.
        if (!disclosure)
            continue;
        // Folds the advanced part again, so the next opening starts collapsed; the update call
        // applies the changed field to the view.
        disclosure->isExpanded = false;
        disclosure->updateDisclosure();
    }
    // 10.
    for (QScrollArea *page : {textPage, clockPage}) {
        // The pages survive closing, so they would otherwise reopen at the old scroll position.
        page->horizontalScrollBar()->setValue(0);
        page->verticalScrollBar()->setValue(0);
    }    // The colour panel goes with the window whose colour it changes.
    dismissColorPanel();
}

void NimbrellaSettings::windowDidResignKey()
{
    // Without a recording there is nothing to cancel, and the shortcut page is not refreshed each
    // time the window loses activation.
    if (!keyMonitor)
        return;
    stopRecording();
    refreshShortcutSettings();
}

// Minimizing withdraws the pending request, so a finished permission prompt does not bring the
// window back.
void NimbrellaSettings::windowWillMiniaturize() { m_permissionFocusRequest.reset(); }

// While the general tab is open with protection switched on, this asks for the access state at
// once instead of waiting for the next timer tick.
void NimbrellaSettings::windowDidBecomeKey() { updateKeyboardAccessObservation(); }

// Starts, continues or stops the keyboard access poll. It is both the entry point for state
// changes and the timer's own handler, so each call asks for a refresh as long as the window is
// visible, the general tab is selected and the switch is on.
void NimbrellaSettings::updateKeyboardAccessObservation()
{
    // 1.
    const bool wanted =
        m_window->isVisible() && m_selectedItemIdentifier == generalTab && keyboardProtectionToggle->isChecked();
    // 4.
    if (!wanted) {
        m_keyboardAccessTimer.reset();
        return;
    }
    // 2, 3.
    if (!m_keyboardAccessTimer) {
        // Created once per polling period; further calls during that period reuse it, so
        // activating the window does not restart the interval.
        m_keyboardAccessTimer = m_clock.createTimer();
        m_keyboardAccessTimer->setSingleShot(false);
        connect(m_keyboardAccessTimer.get(), &ClockTimer::timeout, this, &NimbrellaSettings::updateKeyboardAccessObservation);
        m_keyboardAccessTimer->start(2000);
    }
    if (onKeyboardAccessRefresh)
        onKeyboardAccessRefresh();
}

bool NimbrellaSettings::applicationIsActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// Qt reports a minimized window as visible, so the window state is checked separately.
bool NimbrellaSettings::windowIsVisibleAndNotMinimized() const
{
    return m_window->isVisible() && !(m_window->windowState() & Qt::WindowMinimized);
}

// Decides whether focus may return here while the given application is in front. Identifier and
// location must both fit: com.apple.SecurityAgent under /System/Library/ is accepted, the same
// identifier under /Applications/ is not.
bool NimbrellaSettings::permitsPermissionFocusReturn(const std::optional<RunningApplication> &application,
                                                     bool allowsSystemSettings)
{
    if (!application)
        return false;
    // Answered before the identifier is read, so this process passes even when it has no bundle
    // identifier or path.
    if (application->isCurrentProcess)
        return true;
    const QString &identifier = application->bundleIdentifier;
    const QString &path = application->bundlePath;
    if (identifier.isEmpty() || path.isEmpty())
        return false;
    // System Settings counts only if the request allowed it, and only at this exact path. The
    // answer is final, so it does not go on to the agent list.
    if (identifier == QLatin1String("com.apple.systempreferences"))
        return allowsSystemSettings && path == QLatin1String("/System/Applications/System Settings.app");
    static const QStringList agents = {
        QStringLiteral("com.apple.SecurityAgent"), QStringLiteral("com.apple.LocalAuthentication.UIAgent"),
        QStringLiteral("com.apple.UserNotificationCenter"), QStringLiteral("com.apple.coreservices.uiagent")};
    return path.startsWith(QLatin1String("/System/Library/")) && agents.contains(identifier);
}

// Opens a request just before a permission prompt and returns its id for
// finishPermissionFocusReturn. No value means that the user was not working in this window, so
// there is no focus to give back. A new request replaces the pending one, whose id then no longer
// matches.
std::optional<QUuid> NimbrellaSettings::beginPermissionFocusReturn(bool allowsSystemSettings)
{
    // 1.
    QWidget *key = QApplication::activeWindow();
    QDialog *sheet = SettingsSheet::attachedSheet(m_window);
    // An attached sheet counts as this window, since prompts can also be started from there.
    const bool focused = key && (key == m_window || (sheet && key == sheet));
    if (!applicationIsActive() || !windowIsVisibleAndNotMinimized() || !focused)
        return std::nullopt; // 3.
    // 2.
    m_permissionFocusRequest = PermissionFocusRequest{QUuid::createUuid(), allowsSystemSettings};
    return m_permissionFocusRequest->id;
}

// Watches which application comes to the front while a request is pending. One that
// permitsPermissionFocusReturn accepts leaves the request open; switching to another one cancels
// it, so that the window does not take focus from what the user turned to.
void NimbrellaSettings::permissionFocusApplicationActivated(const RunningApplication &application)
{
    if (!m_permissionFocusRequest)
        return;
    if (permitsPermissionFocusReturn(application, m_permissionFocusRequest->allowsSystemSettings))
        return;
    m_permissionFocusRequest.reset();
}

// Completes the request with this id and returns true once the window or its sheet has been asked
// to activate. An outdated id leaves a newer request untouched. A matching one is used up even if
// a later check refuses.
bool NimbrellaSettings::finishPermissionFocusReturn(const QUuid &id, bool canShowSettings)
{
    // 1.
    if (!m_permissionFocusRequest || m_permissionFocusRequest->id != id)
        return false;
    // 2.
    const PermissionFocusRequest request = *m_permissionFocusRequest;
    // Cleared before the checks below, which work on the copy, so the same id cannot succeed
    // twice.
    m_permissionFocusRequest.reset();
    // 3.
    if (!canShowSettings || !windowIsVisibleAndNotMinimized())
        return false;
    // 4.
    if (frontmostApplication) {
        const auto front = frontmostApplication();
        // An unknown front application does not block the return here, though
        // permitsPermissionFocusReturn itself answers false when given no value.
        if (front && !permitsPermissionFocusReturn(front, request.allowsSystemSettings))
            return false;
    }
    // 5.
    QWidget *target = SettingsSheet::attachedSheet(m_window);
    // An open sheet gets the focus ahead of the window it belongs to.
    if (!target)
        target = m_window;
    // 6.
    QWidget *key = QApplication::activeWindow();
    // Another window of this application is active, so the focus stays there. A null key means
    // that none of them is active and the return can go on.
    if (key && key != target && key != m_window)
        return false;
    // 7.
    if (!applicationIsActive()) {
        // The window is raised first and the sheet after it, so the sheet ends up on top.
        m_window->raise();
        if (target != m_window)
            target->raise();
    }
    // 8.
    target->activateWindow();
    target->raise();
    return true;
}

// Returns where the window should move, or no value if it can stay. Each pair holds the full
// screen frame and its usable part. A window already inside a usable part stays, but only if its
// position is known; otherwise it is placed again.
std::optional<QPoint> NimbrellaSettings::workScreenOrigin(const QRect &windowFrame,
                                                          const QList<QPair<QRect, QRect>> &screens,
                                                          const QPoint &mouse, bool known)
{
    // 1.
    if (screens.isEmpty())
        return std::nullopt;
    // 2.
    for (const auto &[frame, visibleFrame] : screens)
        if (known && visibleFrame.contains(windowFrame))
            return std::nullopt;
    // 3.
    QRect target = screens.first().second;
    // The mouse is tested against the full frame, so a pointer over a menu bar or dock still
    // selects that screen. If it is on none of them, the first screen in the list is used.
    for (const auto &[frame, visibleFrame] : screens) {
        if (frame.contains(mouse)) {
            target = visibleFrame;
            break;
        }
    }
    // 4.
    return centredOrigin(windowFrame.size(), target);
}

// Centres a window in an area. For 768 by 650 in an area at (0, 25) sized 1440 by 875, the middle
// is (720, 462.5) and the result (336, 138). At a height of 1000 the area height is used instead,
// and y becomes 25, the top of the area.
QPoint NimbrellaSettings::centredOrigin(const QSize &window, const QRect &area)
{
    // A window larger than the area is centred with the smaller extent, so
    // its top-left corner (and the toolbar) stays on the screen.
    const double middleX = area.x() + area.width() / 2.0;
    const double middleY = area.y() + area.height() / 2.0;
    return QPoint(int(std::lround(middleX - std::min(window.width(), area.width()) / 2.0)),
                  int(std::lround(middleY - std::min(window.height(), area.height()) / 2.0)));
}

void NimbrellaSettings::moveToWorkScreen(const QList<QScreen *> &from)
{
    QList<QPair<QRect, QRect>> screens;
    for (QScreen *screen : from)
        if (screen)
            screens.append({screen->geometry(), screen->availableGeometry()});
    // Where the session shows it: on Wayland Qt's own frame only repeats
    // the last place the program asked for, wherever the compositor put it.
    const std::optional<QRect> shown = displays ? displays->shownFrame(m_window) : std::optional(m_window->frameGeometry());
    // When the position is unknown, Qt's frame still supplies the size for centring;
    // shown.has_value() below keeps its position from being relied on.
    const QRect frame = shown.value_or(m_window->frameGeometry());
    if (const auto origin = workScreenOrigin(frame, screens, QCursor::pos(), shown.has_value())) {
        // The display layer places the window when there is one; otherwise Qt moves it directly.
        if (displays)
            displays->placeWindow(m_window, *origin);
        else
            m_window->move(*origin);
    }
}

// Moves the window to a screen that is not covered. It stays where it is if nothing is covered,
// and also if all screens are, because workScreenOrigin gives no position for an empty list.
void NimbrellaSettings::placeOnUncoveredScreen()
{
    if (!coveredScreens)
        return;
    const QList<QScreen *> covered = coveredScreens();
    if (covered.isEmpty())
        return;
    QList<QScreen *> uncovered;
    for (QScreen *screen : QGuiApplication::screens())
        if (!covered.contains(screen))
            uncovered << screen;
    moveToWorkScreen(uncovered);
}

void NimbrellaSettings::endHealthReminderEditor()
{
    // Ends the sheet only if it is the reminder editor, so another sheet attached to the window is
    // left alone.
    if (healthReminderEditor && SettingsSheet::attachedSheet(m_window) == healthReminderEditor)
        SettingsSheet::end(healthReminderEditor, 0);
}
