/*
 * Runs the two-tab sound panel that sits inside a menu item. update() stores a state, picks the
 * tab and calls render(), which rewrites the controls from that state, the checked tab and the
 * failure flag. User actions are checked against the stored state and passed to callbacks; they do
 * not edit that state, so a new choice shows once update() brings it in. Focus is shared with the
 * surrounding menu: an event filter and a hover slot bring the keys in, and moving past either end
 * hands them back.
 */
#include "main/rest/NimboRestSoundMenuView.h"

#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/shell/LocalizedPercent.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace {

// Both numbers are button ids in `m_purpose` and must match the order of the titles given to it in
// the constructor: ambient first, rest second.
constexpr int kRestTab = 1;
constexpr int kAmbientTab = 0;

QString soundSymbolName(const QString &selection)
{
    static const QHash<QString, QString> symbols{
        {QStringLiteral("oceanWaves"), QStringLiteral("water.waves")}, {QStringLiteral("creek"), QStringLiteral("drop")},
        {QStringLiteral("gentleRain"), QStringLiteral("cloud.rain")},  {QStringLiteral("fireplace"), QStringLiteral("flame")},
        {QStringLiteral("nightTrain"), QStringLiteral("tram")},        {QStringLiteral("random"), QStringLiteral("shuffle")},
        {QStringLiteral("mute"), QStringLiteral("speaker.slash")}};
    // An unknown selection gives an empty name, for which soundImage() returns an empty icon.
    return symbols.value(selection);
}

// Built once: a symbol the program lacks has no entry, and its choice no image.
QIcon soundImage(const QString &selection)
{
    // The cache holds icons before tinting; render() applies the colour each time, so a palette
    // change does not make the entries stale.
    static QHash<QString, QIcon> images;
    const QString name = soundSymbolName(selection);
    if (name.isEmpty())
        return {};
    if (!images.contains(name))
        images.insert(name, SettingsSymbols::icon(name));
    return images.value(name);
}

// The monochrome symbol in `color`, so that it reads on light and dark backgrounds.
QPixmap soundPanelTinted(const QIcon &icon, const QColor &color, int size, qreal ratio)
{
    return NimboMenuSymbols::tinted(icon, color).pixmap(QSize(size, size), ratio);
}

QLabel *soundPanelLabel(QWidget *parent, const QRect &frame, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(frame);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, SettingsPalette::secondaryLabel(parent));
    label->setPalette(colours);
    return label;
}

QString soundPanelCss(const QColor &color) { return color.name(QColor::HexArgb); }

// A row of exclusive buttons standing for one choice among a few.
QWidget *soundPanelSegments(QWidget *parent, const QRect &frame, const QStringList &titles, QButtonGroup *&group, bool small)
{
    auto *box = new QWidget(parent);
    box->setGeometry(frame);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto *segment = new QPushButton(titles.at(i), box);
        segment->setCheckable(true);
        // Tab focus keeps a segment reachable by keys, and keyStops() requires it, while a mouse
        // click does not pull the focus onto the segment.
        segment->setFocusPolicy(Qt::TabFocus);
        SettingsSegmentedControl::showSelection(segment);
        if (small) {
            QFont font = segment->font();
            font.setPixelSize(11);
            segment->setFont(font);
        }
        row->addWidget(segment, 1);
        group->addButton(segment, i);
    }
    return box;
}

// A segment's room for its title: the text with the style's standard
// button margins and frame.
int soundPanelSegmentWidth(const QAbstractButton *segment)
{
    const QStyle *style = segment->style();
    return segment->fontMetrics().horizontalAdvance(segment->text())
        + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, segment)
        + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, segment);
}

// Shares the row among its segments by their titles' widths, so that a long
// title ("Until Stopped") is not cut while short ones have room to spare; a
// row too narrow for all of them grows to the left, no further than `leftmost`.
void soundPanelFitSegments(QWidget *box, QButtonGroup *group, int leftmost)
{
    auto *row = qobject_cast<QHBoxLayout *>(box->layout());
    int needed = 0;
    for (QAbstractButton *segment : group->buttons()) {
        const int width = soundPanelSegmentWidth(segment);
        needed += width;
        // With the width hint ignored, the stretch factors alone divide the row in proportion to
        // the titles.
        segment->setSizePolicy(QSizePolicy::Ignored, segment->sizePolicy().verticalPolicy());
        row->setStretchFactor(segment, width);
    }
    QRect frame = box->geometry();
    // QRect::right() is left + width - 1, hence the + 1. A frame from 120 with width 176 ends at
    // 296; titles needing 200 move its left edge to 96, unless `leftmost` is larger. setLeft()
    // leaves the right edge where it is.
    if (needed > frame.width())
        frame.setLeft(std::max(leftmost, frame.right() + 1 - needed));
    box->setGeometry(frame);
}

} // namespace

// Creates and connects every control once, for both tabs, at fixed positions. Later changes of tab
// or state only show, hide, move and relabel them, which is why the frames of the two tabs may
// overlap here.
NimboRestSoundMenuView::NimboRestSoundMenuView(const State &state, bool showsAmbientInitially, Callbacks callbacks,
                                               QWidget *parent)
    : QWidget(parent), m_prefersAmbient(showsAmbientInitially), m_callbacks(std::move(callbacks))
{
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::TabFocus);

    soundPanelSegments(this, QRect(12, 8, 288, 25), {L("环境音"), L("小憩")}, m_purpose, false);
    connect(m_purpose, &QButtonGroup::idClicked, this, &NimboRestSoundMenuView::choosePurpose);

    for (int i = 0; i < kChoiceCount; ++i) {
        auto *choice = new QPushButton(this);
        choice->setGeometry(16, 44 + 32 * i, 280, 27);
        choice->setCheckable(true);
        // One sound is chosen at a time; the arrows move on through the
        // panel rather than choosing.
        SettingsAccessibility::setOneOfMany(choice);
        choice->setFlat(true);
        QFont font = choice->font();
        font.setPixelSize(13);
        choice->setFont(font);
        choice->setIconSize(QSize(20, 20));
        connect(choice, &QPushButton::clicked, this, [this, i] { pressChoice(i); });
        m_choices.append(choice);

        auto *check = new QLabel(this);
        // Row tops are 32 apart with buttons 27 high. The mark is centred by integer arithmetic:
        // 27 / 2 - 7 = 6, so in the first row it spans 50 to 64 inside 44 to 71.
        check->setGeometry(274, 44 + 32 * i + 27 / 2 - 7, 14, 14);
        check->setAlignment(Qt::AlignCenter);
        check->setAccessibleName(QString());
        // The mark lies over the right end of its button, so the mouse has to pass through it for
        // a click there to choose the row.
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_checkmarks.append(check);
    }

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setGeometry(16, 263, 280, 1);

    m_status = soundPanelLabel(this, QRect(16, 277, 185, 21));
    m_volumeLabel = soundPanelLabel(this, QRect(16, 284, 104, 19), L("环境音音量"));
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setGeometry(120, 282, 133, 23);
    // The slider's value is an index into the volume levels, not a percentage: 0 to 4 stand for
    // 10, 25, 50, 75 and 100.
    m_volume->setRange(0, int(NimboRestSounds::ambientVolumeLevels.size()) - 1);
    m_volume->setPageStep(1);
    m_volume->setTickPosition(QSlider::TicksBelow);
    m_volume->setTickInterval(1);
    // With tracking on, moveVolume() runs at each step during a drag and not just on release.
    m_volume->setTracking(true);
    m_volume->setAccessibleName(L("环境音音量"));
    connect(m_volume, &QSlider::valueChanged, this, &NimboRestSoundMenuView::moveVolume);
    m_volumeValue = soundPanelLabel(this, QRect(255, 284, 41, 19));
    m_volumeValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_durationLabel = soundPanelLabel(this, QRect(16, 324, 102, 19), L("播放时长"));
    QStringList durationTitles;
    // 0 minutes stands for playback without a set length and gets a word in place of a number. The
    // short prime form saves room; the tooltips below spell the minutes out.
    for (int minutes : NimboRestSounds::ambientDurations)
        durationTitles << (minutes ? QLocale().toString(minutes) + QChar(0x2032) : L("持续"));
    m_durationBox = soundPanelSegments(this, QRect(120, 320, 176, 25), durationTitles, m_durationPicker, true);
    m_durationBox->setAccessibleName(L("播放时长"));
    // The row may grow left until 8 points from the end of the label's text. This has to follow
    // the creation of both the label and the segments, whose fonts and titles it measures.
    soundPanelFitSegments(m_durationBox, m_durationPicker,
                          m_durationLabel->x() + m_durationLabel->fontMetrics().horizontalAdvance(m_durationLabel->text()) + 8);
    for (int i = 0; i < NimboRestSounds::ambientDurations.size(); ++i) {
        const int minutes = NimboRestSounds::ambientDurations.at(i);
        m_durationPicker->button(i)->setToolTip(minutes ? L("%@ 分钟", QLocale().toString(minutes)) : L("持续"));
    }
    connect(m_durationPicker, &QButtonGroup::idClicked, this, &NimboRestSoundMenuView::chooseDuration);

    m_restDurationLabel = soundPanelLabel(this, QRect(16, 324, 90, 19), L("小憩时长"));
    QStringList restTitles;
    // Titles follow the order of `allCases`, so that a segment's id finds its duration again in
    // chooseRestDuration().
    for (NimboRestDuration duration : NimboRestDurations::allCases)
        restTitles << L("%@ 分钟", QLocale().toString(NimboRestDurations::minutes(duration)));
    m_restDurationBox = soundPanelSegments(this, QRect(104, 320, 192, 25), restTitles, m_restDurationPicker, true);
    m_restDurationBox->setAccessibleName(L("小憩时长"));
    connect(m_restDurationPicker, &QButtonGroup::idClicked, this, &NimboRestSoundMenuView::chooseRestDuration);

    m_startRestButton = new QPushButton(this);
    m_startRestButton->setGeometry(12, 355, 288, 28);
    m_startRestButton->setFlat(true);
    connect(m_startRestButton, &QPushButton::clicked, this, &NimboRestSoundMenuView::pressStart);

    m_actionButton = new QPushButton(this);
    // This is the same place as the start button's. On the rest tab render() moves this button up
    // beside the status line, so the two do not cover each other.
    m_actionButton->setGeometry(12, 355, 288, 28);
    connect(m_actionButton, &QPushButton::clicked, this, &NimboRestSoundMenuView::pressAction);

    m_stopButton = new QPushButton(L("停止"), this);
    m_stopButton->setGeometry(202, 355, 98, 28);
    m_stopButton->setAccessibleName(L("停止环境音"));
    connect(m_stopButton, &QPushButton::clicked, this, &NimboRestSoundMenuView::pressStop);

    // This has to come last, as render() touches all the controls made above.
    update(state);
}

QString NimboRestSoundMenuView::selectionTitle(const QString &selection)
{
    if (const auto sound = NimboRestSounds::fromRawValue(selection))
        return NimboRestSounds::title(*sound);
    if (selection == QLatin1String("random"))
        return L("小憩音景随机");
    // Anything that is neither a known sound nor `random` is titled as mute, unknown strings
    // included.
    return L("静音");
}

QAbstractButton *NimboRestSoundMenuView::purposeSegment(int index) const { return m_purpose->button(index); }
QAbstractButton *NimboRestSoundMenuView::durationSegment(int index) const { return m_durationPicker->button(index); }
QAbstractButton *NimboRestSoundMenuView::restDurationSegment(int index) const { return m_restDurationPicker->button(index); }

// The checked segment is the record of which tab is shown. render() and the click handlers read it
// from here, so it has to be set before render() is called.
bool NimboRestSoundMenuView::showsAmbientTab() const { return m_purpose->checkedId() == kAmbientTab; }

void NimboRestSoundMenuView::update(const State &state)
{
    // 1, 2.
    m_current = state;
    purposeSegment(kAmbientTab)->setEnabled(state.allowsAmbient);
    purposeSegment(kRestTab)->setEnabled(state.allowsRestSelection);
    // 3.
    int tab = kAmbientTab;
    // Ambient shows when it is allowed and either preferred or the only tab allowed; otherwise
    // rest shows, also when neither is allowed. `m_prefersAmbient` is left alone, so the preferred
    // tab returns as soon as a later state allows it.
    if (!state.allowsAmbient || (state.allowsRestSelection && !m_prefersAmbient))
        tab = kRestTab;
    {
        // The segment is moved by the program here, so the group's signals are held back; its
        // exclusivity still unchecks the other segment.
        const QSignalBlocker blocker(m_purpose);
        purposeSegment(tab)->setChecked(true);
    }
    // 4.
    render();
}

bool NimboRestSoundMenuView::ambientStartsChosen() const
{
    // True means that the action button starts the preferred selection, false that it stops
    // playback. With creek playing, a preference of creek gives false and one of fireplace gives
    // true. Sound playing without a known selection also counts as different. The order of the
    // tests guards the dereference.
    return !m_current.ambient || !m_current.playingSelection || *m_current.playingSelection != m_current.preferredAmbient;
}

// Safe to repeat at any time after construction, since it derives everything anew from
// `m_current`, `m_playbackFailed` and the checked tab. It emits no callbacks, because the controls
// whose signals could report a change are set under blockers.
void NimboRestSoundMenuView::render()
{
    const State &s = m_current;
    const bool restTab = !showsAmbientTab();
    const QColor accent = SettingsPalette::accent(this);

    // 1. Stop button.
    m_stopButton->setVisible(!restTab && s.ambient && !(s.playingSelection && *s.playingSelection == s.preferredAmbient));
    m_stopButton->setEnabled(s.allowsAmbient);

    // 2. Choices.
    const QStringList list = restTab ? NimboRestSounds::selections() : NimboRestSounds::ambientSelections();
    const QString chosen = restTab ? s.preferredRest : s.preferredAmbient;
    for (int i = 0; i < kChoiceCount; ++i) {
        QAbstractButton *button = m_choices.at(i);
        QLabel *check = m_checkmarks.at(i);
        // The rest list has one entry more than the ambient list, `mute`, so rows beyond the
        // current list are hidden rather than removed.
        if (i >= list.size()) {
            button->hide();
            check->hide();
            continue;
        }
        const QString entry = list.at(i);
        const bool selected = entry == chosen;
        button->setText(selectionTitle(entry));
        const QPixmap image = soundPanelTinted(soundImage(entry), palette().color(QPalette::ButtonText), 20, devicePixelRatioF());
        button->setIcon(image.isNull() ? QIcon() : QIcon(image));
        check->setPixmap(soundPanelTinted(SettingsSymbols::icon(QStringLiteral("checkmark")), accent, 12, devicePixelRatioF()));
        // A click toggles a checkable button by itself; setting it from the state undoes that when
        // the choice was not taken over.
        button->setChecked(selected);
        QColor fill = accent;
        fill.setAlphaF(0.14);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 6px; border: none; "
                                             "border-radius: 5px; background: %1; }")
                                  .arg(selected ? soundPanelCss(fill) : QStringLiteral("transparent")));
        // The hidden tab's permission plays no part: the same buttons serve both lists, so their
        // enabled state has to be set again on each pass.
        button->setEnabled(restTab ? s.allowsRestSelection : s.allowsAmbient);
        button->show();
        check->setVisible(selected);
    }

    // 3. Rest rows.
    const bool restRows = restTab && s.canChooseRestDuration;
    m_restDurationLabel->setVisible(restRows);
    m_restDurationBox->setVisible(restRows);
    m_startRestButton->setVisible(restRows);
    // The seventh rest row spans 236 to 263, where the ambient tab has its divider. On the rest
    // tab the line therefore moves down to 309, above the duration row, and goes away together
    // with that row.
    if (restTab) {
        m_divider->setVisible(restRows);
        m_divider->move(16, 309);
    } else {
        m_divider->setVisible(true);
        m_divider->move(16, 263);
    }

    // 4. Rest length and start.
    {
        const QSignalBlocker blocker(m_restDurationPicker);
        const qsizetype index = NimboRestDurations::allCases.indexOf(s.restDuration);
        // indexOf() gives -1 for a duration not in the list; the maximum turns that into the first
        // segment.
        restDurationSegment(int(std::max<qsizetype>(index, 0)))->setChecked(true);
    }
    m_restDurationBox->setEnabled(s.canChooseRestDuration);
    const int restMinutes = NimboRestDurations::minutes(s.restDuration);
    m_startRestButton->setEnabled(s.canStartRest);
    m_startRestButton->setText(L("开始 %@ 小憩", L("%@ 分钟", QLocale().toString(restMinutes))));
    m_startRestButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 6px; font-size: 13px; font-weight: 600; "
                       "color: %1; background: %2; }")
            .arg(s.canStartRest ? QStringLiteral("white") : soundPanelCss(palette().color(QPalette::Disabled, QPalette::ButtonText)),
                 s.canStartRest ? soundPanelCss(accent) : soundPanelCss(palette().color(QPalette::Button))));

    // 5. Ambient rows.
    for (QWidget *ambientRow : {static_cast<QWidget *>(m_durationLabel), m_durationBox, static_cast<QWidget *>(m_volume),
                                static_cast<QWidget *>(m_volumeLabel), static_cast<QWidget *>(m_volumeValue)})
        ambientRow->setVisible(!restTab);
    m_durationBox->setEnabled(s.allowsAmbient);
    m_volume->setEnabled(s.allowsAmbient);
    {
        const QSignalBlocker blocker(m_durationPicker);
        const qsizetype index = NimboRestSounds::ambientDurations.indexOf(s.duration);
        // A duration outside the list selects index 1, which is 30 minutes, the same as the stored
        // preference's default.
        durationSegment(index >= 0 ? int(index) : 1)->setChecked(true);
    }
    {
        // setValue() emits valueChanged, so without the blocker each new state would reach
        // moveVolume() and be reported as a change by the user.
        const QSignalBlocker blocker(m_volume);
        const qsizetype index = NimboRestSounds::ambientVolumeLevels.indexOf(s.volume);
        // Index 1 is 25 percent, again the stored default; a volume of 50 gives index 2.
        m_volume->setValue(index >= 0 ? int(index) : 1);
    }
    const QString percent = localizedPercent(s.volume);
    m_volumeValue->setText(percent);
    m_volume->setAccessibleDescription(percent);

    // 6. Status.
    const QString restTitle = selectionTitle(s.preferredRest);
    QString statusText = s.restIsActive ? L("%@ · %@", L("小憩音景"), restTitle) : L("下次小憩 · %@", restTitle);
    // The rest tab has a status at all times; the ambient tab shows one only for a failure or,
    // further down, while something plays.
    bool statusShown = restTab || m_playbackFailed;
    if (restTab)
        m_status->setGeometry(16, 277, 183, 21);
    else
        m_status->setGeometry(16, 237, 280, 21);

    if (restTab) {
        // 7. Action button on the rest tab.
        m_actionButton->setGeometry(202, 272, 98, 28);
        m_actionButton->setText(s.isPreviewing ? L("暂停") : L("试听"));
        m_actionButton->setStyleSheet(QString());
        // A running preview can be paused whatever the selection is; starting one needs permission
        // and a selection other than mute.
        m_actionButton->setEnabled(s.isPreviewing || (s.canPreview && s.preferredRest != QLatin1String("mute")));
    } else {
        // 8. Action button on the ambient tab.
        if (!m_playbackFailed && s.ambient) {
            // The title is that of the sound now playing, not of the selection, so with `random`
            // the user sees which one was drawn.
            statusText = L("正在播放%@", NimboRestSounds::title(*s.ambient));
            if (s.ambientEndsAt)
                statusText = L("%@ · %@ 停止", statusText, QLocale().toString(s.ambientEndsAt->time(), QLocale::ShortFormat));
            statusShown = true;
        }
        const bool startsChosen = ambientStartsChosen();
        // The narrow form ends at 12 + 182 = 194 and leaves 8 points before the stop button at
        // 202. Its condition must agree with the one that shows the stop button, or the two would
        // overlap.
        m_actionButton->setGeometry(12, 355, s.ambient && (!s.playingSelection || *s.playingSelection != s.preferredAmbient) ? 182 : 288,
                                    28);
        if (startsChosen) {
            // `random` is not a sound name, so it yields no value here and gets the title for
            // random playback.
            const auto sound = NimboRestSounds::fromRawValue(s.preferredAmbient);
            m_actionButton->setText(sound ? L("播放%@", NimboRestSounds::title(*sound)) : L("随机播放"));
        } else {
            m_actionButton->setText(L("停止环境音"));
        }
        m_actionButton->setStyleSheet(QStringLiteral("QPushButton { border-radius: 6px; color: white; background: %1; }"
                                                     "QPushButton:disabled { background: %2; }")
                                          .arg(soundPanelCss(accent), soundPanelCss(palette().color(QPalette::Button))));
        m_actionButton->setEnabled(s.allowsAmbient);
    }
    // Coming after both branches, the failure message replaces whatever status either tab has
    // prepared.
    if (m_playbackFailed)
        statusText = L("无法播放声音");
    m_status->setText(statusText);
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::WindowText, m_playbackFailed ? QColor(Qt::red) : SettingsPalette::secondaryLabel(this));
    m_status->setPalette(statusPalette);
    m_status->setVisible(statusShown);
    {
        const QSignalBlocker blocker(m_purpose);
        purposeSegment(restTab ? kRestTab : kAmbientTab)->setChecked(true);
    }
}

void NimboRestSoundMenuView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // render() bakes colours into pixmaps, style sheets and the status palette, so a new palette
    // or style shows only after another pass.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        if (!m_choices.isEmpty())
            render();
}

// An unaccepted mouse event goes on to the parent widget. Accepting it keeps a click on an empty
// part of the panel from reaching the menu; the release below is handled alike.
void NimboRestSoundMenuView::mousePressEvent(QMouseEvent *event) { event->accept(); }

void NimboRestSoundMenuView::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

QList<QWidget *> NimboRestSoundMenuView::keyStops() const
{
    QList<QWidget *> stops;
    // The search is recursive and so includes the segments inside their boxes. It follows the
    // widget tree and not the screen, hence the sorting below.
    for (QWidget *control : findChildren<QWidget *>()) {
        const bool kind = qobject_cast<QAbstractButton *>(control) || qobject_cast<QSlider *>(control);
        // isVisibleTo() asks whether the control would show along with the panel, so the list is
        // also right while the panel itself is hidden.
        if (kind && control->isVisibleTo(this) && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus))
            stops << control;
    }
    // Rows from the top, each from the left; a row's controls differ in
    // height by a few points.
    const auto place = [this](const QWidget *control) { return control->mapTo(this, QPoint(0, 0)); };
    std::stable_sort(stops.begin(), stops.end(), [&](const QWidget *a, const QWidget *b) {
        const QPoint pa = place(a), pb = place(b);
        // The choices at 44 and 76 differ by 32 and are ordered by height; the action and stop
        // buttons, both at 355, are ordered by their left edges 12 and 202.
        if (std::abs(pa.y() - pb.y()) > 8)
            return pa.y() < pb.y();
        return pa.x() < pb.x();
    });
    return stops;
}

// Returns false when there is nowhere to go, which lets the callers pass the key on to the menu.
// With five stops and the focus on index 4, a step forward gives 5, and the focus stays.
bool NimboRestSoundMenuView::moveFocus(bool next)
{
    const QList<QWidget *> stops = keyStops();
    if (stops.isEmpty())
        return false;
    const qsizetype at = stops.indexOf(focusWidget());
    // If the focus is on none of the stops, for instance on the panel itself, the move enters at
    // the first stop going forward or at the last going back.
    const qsizetype to = at < 0 ? (next ? 0 : stops.size() - 1) : at + (next ? 1 : -1);
    if (to < 0 || to >= stops.size())
        return false;
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool NimboRestSoundMenuView::event(QEvent *event)
{
    // The menu the panel is put in moves among its items by keys itself.
    if (event->type() == QEvent::ParentChange)
        if (auto *menu = qobject_cast<QMenu *>(parentWidget())) {
            menu->installEventFilter(this);
            // The panel may be given a parent more than once. The unique connection keeps the slot
            // from running twice per hover, and Qt likewise keeps a repeated event filter only
            // once.
            connect(menu, &QMenu::hovered, this, &NimboRestSoundMenuView::menuChoseItem, Qt::UniqueConnection);
        }
    return QWidget::event(event);
}

void NimboRestSoundMenuView::menuChoseItem(QAction *item)
{
    // A menu that opens on the panel's item by keys (its submenu entered
    // with Right) gives the panel the keys; the pointer resting on it does not.
    const auto *carrier = qobject_cast<QWidgetAction *>(item);
    // Nothing is done for other items, or when a control of the panel already has the focus and
    // must not lose it.
    if (!carrier || carrier->defaultWidget() != this || isAncestorOf(QApplication::focusWidget()))
        return;
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        QTimer::singleShot(0, this, [this] {
            if (!isAncestorOf(QApplication::focusWidget()) && isVisible())
                setFocus(Qt::TabFocusReason);
        });
}

bool NimboRestSoundMenuView::eventFilter(QObject *watched, QEvent *event)
{
    auto *menu = qobject_cast<QMenu *>(watched);
    // A menu that the panel has since left may still have the filter installed; comparing with the
    // present parent ignores it.
    if (!menu || menu != parentWidget() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // The key is copied now because the event no longer exists when the deferred call runs.
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Once the menu has moved to the panel's item, the panel takes the keys
    // (from its last control when the move was upwards); once it has moved
    // on, the menu has them back.
    QPointer<QMenu> watchedMenu(menu);
    QTimer::singleShot(0, this, [this, watchedMenu, key] {
        if (!watchedMenu)
            return;
        const auto *item = qobject_cast<QWidgetAction *>(watchedMenu->activeAction());
        const bool inside = isAncestorOf(QApplication::focusWidget());
        if (item && item->defaultWidget() == this) {
            if (!inside)
                setFocus(key == Qt::Key_Up || key == Qt::Key_Backtab ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        } else if (inside) {
            watchedMenu->setFocus(Qt::PopupFocusReason);
        }
    });
    // The key is only observed and not consumed, so the menu still moves its active item; the
    // deferred call above then reads the result.
    return QWidget::eventFilter(watched, event);
}

void NimboRestSoundMenuView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The keys come in at the first control, or at the last from below.
    const QList<QWidget *> stops = keyStops();
    // The base handler may already have moved the focus, so it is checked again. With no usable
    // control the panel keeps the focus itself.
    if (hasFocus() && !stops.isEmpty())
        (event->reason() == Qt::BacktabFocusReason ? stops.last() : stops.first())->setFocus(event->reason());
}

bool NimboRestSoundMenuView::focusNextPrevChild(bool next)
{
    if (moveFocus(next))
        return true;
    // Past either end the menu goes on to its next or previous item (a
    // button takes the arrows as Tab, so they would stop at the end).
    auto *menu = qobject_cast<QMenu *>(parentWidget());
    if (!menu)
        return false;
    // The menu needs the focus before it gets the step. sendEvent() delivers at once, so the event
    // may live on the stack. It also passes through eventFilter(), so if the menu's step ends on
    // this same item, the panel takes the focus back.
    menu->setFocus(Qt::PopupFocusReason);
    QKeyEvent step(QEvent::KeyPress, next ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &step);
    return true;
}

void NimboRestSoundMenuView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (moveFocus(event->key() == Qt::Key_Down))
            return;
        // At either end the base handler ignores the key, and Qt then offers it to the parent
        // widget.
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()); button && button->isEnabled())
            button->animateClick();
        // The panel's item is no command: Return never closes the menu.
        return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

// ---- User actions -------------------------------------------------------------------------------

void NimboRestSoundMenuView::choosePurpose(int segment)
{
    const bool allowed = segment == kAmbientTab ? m_current.allowsAmbient : m_current.allowsRestSelection;
    if (!allowed) {
        // The click moved the selection; the shown tab stays.
        update(m_current);
        return;
    }
    // The preference is set before the callback, because a callback that calls update() has the
    // tab chosen from it.
    m_prefersAmbient = segment == kAmbientTab;
    if (m_callbacks.onPurposeChange)
        m_callbacks.onPurposeChange(m_prefersAmbient);
    // A failure belongs to the tab where it happened, so its message does not follow to the other
    // one.
    m_playbackFailed = false;
    {
        const QSignalBlocker blocker(m_purpose);
        purposeSegment(segment)->setChecked(true);
    }
    render();
}

void NimboRestSoundMenuView::pressChoice(int index)
{
    m_playbackFailed = false;
    const bool restTab = !showsAmbientTab();
    const QStringList list = restTab ? NimboRestSounds::selections() : NimboRestSounds::ambientSelections();
    const bool allowed = restTab ? m_current.allowsRestSelection : m_current.allowsAmbient;
    // A refused press still toggled the button, so its check is set back from the state. value()
    // gives null for an index outside the rows, where at() would assert.
    if (!allowed || index < 0 || index >= list.size()) {
        if (QAbstractButton *button = m_choices.value(index))
            button->setChecked(list.value(index) == (restTab ? m_current.preferredRest : m_current.preferredAmbient));
        return;
    }
    const auto &callback = restTab ? m_callbacks.onRestSelection : m_callbacks.onAmbientSelection;
    // The same row stands for different entries: index 0 is `mute` on the rest tab and `random` on
    // the ambient one.
    if (callback)
        callback(list.at(index));
    // If the callback has not brought in a new state through update(), this puts the mark back on
    // the stored preference.
    render();
}

void NimboRestSoundMenuView::pressAction()
{
    if (!showsAmbientTab()) {
        if (!m_current.isPreviewing && (!m_current.canPreview || m_current.preferredRest == QLatin1String("mute")))
            return;
        // A missing callback counts as a failure, just like one that returns false.
        m_playbackFailed = !(m_callbacks.onPreview && m_callbacks.onPreview());
    } else {
        if (!m_current.allowsAmbient)
            return;
        // An empty selection asks the playback callback to stop. ambientStartsChosen() also
        // decides the button's title, so the press does what the button says.
        const std::optional<QString> selection =
            ambientStartsChosen() ? std::optional<QString>(m_current.preferredAmbient) : std::nullopt;
        m_playbackFailed = !(m_callbacks.onPlayback && m_callbacks.onPlayback(selection));
    }
    // The callback may already have called update(), but the flag is assigned only after it
    // returns, so another pass is needed to show the outcome.
    render();
}

void NimboRestSoundMenuView::pressStop()
{
    if (!m_current.allowsAmbient || !m_current.ambient)
        return;
    // Stops whatever plays and leaves the preferred selection as it is, using the same empty value
    // as the action button.
    m_playbackFailed = !(m_callbacks.onPlayback && m_callbacks.onPlayback(std::nullopt));
    render();
}

void NimboRestSoundMenuView::moveVolume(int value)
{
    if (!m_current.allowsAmbient || value < 0 || value >= NimboRestSounds::ambientVolumeLevels.size())
        return;
    if (m_callbacks.onVolume)
        m_callbacks.onVolume(NimboRestSounds::ambientVolumeLevels.at(value));
}

void NimboRestSoundMenuView::chooseDuration(int index)
{
    // The bound is the number of entries in `ambientDurations`; index 3 is valid and reports 0,
    // playback without a set length.
    if (index < 0 || index >= 4 || !m_current.allowsAmbient)
        return;
    if (m_callbacks.onDuration)
        m_callbacks.onDuration(NimboRestSounds::ambientDurations.at(index));
}

void NimboRestSoundMenuView::chooseRestDuration(int index)
{
    // The bound must not exceed the size of `allCases`, which is read by this index below.
    if (index < 0 || index >= 3 || !m_current.canChooseRestDuration)
        return;
    if (m_callbacks.onRestDuration)
        m_callbacks.onRestDuration(NimboRestDurations::allCases.at(index));
}

void NimboRestSoundMenuView::pressStart()
{
    // The state is checked again here, so a press that arrives after starting was disallowed has
    // no effect.
    if (m_current.canStartRest && m_callbacks.onStartRest)
        m_callbacks.onStartRest();
}
