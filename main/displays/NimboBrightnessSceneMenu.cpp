/*
 * Builds the submenu that applies, saves and restores brightness scenes and tells how the displays
 * stand at present. rebuild creates the items from scratch, while renderStatus only updates their
 * text, visibility and enabled state, so it can run while the menu is open. Opening the menu
 * rebuilds it and asks for an observation, whose answer fills in the lines later. An action goes
 * through run, which reports its result and rebuilds again. A generation counter ties each answer
 * to the opening that asked for it.
 */
#include "main/displays/NimboBrightnessSceneMenu.h"

#include "main/displays/NimboBrightnessRow.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/SubmenuPlacement.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinimumWidth = 270;
// Caps the lines that name a display; the heading may grow wider.
constexpr int kMaximumLineWidth = 340;
constexpr int kLineInset = 16;

} // namespace

// The scenes object is kept by reference and must outlive this menu.
NimboBrightnessSceneMenu::NimboBrightnessSceneMenu(NimboBrightnessScenes &scenes, Callbacks callbacks, QObject *parent)
    : QObject(parent), m_scenes(scenes), m_callbacks(std::move(callbacks)), m_menu(std::make_unique<QMenu>(L("亮度场景")))
{
    m_menu->setMinimumWidth(kMinimumWidth);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &NimboBrightnessSceneMenu::menuWillOpen);
    connect(m_menu.get(), &QMenu::aboutToHide, this, &NimboBrightnessSceneMenu::menuDidClose);
}

NimboBrightnessSceneMenu::~NimboBrightnessSceneMenu()
{
    // The parent menu's item may outlive this submenu.
    if (QAction *item = m_menu->menuAction())
        item->setMenu(nullptr);
}

void NimboBrightnessSceneMenu::append(QMenu *parent)
{
    m_menu->setTitle(L("亮度场景"));
    parent->addMenu(m_menu.get());
    // Fills the submenu right away, so that it has items before it is first opened.
    rebuild();
}

bool NimboBrightnessSceneMenu::mayAct() const
{
    // Depends on m_displayItems, so within rebuild it is meaningful only after the display lines
    // have been added.
    return m_callbacks.canAdjust && m_callbacks.canAdjust() && !m_scenes.isBusy() && !m_displayItems.isEmpty();
}

void NimboBrightnessSceneMenu::rebuild()
{
    // Clearing deletes the actions that the menu owns, so the lists that refer to them are emptied
    // with it and every item pointer is set anew below.
    m_menu->clear();
    m_sceneItems.clear();
    m_saveItems.clear();
    m_displayItems.clear();
    // 1.-2.
    m_currentItem = addReadOnlyLine(QString(), true);
    // Each entry pairs an id and a name with its line. Without a displays callback the list is
    // empty, and mayAct then disables the actions.
    for (const auto &d : m_callbacks.displays ? m_callbacks.displays() : QList<std::pair<QString, QString>>{})
        m_displayItems.append({d, addReadOnlyLine(d.second, false)});
    m_menu->addSeparator();
    // 4.-5.
    for (Scene scene : {Scene::day, Scene::night}) {
        // A scene that was never saved gets no item to apply it.
        if (m_scenes.samples(scene).isEmpty())
            continue;
        QAction *item = m_menu->addAction(sceneTitle(scene, std::nullopt));
        // A click toggles a checkable item by itself; renderStatus sets the tick again from the
        // observed state.
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, scene] { run(NimboBrightnessScenes::Action::apply(scene)); });
        m_sceneItems.insert(scene, item);
    }
    if (!m_sceneItems.isEmpty())
        m_menu->addSeparator();
    // 6.
    QList<QAction *> actions;
    for (Scene scene : {Scene::day, Scene::night}) {
        // The same action either creates or overwrites a scene, and the wording tells the user
        // which.
        const bool saved = !m_scenes.samples(scene).isEmpty();
        const QString title = scene == Scene::day ? (saved ? L("用当前亮度更新日间方案") : L("保存当前为日间亮度"))
                                                  : (saved ? L("用当前亮度更新夜间方案") : L("保存当前为夜间亮度"));
        QAction *item = m_menu->addAction(title);
        connect(item, &QAction::triggered, this, [this, scene] { run(NimboBrightnessScenes::Action::save(scene)); });
        actions << item;
        m_saveItems << item;
    }
    // 7.
    m_restoreItem = m_menu->addAction(L("恢复切换前的亮度"));
    connect(m_restoreItem, &QAction::triggered, this, [this] { run(NimboBrightnessScenes::Action::restore()); });
    actions << m_restoreItem;
    // 8.-9.
    m_reportSeparator = m_menu->addSeparator();
    m_reportItem = m_menu->addAction(QString());
    m_reportItem->setEnabled(false);
    for (QAction *a : std::as_const(actions))
        a->setEnabled(mayAct());
    for (const auto &item : std::as_const(m_sceneItems))
        item->setEnabled(mayAct());
    // Runs last because it refines what was just set: it hides the report and restore items when
    // they have nothing to offer, and disables scenes with no display online.
    renderStatus();
}

void NimboBrightnessSceneMenu::menuWillOpen()
{
    rebuild();
    // Dropped after the rebuild, so that the second renderStatus shows the waiting text and hides
    // the display lines until a new reading comes.
    m_observation.reset();
    const int generation = ++m_observationGeneration;
    renderStatus();
    // Takes back the width left by the previous opening, also when the method returns early below.
    m_menu->setMinimumWidth(kMinimumWidth);
    SubmenuPlacement::reserve(m_menu.get(), QSize());
    if (!mayAct() || !m_callbacks.observe)
        return;
    reserveRoom();
    QPointer<NimboBrightnessSceneMenu> self(this);
    m_callbacks.observe([self, generation](const NimboBrightnessScenes::Observation &observation) {
        // The number has moved on if the menu was closed, reopened or used for an action since the
        // request, and the answer is then out of date.
        if (!self || self->m_observationGeneration != generation)
            return;
        self->m_observation = observation;
        self->renderStatus();
    });
}

// The reading fills in the status line and shows the display lines once the
// menu is open. Sized and placed now for the widest lines it can bring, the
// menu never grows over its parent (one opened leftwards grows rightwards)
// nor moves under the pointer.
void NimboBrightnessSceneMenu::reserveRoom()
{
    QMenu *menu = m_menu.get();
    // The style may change the font when it polishes the menu, so this precedes measuring.
    menu->ensurePolished();
    const QFontMetrics metrics(menu->font());
    // The list must not be empty, because the result of max_element is dereferenced.
    const auto widest = [&metrics](const QStringList &texts) {
        return *std::max_element(texts.cbegin(), texts.cend(), [&metrics](const QString &a, const QString &b) {
            return metrics.horizontalAdvance(a) < metrics.horizontalAdvance(b);
        });
    };
    struct Kept
    {
        QPointer<QAction> item;
        QString text;
        bool visible;
    };
    QList<Kept> kept;
    // Puts the widest text into an item and shows it, remembering what it had. Hidden items would
    // not count in the size hint.
    const auto stage = [this, &kept](QAction *item, const QString &text) {
        if (!item)
            return;
        kept.append({item, item->text(), item->isVisible()});
        setLineText(item, text);
        item->setVisible(true);
    };
    stage(m_currentItem, widest({L("当前亮度 · 日间方案"), L("当前亮度 · 夜间方案"), L("当前亮度 · 与日间和夜间方案相同"),
                                 L("当前亮度 · 自定义"), L("当前亮度 · 尚未保存方案"), L("当前亮度 · 部分显示器未读到"),
                                 L("暂时无法读取当前亮度"), m_currentItem ? m_currentItem->text() : QString()}));
    QStringList values{L("无法读取亮度")};
    // Digits can differ in width and the format depends on the language, so every percent is
    // measured instead of assuming that 100 is the widest.
    for (int percent = 0; percent <= 100; ++percent)
        values << NimboBrightnessRow::formatPercent(percent);
    const QString value = widest(values);
    for (const auto &d : std::as_const(m_displayItems))
        stage(d.second, L("%@ · %@", d.first.second, value));
    for (auto it = m_sceneItems.cbegin(); it != m_sceneItems.cend(); ++it) {
        QStringList titles{sceneTitle(it.key(), std::nullopt)};
        // Counts below the total use the "online" wording. For three saved displays, 0, 1 and 2
        // are measured here, and 3 reads the same as the title already in the list.
        for (int online = 0; online < m_scenes.samples(it.key()).size(); ++online)
            titles << sceneTitle(it.key(), online);
        stage(*it, widest(titles));
    }
    // Taken while all the staged texts are in place; the loop below puts the real ones back before
    // the user sees the menu.
    const QSize full = menu->sizeHint();
    for (auto it = kept.crbegin(); it != kept.crend(); ++it) {
        if (!it->item)
            continue;
        setLineText(it->item, it->text);
        it->item->setVisible(it->visible);
    }
    menu->setMinimumWidth(std::max(kMinimumWidth, full.width()));
    SubmenuPlacement::reserve(menu, full);
}

// The action belongs to the menu, so the next clear deletes it. The heading flag is passed in
// because m_currentItem is not assigned until this returns.
QAction *NimboBrightnessSceneMenu::addReadOnlyLine(const QString &text, bool heading)
{
    auto *item = new QWidgetAction(m_menu.get());
    item->setEnabled(false);
    setReadOnlyLabel(item, text, heading);
    m_menu->addAction(item);
    return item;
}

void NimboBrightnessSceneMenu::setLineText(QAction *item, const QString &text)
{
    // Scene items are ordinary actions and take the text directly; only the read-only lines carry
    // a label that needs resizing.
    if (qobject_cast<QWidgetAction *>(item))
        setReadOnlyLabel(item, text, item == m_currentItem);
    else
        item->setText(text);
}

// Creates the view and label on the first call and reuses them later. Font and colours are fixed
// at creation, so a line cannot change between heading and ordinary line afterwards.
void NimboBrightnessSceneMenu::setReadOnlyLabel(QAction *item, const QString &text, bool heading)
{
    auto *line = qobject_cast<QWidgetAction *>(item);
    if (!line) {
        item->setText(text);
        return;
    }
    QWidget *view = line->defaultWidget();
    const bool fresh = !view;
    if (fresh)
        view = new QWidget;
    // The label is the view's only child, which is how later calls find it again.
    const QObjectList children = view->children();
    auto *label = children.isEmpty() ? nullptr : qobject_cast<QLabel *>(children.first());
    if (!label) {
        label = new QLabel(view);
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(heading ? 13 : 12);
        font.setWeight(heading ? QFont::DemiBold : QFont::Normal);
        label->setFont(font);
        // The line is disabled, not greyed: a heading reads as text, the
        // others as secondary text.
        QPalette colours = label->palette();
        const QColor colour = colours.color(QPalette::Active, heading ? QPalette::WindowText : QPalette::PlaceholderText);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setColor(group, QPalette::WindowText, colour);
        label->setPalette(colours);
    }
    // The tooltip carries the whole text, since the label may show it shortened.
    label->setToolTip(text);
    const QFontMetrics metrics(label->font());
    const int natural = int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(text)));
    // Only a display's name, which comes from the monitor, can be too long:
    // the heading is the program's own status, always read whole.
    const int wanted = std::max(natural + 2 * kLineInset + 6, kMinimumWidth);
    // A text 320 pixels wide wants 320 + 32 + 6 = 358. A heading gets that; a display line is held
    // to 340, which leaves 308 for the label, and the text is elided.
    const QSize size(heading ? wanted : std::min(wanted, kMaximumLineWidth), heading ? 24 : 20);
    // Sized before the title changes: the menu lays its rows out on that change.
    view->setFixedSize(size);
    const int labelWidth = size.width() - 2 * kLineInset;
    label->setGeometry(kLineInset, (size.height() - metrics.height()) / 2, labelWidth, metrics.height());
    label->setText(metrics.elidedText(text, Qt::ElideRight, labelWidth));
    // The action takes ownership of the view here, so this happens only for a new one.
    if (fresh)
        line->setDefaultWidget(view);
    // The label is what the user sees, but the action must hold the full text too: reserveRoom
    // saves and restores lines through it.
    item->setText(text);
}

void NimboBrightnessSceneMenu::menuDidClose()
{
    // An answer still on its way then no longer matches and is dropped.
    ++m_observationGeneration;
    m_observation.reset();
}

void NimboBrightnessSceneMenu::run(const NimboBrightnessScenes::Action &action)
{
    // 1.
    if (!(m_callbacks.canAdjust && m_callbacks.canAdjust()) || m_scenes.isBusy() || !m_callbacks.perform)
        return;
    // 2.
    ++m_observationGeneration;
    // The action is about to change the brightness, so neither the present observation nor one
    // still under way would describe the result.
    m_observation.reset();
    renderStatus();
    // 3.
    const bool hadSamples = !m_scenes.samples(action.scene).isEmpty();
    QString successKey;
    using Kind = NimboBrightnessScenes::Action::Kind;
    if (action.kind == Kind::apply)
        successKey = QStringLiteral("已应用 %@ 台");
    else if (action.kind == Kind::restore)
        successKey = QStringLiteral("已恢复 %@ 台");
    else if (action.scene == Scene::day)
        successKey = hadSamples ? QStringLiteral("已更新日间亮度 · %@ 台") : QStringLiteral("已保存日间亮度 · %@ 台");
    else
        successKey = hadSamples ? QStringLiteral("已更新夜间亮度 · %@ 台") : QStringLiteral("已保存夜间亮度 · %@ 台");
    // 4.
    QPointer<NimboBrightnessSceneMenu> self(this);
    // The answer can arrive after this menu object is gone, hence the guarded pointer.
    m_callbacks.perform(action, [self, successKey](const QHash<QString, NimboBrightnessScenes::Outcome> &outcomes) {
        if (!self)
            return;
        int succeeded = 0;
        for (auto o : outcomes)
            succeeded += NimboBrightnessScenes::succeeded(o);
        // With outcomes for three displays of which two succeeded, the report holds 2 and 1.
        // rebuild then shows it and offers a newly saved scene.
        self->m_report = Report{successKey, succeeded, int(outcomes.size()) - succeeded};
        self->rebuild();
    });
    // 5.
    renderStatus();
}

// Without a count, or with all displays online, three samples give the plain total of 3; with only
// one online the title says 1/3.
QString NimboBrightnessSceneMenu::sceneTitle(Scene scene, std::optional<int> connectedCount) const
{
    const QLocale locale;
    const int n = int(m_scenes.samples(scene).size());
    const QString name = scene == Scene::day ? L("应用日间亮度") : L("应用夜间亮度");
    const QString detail = !connectedCount || *connectedCount >= n
                               ? Lcount("%@ 台显示器", n, {locale.toString(n)})
                               : L("在线 %@/%@ 台", locale.toString(*connectedCount), locale.toString(n));
    return L("%@ · %@", name, detail);
}

// The report is kept as a key and two counts and worded at each call, so translation and number
// format are those in force when it is shown.
std::optional<QString> NimboBrightnessSceneMenu::localizedReport() const
{
    if (!m_report)
        return std::nullopt;
    const QLocale locale;
    QString text;
    // If nothing succeeded, one general sentence replaces the counts.
    if (m_report->succeeded > 0) {
        text = L(m_report->successKey, locale.toString(m_report->succeeded));
        if (m_report->skipped > 0)
            text = L("%@ · %@", text, L("%@ 台未完成", locale.toString(m_report->skipped)));
    } else {
        text = L("没有显示器完成操作");
    }
    return L("上次操作 · %@", text);
}

QString NimboBrightnessSceneMenu::statusText() const
{
    using Kind = NimboBrightnessScenes::CurrentState::Kind;
    // The order of the tests matters: a running action hides everything else, and a missing
    // display explains a missing observation better than a failed reading does.
    if (m_scenes.isBusy())
        return L("正在处理亮度场景…");
    if (m_displayItems.isEmpty())
        return L("没有可调节的显示器");
    // With permission to act the reading is taken to be on its way; without it, none was
    // requested.
    if (!m_observation)
        return mayAct() ? L("正在读取亮度…") : L("暂时无法读取当前亮度");
    const NimboBrightnessScenes::CurrentState state = m_scenes.currentState(*m_observation);
    switch (state.kind) {
    case Kind::scene: return state.scene == Scene::day ? L("当前亮度 · 日间方案") : L("当前亮度 · 夜间方案");
    case Kind::both: return L("当前亮度 · 与日间和夜间方案相同");
    case Kind::custom: return L("当前亮度 · 自定义");
    case Kind::undetermined: break;
    }
    // Only an undetermined state gets this far. The tests look for its reason from the broadest to
    // the narrowest: nothing read, nothing saved, then a single display unread.
    if (m_observation->samples.isEmpty())
        return L("暂时无法读取当前亮度");
    if (m_sceneItems.isEmpty())
        return L("当前亮度 · 尚未保存方案");
    const QSet<QString> unique = NimboBrightnessScenes::uniqueIDs(m_observation->connected);
    // A display needs both a place among the unique ids and a sample; one without the other counts
    // as not read.
    for (const auto &d : m_displayItems)
        if (!unique.contains(d.first.first) || !m_observation->samples.contains(d.first.first))
            return L("当前亮度 · 部分显示器未读到");
    return L("当前亮度 · 自定义");
}

void NimboBrightnessSceneMenu::renderStatus()
{
    const bool may = mayAct();
    const NimboBrightnessScenes::CurrentState state =
        m_observation ? m_scenes.currentState(*m_observation) : NimboBrightnessScenes::CurrentState{};
    const QSet<QString> unique =
        m_observation ? NimboBrightnessScenes::uniqueIDs(m_observation->connected) : QSet<QString>{};
    // 2.
    for (auto it = m_sceneItems.cbegin(); it != m_sceneItems.cend(); ++it) {
        if (!*it)
            continue;
        // Left empty until there is an observation, which keeps the plain title and the item
        // enabled. A count of 0 disables it, as no saved display is online.
        std::optional<int> count;
        if (m_observation) {
            count = 0;
            for (const QString &id : m_scenes.samples(it.key()).keys())
                *count += unique.contains(id);
        }
        (*it)->setText(sceneTitle(it.key(), count));
        (*it)->setEnabled(may && (!count || *count > 0));
        (*it)->setChecked(state.kind == NimboBrightnessScenes::CurrentState::Kind::scene && state.scene == it.key());
    }
    // 3.
    if (m_currentItem)
        setReadOnlyLabel(m_currentItem, statusText(), true);
    // 4.
    for (const auto &d : std::as_const(m_displayItems)) {
        if (!d.second)
            continue;
        // The display lines have nothing to show before the reading; reserveRoom has already made
        // room for them.
        d.second->setVisible(m_observation.has_value());
        if (!m_observation)
            continue;
        const QString id = d.first.first;
        const QString value = unique.contains(id) && m_observation->samples.contains(id)
                                  ? NimboBrightnessRow::formatPercent(m_observation->samples.value(id).percent)
                                  : L("无法读取亮度");
        setReadOnlyLabel(d.second, L("%@ · %@", d.first.second, value), false);
    }
    // 5.
    const std::optional<QString> report = m_scenes.isBusy() ? std::nullopt : localizedReport();
    if (m_reportItem) {
        m_reportItem->setText(report.value_or(QString()));
        m_reportItem->setVisible(report.has_value());
    }
    if (m_reportSeparator)
        m_reportSeparator->setVisible(report.has_value());
    // Nothing was read: there is no current brightness to save.
    const bool unreadable = m_observation && m_observation->samples.isEmpty();
    for (const QPointer<QAction> &item : std::as_const(m_saveItems))
        if (item)
            item->setEnabled(may && !unreadable);
    // 6.
    bool restorable = false;
    // With an observation, at least one display online must have a brightness waiting to be
    // restored. Before that, any waiting entry is enough, so the item may vanish once the reading
    // arrives.
    if (m_observation) {
        for (const QString &id : unique)
            restorable = restorable || m_scenes.pending().contains(id);
    } else {
        restorable = !m_scenes.pending().isEmpty();
    }
    if (m_restoreItem) {
        // Without permission the item stays visible but disabled; it disappears only when there is
        // nothing to restore.
        m_restoreItem->setEnabled(may && restorable);
        m_restoreItem->setVisible(restorable);
    }
}
