/*
 * Runs the editing dialog for one display style, keeping the working copy in m_draft while the
 * controls on four pages show and change it. Long-lived controls outlast the pages: changeSection
 * parks them on the hidden m_shelf, deletes the old page and builds new rows around them. Control
 * changes go through scheduleLivePreview, which merges a burst of them into one
 * refreshLivePreview, and that reads the controls back with syncDraftFromControls before drawing.
 * Previewing and saving both pass through collectDraft, which refuses an incomplete draft. save
 * then lays only the values changed since opening over the stored style, and close cancels a
 * running import and removes media that was never saved.
 */
#include "main/style-editor/NimboDisplayStyleEditor.h"

#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboMediaImport.h"
#include "main/settings/NimboSlider.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/LocalizedPercent.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/style-editor/NimboOnboardingCanvas.h"
#include "main/style-editor/NimboRibbedPalette.h"
#include "main/style-editor/NimboStyleClockAdvanced.h"
#include "main/style-editor/NimboStyleEditorCanvas.h"
#include "main/style-editor/NimboStyleTextAdvanced.h"
#include "main/style-editor/StylePositionControls.h"
#include "main/style-editor/StyleRows.h"
#include "main/styles/StyleValues.h"
#include "main/styles/NimboEnum.h"
#include "main/settings/SettingsAccessibility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <utility>

namespace {

// The order must follow the numeric values of NimboTextPosition, because the text position is read
// back by casting the pop-up index straight to that enum.
constexpr const char *kPositionTitles[] = {"自动位置", "屏幕中间", "屏幕顶部", "屏幕底部", "左上",
                                            "右上",     "左下",     "右下",     "自定义位置"};
// Runs parallel to kCardPositions, entry for entry. The pop-ups put one extra title in front, so a
// title at index 2 here sits at index 3 there.
constexpr const char *kCardTitles[] = {"右上", "左上", "右下", "左下", "底部居中", "自定义位置"};
// Runs parallel to kCorners; reordering one without the other would save a different corner from
// the one shown.
constexpr const char *kCornerTitles[] = {"左上", "右上", "左下", "右下"};
// Follows the numeric order of NimboColorPreset, values 0 to 4. The pop-ups append a custom entry,
// which therefore has index 5, the number paletteIndex returns when nothing matches.
constexpr const char *kPaletteTitles[] = {"自然白", "雾蓝", "暖沙", "薄荷绿", "墨黑"};
// Part of the editor width given to the live preview: at 750 it is 213.75. The row width limits
// use the remaining 0.715, so changing this moves the point at which rows break in two.
constexpr double kPreviewShare = 0.285;

// Position in this list is the index in the background pop-up, so it must keep the order of the
// titles that build passes there.
const QList<NimboStyle> kBackgrounds = {NimboStyle::tidalGlow, NimboStyle::frosted, NimboStyle::ribbed,
                                        NimboStyle::solid, NimboStyle::media};
const QList<NimboOverlayCardPosition> kCardPositions = {
    NimboOverlayCardPosition::topRight,   NimboOverlayCardPosition::topLeft,      NimboOverlayCardPosition::bottomRight,
    NimboOverlayCardPosition::bottomLeft, NimboOverlayCardPosition::bottomCenter, NimboOverlayCardPosition::custom};
// Holds the fixed corners only. There is no custom entry, which is why the pop-ups built from this
// list have no button for placing by hand.
const QList<NimboRestReminderPosition> kCorners = {NimboRestReminderPosition::topLeft, NimboRestReminderPosition::topRight,
                                                   NimboRestReminderPosition::bottomLeft,
                                                   NimboRestReminderPosition::bottomRight};

// Ties an overlay to its texts and its place target, so that build, overlayPage and
// syncDraftFromControls can loop over one table instead of repeating the cases.
struct OverlayInfo
{
    NimboDisplayStyleEditor::Overlay overlay;
    const char *title;
    const char *positionLabel;
    // Empty for overlays that can only sit in a corner; overlayPage then adds no adjustment button
    // to the row.
    std::optional<NimboPositionTarget> target;
};

// The order here is the order of the rows on the overlay page. An overlay left out of the table
// would get no visibility pop-up and would not be read back into the draft.
const OverlayInfo kOverlays[] = {
    {NimboDisplayStyleEditor::Overlay::events, "日程", "日程卡片位置", NimboPositionTarget::agenda},
    {NimboDisplayStyleEditor::Overlay::reminders, "提醒事项", "提醒事项卡片位置", NimboPositionTarget::reminders},
    {NimboDisplayStyleEditor::Overlay::player, "播放器设置页签", "播放器位置", NimboPositionTarget::player},
    {NimboDisplayStyleEditor::Overlay::battery, "电池状态", "电池位置", std::nullopt},
    {NimboDisplayStyleEditor::Overlay::alerts, "岚帷提醒", "休息画面提醒位置", std::nullopt},
};

// Returns a pointer to a data member rather than a value, so the same lookup serves reading in
// build and writing in syncDraftFromControls. The null result after the switch must not be
// dereferenced; callers pass overlays taken from kOverlays, which the cases cover.
std::optional<bool> NimboDisplayStyle::*visibilityField(NimboDisplayStyleEditor::Overlay overlay)
{
    switch (overlay) {
    case NimboDisplayStyleEditor::Overlay::events: return &NimboDisplayStyle::showsEvents;
    case NimboDisplayStyleEditor::Overlay::reminders: return &NimboDisplayStyle::showsReminders;
    case NimboDisplayStyleEditor::Overlay::player: return &NimboDisplayStyle::showsPlayer;
    case NimboDisplayStyleEditor::Overlay::battery: return &NimboDisplayStyle::showsBattery;
    case NimboDisplayStyleEditor::Overlay::alerts: return &NimboDisplayStyle::showsAppReminders;
    }
    return nullptr;
}

// The titles must not be empty, since the clamp needs an upper bound of at least 0. An index
// outside the list is pulled to its nearest end: 12 with nine titles selects 8. The box has no
// parent yet and gets one when a layout takes it in.
QComboBox *popUp(const QStringList &titles, int selected)
{
    auto *box = new QComboBox;
    box->addItems(titles);
    box->setCurrentIndex(std::clamp(selected, 0, int(titles.size()) - 1));
    return box;
}

QStringList localised(std::initializer_list<const char *> keys)
{
    QStringList titles;
    for (const char *key : keys)
        titles.append(L(key));
    return titles;
}

// Overload for the constant title arrays; the array length comes from the type, so adding a title
// needs no count to be changed.
template<size_t N>
QStringList localised(const char *const (&keys)[N])
{
    QStringList titles;
    for (const char *key : keys)
        titles.append(L(key));
    return titles;
}

// Index 0 stands for following the global setting, so list entries are shifted by one:
// bottomRight, at 2 in kCardPositions, gives 3. A value missing from the list has indexOf -1 and
// so also ends at 0.
template<typename T>
int cardIndex(const std::optional<T> &value, const QList<T> &list)
{
    return value ? int(list.indexOf(*value)) + 1 : 0;
}

// Inverse of cardIndex: index 3 yields list entry 2, while 0 and the -1 of a box without selection
// yield no value, which means following the global setting.
template<typename T>
std::optional<T> cardValue(const QComboBox *box, const QList<T> &list)
{
    const int n = box->currentIndex();
    if (n < 1 || n > list.size())
        return std::nullopt;
    return list[n - 1];
}

// One slider step counts as 0.01 of the stored value. build uses the same factor when it positions
// the sliders, so the two must change together.
double percentage(const NimboSlider *slider, double stored) { return sliderValueKeeping(slider, stored, 0.01); }

QWidget *vStack(const QList<QWidget *> &views, int spacing)
{
    auto *stack = new QWidget;
    auto *layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *view : views)
        layout->addWidget(view);
    return stack;
}

// Needs an exact match with a preset colour; a colour that differs in the least is shown as
// custom, index 5.
int paletteIndex(const NimboColor &value)
{
    for (int i = 0; i < 5; ++i)
        if (color(NimboColorPreset(i)) == value)
            return i;
    return 5;
}

} // namespace

// The sliders, labels and preview canvas are created before build runs, because build sets their
// values and puts them into rows without checking for null.
NimboDisplayStyleEditor::NimboDisplayStyleEditor(Clock &clock, UserDefaults &defaults, const NimboDisplayStyle &draft,
                                                 bool importing, bool creating, QObject *parent)
    : QObject(parent), m_clock(clock), m_defaults(defaults), m_draft(draft)
{
    // Has no parent, so the destructor deletes it, unless the sheet has already done so and
    // present has cleared the pointer.
    m_panel = new QDialog;
    m_panel->setObjectName(QStringLiteral("NimboDisplayStyleEditor"));
    m_panel->resize(750, 460);
    // Hidden home for controls that are on no page at the moment. As a child of the panel it takes
    // the parked controls with it when the panel is deleted.
    m_shelf = new QWidget(m_panel);
    m_shelf->hide();
    // Registers each slider under its untranslated title, which is the key that the slider()
    // lookup expects whatever the interface language.
    auto slider = [this](const QString &title, int value, int minimum, int maximum) {
        auto *s = new NimboSlider(value, minimum, maximum);
        m_slidersByTitle.insert(title, s);
        return s;
    };
    // The values given here are only starting points, as build sets each of these sliders from the
    // draft. The ranges do last and bound what the user can choose.
    m_blur = slider(QStringLiteral("磨砂强度"), 75, 0, 100);
    m_opacity = slider(QStringLiteral("压暗程度"), 75, 0, 100);
    m_ribWidth = slider(QStringLiteral("纹理宽度"), 40, 10, 50);
    m_ribOpacity = slider(QStringLiteral("透底程度"), 75, 0, 100);
    m_ribContrast = slider(QStringLiteral("纹理强度"), 50, 0, 100);
    m_ribCondensationAmount = slider(QStringLiteral("凝露数量"), 65, 0, 100);
    m_mediaVolume = slider(QStringLiteral("视频音量"), 65, 0, 100);
    m_textSize = slider(QStringLiteral("字号"), 48, 12, 160);
    m_previewNotice = SettingsPageKit::wrappingHint();
    // Plain text keeps a message containing angle brackets from being read as markup.
    m_previewNotice->setTextFormat(Qt::PlainText);
    m_feedback = new QLabel;
    m_feedback->setWordWrap(true);
    m_feedback->setTextFormat(Qt::PlainText);
    m_mediaSource = styleLabel(QString(), true);
    m_livePreview = new NimboOnboardingCanvas(clock, defaults, true, false);
    build(importing, creating);
    // The baseline for save is the draft after one trip through the controls. Any value that
    // changes merely by being shown and read back is then the same in the baseline and the edited
    // style, and does not count as an edit. The exchange stores that copy in m_opened and puts the
    // style as given back into m_draft.
    const NimboDisplayStyle given = m_draft;
    syncDraftFromControls();
    m_opened = std::exchange(m_draft, given);
}

// Covers an editor destroyed without close. close resets both members it handles, so nothing is
// cancelled or removed a second time here, and deleting a null panel does nothing.
NimboDisplayStyleEditor::~NimboDisplayStyleEditor()
{
    if (m_mediaImport)
        m_mediaImport->cancel();
    if (m_uncommittedMedia)
        m_uncommittedMedia->removeLocalCopy();
    delete m_panel;
}

// A missing screen gives the full 750 by 490. The upper limits are applied last, so the result
// lies between 590 and 750 wide and between 300 and 490 high, even on a screen smaller than that.
QSize NimboDisplayStyleEditor::panelSize(const std::optional<QSize> &visibleScreen)
{
    if (!visibleScreen)
        return {750, 490};
    // Leaves room around the panel. A usable area of 800 by 500 becomes 768 by 370, and the panel
    // 750 by 370; one 600 wide leaves 568, which is raised to 590.
    const QSize available = *visibleScreen - QSize(32, 130);
    return {std::min(std::max(available.width(), 590), 750), std::min(std::max(available.height(), 300), 490)};
}

QString NimboDisplayStyleEditor::onlineVideoRulesAddress()
{
    return QStringLiteral("https://developers.google.com/youtube/terms/required-minimum-functionality");
}

// ---- Construction ---------------------------------------------------------------------------------

QWidget *NimboDisplayStyleEditor::sliderRow(const QString &titleKey, NimboSlider *slider)
{
    // The value label is made once per slider and reused whenever its row is rebuilt, so the
    // slider is also connected only once.
    QLabel *value = m_sliderLabels.value(slider);
    if (!value) {
        value = styleValueLabel(42);
        // Without this mark changeSection would delete the label together with its row, and
        // m_sliderLabels would keep a dangling pointer.
        value->setProperty("nimboEditorControl", true);
        m_sliderLabels.insert(slider, value);
        connect(slider, &QSlider::valueChanged, this, [this, slider] { updateSliderValue(slider); });
    }
    updateSliderValue(slider);
    return styleSliderRow(L(titleKey), slider, value);
}

QWidget *NimboDisplayStyleEditor::switchRow(const QString &title, NimboSwitch *control)
{
    control->setAccessibleName(title);
    return styleRow(title, std::nullopt, nullptr, {control});
}

QString NimboDisplayStyleEditor::sliderText(NimboSlider *slider) const
{
    // The rib width and the text size are plain numbers; the other sliders run over a range shown
    // as percent.
    return slider == m_ribWidth || slider == m_textSize ? styleNumber(slider->value()) : localizedPercent(slider->value());
}

void NimboDisplayStyleEditor::updateSliderValue(NimboSlider *slider)
{
    if (QLabel *label = m_sliderLabels.value(slider))
        label->setText(sliderText(slider));
}

// Takes the untranslated title and returns null for one that was never registered.
NimboSlider *NimboDisplayStyleEditor::slider(const QString &title) const { return m_slidersByTitle.value(title); }

// Finds a media row by a fixed key that does not depend on the language; an unknown key gives
// null.
QWidget *NimboDisplayStyleEditor::mediaRow(const char *key) const
{
    const QString k = QString::fromLatin1(key);
    if (k == QLatin1String("loop"))
        return m_mediaLoopRow;
    if (k == QLatin1String("autoPlay"))
        return m_mediaAutoPlayRow;
    if (k == QLatin1String("audio"))
        return m_mediaAudioRow;
    if (k == QLatin1String("volume"))
        return m_mediaVolumeRow;
    if (k == QLatin1String("hint"))
        return m_mediaPlaybackHint;
    return nullptr;
}

// The text the input field shows for the present draft. Custom text wins over both defaults.
// syncDraftFromControls compares the field with this result to tell typed text from a default that
// was merely displayed.
QString NimboDisplayStyleEditor::shownDefaultText() const
{
    if (m_draft.text.customText)
        return *m_draft.text.customText;
    return m_draft.text.usesBusyMacMessage ? L("电脑正在忙") : L("遮罩默认文字");
}

// Runs once, from the constructor. Controls are filled from m_draft before the first
// changeSection, because the refresh at the end copies the controls back into the draft and would
// otherwise overwrite it with empty values.
void NimboDisplayStyleEditor::build(bool importing, bool creating)
{
    // Used by the callback given to the clock pane, which is a plain function and is not
    // disconnected when the editor is destroyed.
    QPointer<NimboDisplayStyleEditor> self(this);
    // 1.
    m_panel->setWindowTitle(importing ? L("预览与导入样式") : creating ? L("创建样式") : L("编辑样式"));
    // 2.
    m_name = new QLineEdit(m_draft.name);
    m_name->setAccessibleName(L("样式名称"));
    m_name->setMinimumWidth(220);
    QWidget *nameRow = styleRow(L("样式名称"), std::nullopt, nullptr, {m_name});
    // 3.
    m_section = new QButtonGroup(this);
    auto *sectionBar = new QWidget;
    auto *sectionLayout = new QHBoxLayout(sectionBar);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(0);
    // The index of a title becomes the button id, and currentSection casts that id to Section, so
    // the order must match the enum.
    const QStringList sections = localised({"背景样式", "文字设置页签", "时钟设置页签", "遮罩内容"});
    for (int i = 0; i < sections.size(); ++i) {
        auto *segment = new QPushButton(sections[i]);
        segment->setCheckable(true);
        // A push button in a dialog may otherwise become the default one when it has focus, and
        // Return would press it instead of the save button.
        segment->setAutoDefault(false);
        SettingsSegmentedControl::showSelection(segment);
        m_section->addButton(segment, i);
        sectionLayout->addWidget(segment);
    }
    sectionLayout->addStretch(1);
    // Checking by code does not emit idClicked, so no page is built yet; the controls it would
    // need do not exist at this point.
    m_section->button(0)->setChecked(true);
    connect(m_section, &QButtonGroup::idClicked, this, [this] { changeSection(); });
    // 4.
    QPalette red = m_feedback->palette();
    red.setColor(QPalette::WindowText, QColor(0xff, 0x3b, 0x30));
    m_feedback->setPalette(red);
    m_feedback->setFont(settingsFont(12));
    m_feedback->hide();
    m_previewButton = new QPushButton(L("预览"));
    m_previewButton->setAccessibleName(L("全屏预览"));
    m_previewButton->setAutoDefault(false);
    connect(m_previewButton, &QPushButton::clicked, this, &NimboDisplayStyleEditor::preview);
    m_exitMeetingButton = new QPushButton(L("退出会议模式"));
    m_exitMeetingButton->setAutoDefault(false);
    connect(m_exitMeetingButton, &QPushButton::clicked, this, &NimboDisplayStyleEditor::exitMeetingForPreview);
    // 5.
    auto *cancel = new QPushButton(L("取消"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &NimboDisplayStyleEditor::close);
    m_saveButton = new QPushButton(importing ? L("导入样式") : L("保存"));
    // Return in a field such as the name triggers saving.
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &NimboDisplayStyleEditor::save);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(m_previewButton);
    footer->addWidget(m_exitMeetingButton);
    footer->addStretch(1);
    footer->addWidget(cancel);
    footer->addWidget(m_saveButton);
    // 6.
    const NimboAppearance &appearance = m_draft.appearance;
    // A background not found in kBackgrounds has index -1 and is shown as the first entry.
    m_background = popUp(localised({"潮汐柔光", "透明磨砂", "竖纹玻璃", "纯色遮罩", "自选媒体"}),
                         std::max(int(kBackgrounds.indexOf(m_draft.background)), 0));
    m_background->setAccessibleName(L("背景样式"));
    // activated fires only for a choice made by the user, so setting the index from code does not
    // run the handler.
    connect(m_background, &QComboBox::activated, this, &NimboDisplayStyleEditor::changeBackground);
    // 7.
    m_solid = new NimboColorWell;
    m_solid->setColor(appearance.color);
    m_ribbed = new NimboColorWell;
    m_ribbed->setColor(appearance.ribbedColor);
    m_ribbed->setAccessibleName(L("遮罩颜色"));
    connect(m_ribbed, &NimboColorWell::colorChosen, this, &NimboDisplayStyleEditor::changeRibbedColor);
    m_ribbedPalette = new QComboBox;
    NimboRibbedPalette::configure(m_ribbedPalette);
    NimboRibbedPalette::sync(m_ribbedPalette, appearance.ribbedColor);
    connect(m_ribbedPalette, &QComboBox::activated, this, &NimboDisplayStyleEditor::changeRibbedPalette);
    m_gradientStart = new NimboColorWell;
    m_gradientStart->setColor(appearance.tidalColors.first);
    m_gradientEnd = new NimboColorWell;
    m_gradientEnd->setColor(appearance.tidalColors.second);
    // Both ends of the gradient share one handler, since a change to either affects whether the
    // pair still matches a preset.
    connect(m_gradientStart, &NimboColorWell::colorChosen, this, &NimboDisplayStyleEditor::changeGradient);
    connect(m_gradientEnd, &NimboColorWell::colorChosen, this, &NimboDisplayStyleEditor::changeGradient);
    // 8.
    QStringList presets;
    // Index 9 is the custom entry added after the nine presets and doubles as the mark for no
    // match so far. The first match wins: if presets 3 and 6 had equal colours, 3 would be
    // selected.
    int presetIndex = 9;
    for (int i = 0; i < 9; ++i) {
        presets.append(title(TidalPreset(i)));
        if (presetIndex == 9 && colors(TidalPreset(i)) == appearance.tidalColors)
            presetIndex = i;
    }
    presets.append(L("自定配色"));
    m_tidalPreset = popUp(presets, presetIndex);
    m_tidalPreset->setAccessibleName(L("配色"));
    connect(m_tidalPreset, &QComboBox::activated, this, &NimboDisplayStyleEditor::changePreset);
    // 9.
    m_blur->setValue(sliderPosition(appearance.strength, 0.01));
    m_opacity->setValue(sliderPosition(appearance.opacity, 0.01));
    // The width is stored in slider units, so it is set without the factor of 0.01 that the
    // neighbouring strengths need.
    m_ribWidth->setValue(appearance.ribbedWidth);
    m_ribOpacity->setValue(sliderPosition(appearance.ribbedTransparency, 0.01));
    m_ribContrast->setValue(sliderPosition(appearance.ribbedTextureStrength, 0.01));
    m_ribCondensationAmount->setValue(sliderPosition(appearance.ribbedCondensationAmount, 0.01));
    m_ribCondensation = new NimboSwitch;
    m_ribCondensation->setChecked(appearance.ribbedCondensation);
    m_ribCondensationMotion = new NimboSwitch;
    m_ribCondensationMotion->setChecked(appearance.ribbedCondensationMotion);
    connect(m_ribCondensation, &NimboSwitch::clicked, this, &NimboDisplayStyleEditor::changeRibCondensation);
    m_ribCondensationAmountRow = sliderRow(QStringLiteral("凝露数量"), m_ribCondensationAmount);
    m_ribCondensationMotionRow = switchRow(L("水珠滑落"), m_ribCondensationMotion);
    // 10.
    m_mediaFile = new QPushButton(L("选择媒体文件…"));
    m_mediaLink = new QPushButton(L("粘贴视频链接…"));
    m_mediaRemove = new QPushButton(L("移除媒体"));
    for (QPushButton *button : {m_mediaFile, m_mediaLink, m_mediaRemove})
        button->setAutoDefault(false);
    connect(m_mediaFile, &QPushButton::clicked, this, &NimboDisplayStyleEditor::chooseMediaFile);
    connect(m_mediaLink, &QPushButton::clicked, this, &NimboDisplayStyleEditor::chooseMediaLink);
    connect(m_mediaRemove, &QPushButton::clicked, this, &NimboDisplayStyleEditor::removeMedia);
    // The titles must follow the numeric order of NimboMediaSizing, as the index is cast to and
    // from that enum.
    m_mediaSizing = popUp(localised({"铺满屏幕", "完整显示", "自适应全屏"}), int(appearance.mediaSizing));
    m_mediaSizing->setAccessibleName(L("画面适配"));
    m_mediaLoop = new NimboSwitch;
    m_mediaAutoPlay = new NimboSwitch;
    m_mediaAudio = new NimboSwitch;
    // Looping, automatic playback and sound are written to the draft here, at the click.
    // syncDraftFromControls does not read these three switches, so a change left out here would be
    // lost. Looping is stored only for an asset that supports it.
    connect(m_mediaLoop, &NimboSwitch::clicked, this, [this](bool on) {
        const auto &asset = m_draft.appearance.mediaAsset;
        if (asset && asset->supportsLooping())
            m_draft.appearance.mediaLoopOverride = on;
    });
    // Stored only while the chosen asset is a video; for anything else, or with no asset, the
    // draft keeps its value.
    connect(m_mediaAutoPlay, &NimboSwitch::clicked, this, [this](bool on) {
        const auto &asset = m_draft.appearance.mediaAsset;
        if (asset && asset->kind == NimboMediaAsset::Kind::video)
            m_draft.appearance.mediaAutoPlay = on;
    });
    connect(m_mediaAudio, &NimboSwitch::clicked, this, [this](bool on) {
        m_draft.appearance.mediaAudioEnabled = on;
        refreshMediaControls();
    });
    m_mediaVolume->setValue(sliderPosition(appearance.mediaVolume, 0.01));
    m_mediaPlaybackHint = SettingsPageKit::wrappingHint(L("YouTube 视频偶尔无法播放。遇到这种情况，请重试。"));
    m_mediaAudioRow = switchRow(L("播放视频声音"), m_mediaAudio);
    m_mediaVolumeRow = sliderRow(QStringLiteral("视频音量"), m_mediaVolume);
    m_mediaLoopRow = switchRow(L("循环播放"), m_mediaLoop);
    m_mediaAutoPlayRow = switchRow(L("自动播放"), m_mediaAutoPlay);
    // This row and the ribbed colour row start empty. configureAdaptiveRows fills them, and
    // refills them when the editor width changes.
    m_mediaSourceRow = new QWidget;
    m_ribbedColorRow = new QWidget;
    // The layouts have to exist before configureAdaptiveRows runs, because it empties and refills
    // them without a null check.
    for (QWidget *row : {m_mediaSourceRow, m_ribbedColorRow}) {
        auto *layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QWidget *sourceLine = new QWidget;
    auto *sourceLayout = new QHBoxLayout(sourceLine);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->addWidget(m_mediaSource, 1);
    sourceLayout->addWidget(m_mediaRemove);
    // 11.
    m_solid->setAccessibleName(L("遮罩颜色"));
    m_gradientStart->setAccessibleName(L("第一种颜色"));
    m_gradientEnd->setAccessibleName(L("第二种颜色"));
    // One pair per row, so a style may appear many times. The rows are built once and moved whole
    // between page and shelf, with their controls inside, so those controls need no mark of their
    // own.
    m_backgroundRows = {
        {NimboStyle::solid, styleRow(L("遮罩颜色"), std::nullopt, nullptr, {m_solid})},
        {NimboStyle::frosted, sliderRow(QStringLiteral("磨砂强度"), m_blur)},
        {NimboStyle::frosted, sliderRow(QStringLiteral("压暗程度"), m_opacity)},
        {NimboStyle::ribbed, m_ribbedColorRow},
        {NimboStyle::ribbed, sliderRow(QStringLiteral("纹理宽度"), m_ribWidth)},
        {NimboStyle::ribbed, sliderRow(QStringLiteral("透底程度"), m_ribOpacity)},
        {NimboStyle::ribbed, sliderRow(QStringLiteral("纹理强度"), m_ribContrast)},
        {NimboStyle::ribbed, switchRow(L("凝露效果"), m_ribCondensation)},
        {NimboStyle::ribbed, m_ribCondensationAmountRow},
        {NimboStyle::ribbed, m_ribCondensationMotionRow},
        {NimboStyle::tidalGlow, styleRow(L("配色"), std::nullopt, nullptr, {m_tidalPreset})},
        {NimboStyle::tidalGlow, styleRow(L("第一种颜色"), std::nullopt, nullptr, {m_gradientStart})},
        {NimboStyle::tidalGlow, styleRow(L("第二种颜色"), std::nullopt, nullptr, {m_gradientEnd})},
        {NimboStyle::media, m_mediaSourceRow},
        {NimboStyle::media, sourceLine},
        {NimboStyle::media, m_mediaPlaybackHint},
        {NimboStyle::media, styleRow(L("画面适配"), std::nullopt, nullptr, {m_mediaSizing})},
        {NimboStyle::media, m_mediaAutoPlayRow},
        {NimboStyle::media, m_mediaLoopRow},
        {NimboStyle::media, m_mediaAudioRow},
        {NimboStyle::media, m_mediaVolumeRow},
    };
    // The rows outlive the pages they are shown on.
    for (const auto &[kind, row] : std::as_const(m_backgroundRows))
        row->setParent(m_shelf);
    // Called by hand because the switch received its state before its handler was connected.
    changeRibCondensation();
    // 12.
    const NimboTextConfiguration &text = m_draft.text;
    m_textVisible = new NimboSwitch;
    m_textVisible->setChecked(text.enabled);
    connect(m_textVisible, &NimboSwitch::clicked, this, &NimboDisplayStyleEditor::syncTextVisibility);
    // An empty custom text would leave the user guessing what appears, so the field starts with
    // the text really in effect, default or custom.
    m_textInput = new QPlainTextEdit(shownDefaultText());
    m_textInput->setAccessibleName(L("文字内容"));
    // A short text: Tab moves on rather than typing a tab.
    m_textInput->setTabChangesFocus(true);
    m_textInput->setFixedHeight(68);
    m_textInput->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textInput->document()->setDocumentMargin(6);
    // Connected directly, as observePreviewControls has no case for a multi-line text field.
    connect(m_textInput, &QPlainTextEdit::textChanged, this, &NimboDisplayStyleEditor::scheduleLivePreview);
    updateTextInputFont();
    // 13.
    m_textColor = new NimboColorWell;
    m_textColor->setColor(text.color);
    m_textColor->setAccessibleName(L("文字颜色"));
    // Choosing a free colour moves the palette to its custom entry, index 5. The palette is
    // created just below; the lambda reads the member only when a colour is chosen, by which time
    // it is set.
    connect(m_textColor, &NimboColorWell::colorChosen, this, [this] { m_textPalette->setCurrentIndex(5); });
    m_textPalette = popUp(localised(kPaletteTitles) << L("自定义"), paletteIndex(text.color));
    m_textPalette->setAccessibleName(L("配色"));
    connect(m_textPalette, &QComboBox::activated, this, &NimboDisplayStyleEditor::changeTextPalette);
    // 14.
    m_textPosition = popUp(localised(kPositionTitles), int(text.position));
    // Reacts to the user only, so the index can be restored from code after a cancelled placement
    // without starting another one.
    connect(m_textPosition, &QComboBox::activated, this, [this] { positionChanged(m_textPosition); });
    // Shown or hidden with the position pop-up before the text page takes it.
    m_textCustomPosition = new StylePositionControls(m_shelf);
    m_textCustomPosition->setPoint(text.customPosition);
    m_textSize->setValue(sliderPosition(text.size));
    // 15.
    const NimboClockConfiguration &clock = m_draft.clock;
    m_clockVisible = new NimboSwitch;
    m_clockVisible->setChecked(clock.enabled);
    m_clockType = popUp(localised({"数字时钟", "翻页时钟"}), int(clock.style));
    connect(m_clockType, &QComboBox::activated, this, &NimboDisplayStyleEditor::changeClock);
    m_clockTypeface = popUp(localised({"系统默认", "圆体", "等宽", "衬线"}), 0);
    m_clockTypefaceRow = styleRow(L("时钟字体"), std::nullopt, nullptr, {m_clockTypeface});
    // Shown or hidden with the clock style before the clock page takes it.
    m_clockTypefaceRow->setParent(m_shelf);
    m_clockTypeface->setAccessibleName(L("时钟字体"));
    m_clockPosition = popUp(localised(kPositionTitles), 0);
    connect(m_clockPosition, &QComboBox::activated, this, [this] { positionChanged(m_clockPosition); });
    m_clockCustomPosition = new StylePositionControls(m_shelf);
    m_clockPalette = popUp(localised(kPaletteTitles) << L("自定义"), 0);
    m_clockPalette->setAccessibleName(L("配色"));
    connect(m_clockPalette, &QComboBox::activated, this, &NimboDisplayStyleEditor::changeClockPalette);
    m_clockColor = new NimboColorWell;
    m_clockColor->setAccessibleName(L("时钟颜色"));
    // A free colour selects the custom palette entry and is passed on to the advanced clock pane,
    // which keeps its own idea of the ink.
    connect(m_clockColor, &NimboColorWell::colorChosen, this, [this] {
        m_clockPalette->setCurrentIndex(5);
        clockAdvanced()->setClockInk(m_clockColor->color());
    });
    m_clockDate = new NimboSwitch;
    m_clockSeconds = new NimboSwitch;
    connect(m_clockDate, &NimboSwitch::clicked, this,
            [this](bool on) { clockAdvanced()->setDateRowsVisible(on); });
    // The opposite direction: a preset picked in the advanced pane updates the palette and the
    // colour well here. This first call also creates the pane, so the clock pane exists from the
    // start, unlike the text pane.
    clockAdvanced()->onInkPreset = [self](NimboColorPreset preset) {
        if (!self)
            return;
        self->m_clockPalette->setCurrentIndex(int(preset));
        self->m_clockColor->setColor(color(preset));
    };
    syncClockOptions();
    // 16.
    for (const OverlayInfo &info : kOverlays) {
        // Three states in one pop-up: no value is 0, true is 1 and false is 2.
        // syncDraftFromControls turns them back the same way.
        const std::optional<bool> value = m_draft.*visibilityField(info.overlay);
        m_overlayVisibility.insert(info.overlay,
                                   popUp(localised({"跟随全局", "显示", "隐藏"}), !value ? 0 : *value ? 1 : 2));
    }
    // 17.
    const QStringList cards = QStringList{L("跟随全局")} + localised(kCardTitles);
    const QStringList corners = QStringList{L("跟随全局")} + localised(kCornerTitles);
    // The first title in each list means following the global setting, and cardIndex already
    // allows for that shift of one.
    m_overlayPositions = popUp(cards, cardIndex(m_draft.agendaPosition, kCardPositions));
    m_remindersPosition = popUp(cards, cardIndex(m_draft.remindersPosition, kCardPositions));
    m_playerPosition = popUp(cards, cardIndex(m_draft.playerPosition, kCardPositions));
    m_batteryPosition = popUp(corners, cardIndex(m_draft.batteryPosition, kCorners));
    m_appReminderPosition = popUp(corners, cardIndex(m_draft.appReminderPosition, kCorners));
    // The battery and app reminder pop-ups are left out because they offer fixed corners only and
    // so never start a placement.
    for (QComboBox *box : {m_overlayPositions, m_remindersPosition, m_playerPosition})
        connect(box, &QComboBox::activated, this, [this, box] { positionChanged(box); });
    // overlayPage reads these names back to label the adjustment buttons, so they must be set
    // before the page is first built.
    for (const OverlayInfo &info : kOverlays)
        overlayPosition(info.overlay)->setAccessibleName(L(info.positionLabel));
    // 18.
    auto *caption = new QLabel(L("实时预览"));
    caption->setFont(settingsFont(13, QFont::DemiBold));
    auto *previewColumn = new QWidget;
    auto *previewLayout = new QVBoxLayout(previewColumn);
    previewLayout->setContentsMargins(0, 17, 0, 0);
    previewLayout->setSpacing(9);
    previewLayout->addWidget(caption);
    previewLayout->addWidget(m_livePreview);
    previewLayout->addStretch(1);
    // 19.
    m_content = new QWidget;
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto *canvas = new NimboStyleEditorCanvas;
    auto *outer = new QVBoxLayout(canvas);
    outer->setContentsMargins(0, 17, 0, 16);
    outer->setSpacing(0);
    // Adds a row with 22 pixels on both sides, holding either a widget or a layout, whichever is
    // given.
    const auto inset = [outer](QWidget *view, QLayout *layout = nullptr) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(22, 0, 22, 0);
        if (view)
            row->addWidget(view);
        if (layout)
            row->addLayout(layout);
        outer->addLayout(row);
    };
    inset(nameRow);
    outer->addSpacing(13);
    inset(sectionBar);
    outer->addSpacing(3);
    auto *middle = new QHBoxLayout;
    // No left margin here, because each page brings its own 22 pixels inside the scroll area.
    middle->setContentsMargins(0, 0, 22, 0);
    middle->setSpacing(10);
    // The page takes all the spare width; the preview beside it has a fixed size from
    // applyPreviewWidth.
    middle->addWidget(m_content, 1);
    middle->addWidget(previewColumn, 0);
    outer->addLayout(middle, 1);
    outer->addSpacing(5);
    inset(m_feedback);
    outer->addSpacing(3);
    inset(m_previewNotice);
    outer->addSpacing(7);
    inset(nullptr, footer);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(canvas);
    // Controls that every rebuild of a page puts into new rows.
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_background, m_textVisible, m_textPalette, m_textColor, m_textPosition, m_textSize, m_clockVisible,
             m_clockType, m_clockPosition, m_clockPalette, m_clockColor, m_clockDate, m_clockSeconds})
        control->setProperty("nimboEditorControl", true);
    refreshMediaControls();
    // A provisional width, equal to the largest that panelSize returns. present repeats this with
    // the real one.
    configureAdaptiveRows(750);
    // 20.
    changeSection();
    syncPreviewAvailability();
    // Called directly, since the refresh that changeSection has just scheduled does nothing while
    // the panel is hidden.
    refreshLivePreview();
    m_name->setFocus();
}

// Puts title and controls on one line if they fit, else the controls on a second line below the
// title.
QWidget *NimboDisplayStyleEditor::adaptiveRow(const QString &title, const QList<QWidget *> &controls)
{
    QLabel *label = styleLabel(title);
    int width = QFontMetrics(label->font()).horizontalAdvance(title);
    for (QWidget *control : controls)
        width += control->sizeHint().width();
    // The 104 allows for margins and the 24 for gaps. With a width of 750 the limit is 536.25 -
    // 104 = 432.25, so a title of 80 with controls of 320 makes 424 and stays on one line, while
    // controls of 340 make 444 and move below.
    if (width + 24 <= (1 - kPreviewShare) * m_editorLayoutWidth - 104)
        return styleRow(title, std::nullopt, nullptr, controls);
    delete label;
    return rowWithHint(styleRow(title), styleRow(QString(), std::nullopt, nullptr, controls));
}

// Must run again whenever the editor width changes, because both the preview size and the break of
// the two adaptive rows depend on it. Rows of the overlay page follow only when changeSection
// rebuilds that page.
void NimboDisplayStyleEditor::configureAdaptiveRows(double editorWidth)
{
    // 1, 2.
    m_editorLayoutWidth = editorWidth;
    applyPreviewWidth();
    // 3.
    const std::pair<QWidget *, std::pair<const char *, QList<QWidget *>>> rows[] = {
        {m_mediaSourceRow, {"媒体来源", {m_mediaFile, m_mediaLink}}},
        {m_ribbedColorRow, {"遮罩颜色", {m_ribbedPalette, m_ribbed}}}};
    for (const auto &[stack, spec] : rows) {
        // The controls go to the shelf first; those still inside the old row would be deleted
        // along with it in the loop below.
        for (QWidget *control : spec.second)
            control->setParent(m_shelf);
        // takeAt hands the item to the caller, and a layout item does not own its widget, so both
        // are deleted, the widget first because it is reached through the item.
        while (QLayoutItem *item = stack->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        stack->layout()->addWidget(adaptiveRow(L(spec.first), spec.second));
    }
}

// The text page may shrink the preview so that 362 pixels remain for its controls, but not below
// 140. At an editor width of 750 that allows 312, so 213.75 stands; at 590 the share is 168.15 and
// only 152 is allowed, so 152 is used.
void NimboDisplayStyleEditor::applyPreviewWidth()
{
    double width = kPreviewShare * m_editorLayoutWidth;
    if (currentSection() == Section::text)
        width = std::min(width, std::max(140.0, m_editorLayoutWidth - 76 - 362));
    m_livePreviewWidth = width;
    // Height follows at 0.65 of the width: 213.75 gives 214 by 139 after rounding.
    m_livePreview->setFixedSize(qRound(width), qRound(width * 0.65));
}

// completion is called when the sheet ends, or straight away if it cannot be started, so the
// caller need not tell the two apart. An empty completion is allowed.
void NimboDisplayStyleEditor::present(QWidget *window, std::function<void()> completion)
{
    // 1, 2.
    QScreen *screen = window && window->windowHandle() ? window->windowHandle()->screen() : nullptr;
    // A widget that has no native window yet still knows its screen.
    if (!screen && window)
        screen = window->screen();
    const QSize size = panelSize(screen ? std::optional(screen->availableGeometry().size()) : std::nullopt);
    m_panel->resize(size);
    // 3.
    configureAdaptiveRows(size.width());
    // Rebuilds the page that build made for a width of 750, since the overlay page chooses its
    // layout by width.
    changeSection();
    // The sheet may end after the editor has been destroyed; completion must run even then, but
    // m_panel must not be touched.
    QPointer<NimboDisplayStyleEditor> self(this);
    if (!SettingsSheet::begin(window, m_panel, [self, completion](int) {
            if (self)
                self->m_panel = nullptr; // the sheet deletes its dialog
            if (completion)
                completion();
        })) {
        if (completion)
            completion();
    }
}

// Has to be called after previewUnavailableReason changes, as the value is not watched. No reason
// means previews are possible; otherwise the text becomes both the tool tip and the notice in the
// panel.
void NimboDisplayStyleEditor::syncPreviewAvailability()
{
    const std::optional<QString> &R = previewUnavailableReason;
    m_previewButton->setEnabled(!R);
    m_previewButton->setToolTip(R.value_or(L("全屏预览")));
    m_previewNotice->setText(R.value_or(QString()));
    m_previewNotice->setVisible(R.has_value());
    // The button to leave meeting mode appears only if a handler is set and the reason equals this
    // translated sentence exactly. Whoever sets the reason has to use the same key, or the button
    // stays hidden.
    m_exitMeetingButton->setVisible(onExitMeetingForPreview && R == L("请先结束会议模式再开始休息或预览。"));
    for (QPushButton *button : std::as_const(m_positionButtons)) {
        button->setEnabled(!R);
        button->setToolTip(R.value_or(button->accessibleName()));
    }
}

// ---- Sections -------------------------------------------------------------------------------------

NimboDisplayStyleEditor::Section NimboDisplayStyleEditor::currentSection() const
{
    // No checked button gives id -1, which counts as the first section, and so does a call before
    // the button group exists.
    return m_section ? Section(std::max(m_section->checkedId(), 0)) : Section::background;
}

void NimboDisplayStyleEditor::selectSection(Section section)
{
    m_section->button(int(section))->setChecked(true);
    // Checking the button by code emits no click signal, so the page change has to be started
    // here.
    changeSection();
}

// Replaces the shown page, also when the section is unchanged, which is how a new width reaches
// the rows. A new control that should survive must be in the kept list, in m_backgroundRows or
// carry the nimboEditorControl mark.
void NimboDisplayStyleEditor::changeSection()
{
    // 1. The long-lived controls leave the old page before it goes.
    // Controls live as long as the editor; the rows around them go with the page.
    auto parkControls = [this](QWidget *page) {
        // These move as whole widgets with everything inside them. Entries can be null, as the
        // text disclosure is made only when first needed.
        const QList<QWidget *> kept = {m_textInput, m_textCustomPosition, m_clockCustomPosition, m_textDisclosure,
                                       m_clockDisclosure, m_clockTypefaceRow};
        for (QWidget *widget : kept)
            if (widget && page->isAncestorOf(widget))
                widget->setParent(m_shelf);
        for (const auto &[kind, row] : std::as_const(m_backgroundRows))
            if (page->isAncestorOf(row))
                row->setParent(m_shelf);
        // Comes last on purpose: findChildren looks through the whole depth of the page. Were the
        // background rows still there, their marked value labels would be pulled out of rows that
        // are meant to stay intact.
        for (QWidget *control : page->findChildren<QWidget *>())
            if (control->property("nimboEditorControl").toBool())
                control->setParent(m_shelf);
    };
    while (QLayoutItem *item = m_content->layout()->takeAt(0)) {
        if (QWidget *page = item->widget()) {
            parkControls(page);
            // Deletes at once whatever was not parked, including the cards, titles and row
            // widgets.
            delete page;
        }
        delete item;
    }
    // 2.
    applyPreviewWidth();
    // 3.
    QList<QWidget *> rows;
    switch (currentSection()) {
    case Section::background: rows = backgroundPage(); break;
    case Section::text: rows = textPage(); break;
    case Section::clock: rows = clockPage(); break;
    case Section::overlays: rows = overlayPage(); break;
    }
    // 4.
    auto *scroll = new QScrollArea;
    SettingsAccessibility::leaveFocusToControls(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Nothing can be scrolled sideways, so rows have to fit the width; this is what the measuring
    // in adaptiveRow and overlayPage is for.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(22, 20, 4, 20);
    layout->setSpacing(14);
    for (QWidget *row : std::as_const(rows))
        layout->addWidget(row);
    layout->addStretch(1);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget turns automatic background filling on for its widget, so switching it off only
    // works after that call.
    page->setAutoFillBackground(false);
    m_content->layout()->addWidget(scroll);
    // These follow-up calls adjust visibility and must wait until the new page holds its rows; the
    // text one also relies on the detail rows that textPage has just collected.
    if (currentSection() == Section::text)
        syncTextVisibility();
    if (currentSection() == Section::clock || currentSection() == Section::text)
        changeArtworkPositions();
    if (currentSection() == Section::background) {
        changeRibCondensation();
        refreshMediaControls();
    }
    // 5, 6.
    observePreviewControls(page);
    // The preview width or the background may have changed along with the page.
    scheduleLivePreview();
}

// Builds new rows around the long-lived text controls. A YouTube background replaces the page with
// a notice.
QList<QWidget *> NimboDisplayStyleEditor::textPage()
{
    if (usesYouTubeBackground())
        return unavailableYouTubeOptions();
    for (QComboBox *box : {m_textPosition})
        box->setProperty("nimboEditorControl", true);
    m_textSize->setAccessibleName(L("字号"));
    QWidget *card = styleCard({switchRow(L("显示自定义文字"), m_textVisible), m_textInput,
                               styleRow(L("文字颜色"), std::nullopt, nullptr, {m_textPalette, m_textColor}),
                               positionRow(L("文字位置"), m_textPosition, NimboPositionTarget::text),
                               m_textCustomPosition, sliderRow(QStringLiteral("字号"), m_textSize)});
    // Called for its side effect: it creates m_textDisclosure, which is used below.
    textAdvanced();
    auto *cardLayout = card->layout();
    // The list is refilled on each build, because the rows of the previous page were deleted with
    // it.
    m_textDetailRows.clear();
    // Starts at 1 to leave out the first row, the switch that governs the others. The disclosure
    // lies outside the card and is added separately.
    for (int i = 1; i < cardLayout->count(); ++i)
        if (QWidget *row = cardLayout->itemAt(i)->widget())
            m_textDetailRows.append(row);
    m_textDetailRows.append(m_textDisclosure);
    return {card, m_textDisclosure};
}

QList<QWidget *> NimboDisplayStyleEditor::clockPage()
{
    if (usesYouTubeBackground())
        return unavailableYouTubeOptions();
    clockAdvanced();
    m_clockVisible->setAccessibleName(L("显示时钟"));
    m_clockType->setAccessibleName(L("时钟样式"));
    QWidget *card = styleCard({switchRow(L("显示时钟"), m_clockVisible),
                               styleRow(L("时钟样式"), std::nullopt, nullptr, {m_clockType}), m_clockTypefaceRow,
                               positionRow(L("时钟位置"), m_clockPosition, NimboPositionTarget::clock),
                               m_clockCustomPosition,
                               styleRow(L("时钟颜色"), std::nullopt, nullptr, {m_clockPalette, m_clockColor}),
                               switchRow(L("显示日期"), m_clockDate), switchRow(L("显示秒数"), m_clockSeconds)});
    // The typeface applies to the digital style only. The row is one kept widget, so its
    // visibility has to be set again for each page from the current choice.
    m_clockTypefaceRow->setVisible(m_clockType->currentIndex() == int(NimboClockStyle::digital));
    return {card, m_clockDisclosure};
}

// Created at first use and then kept, starting from the text settings in the draft at that moment.
// While it does not exist, syncDraftFromControls leaves the advanced text values untouched.
NimboStyleTextAdvanced *NimboDisplayStyleEditor::textAdvanced()
{
    if (!m_textAdvanced) {
        m_textAdvanced = new NimboStyleTextAdvanced(m_draft.text);
        m_textDisclosure = new SettingsDisclosure(L("文字进阶设置"), {m_textAdvanced});
        m_textDisclosure->setParent(m_shelf);
    }
    return m_textAdvanced;
}

// Same scheme as the text pane: pane and disclosure are made together, so after this call
// m_clockDisclosure is never null.
NimboStyleClockAdvanced *NimboDisplayStyleEditor::clockAdvanced()
{
    if (!m_clockAdvanced) {
        m_clockAdvanced = new NimboStyleClockAdvanced(m_draft.clock.style, m_draft.clock.options());
        m_clockDisclosure = new SettingsDisclosure(L("时钟进阶设置"), {m_clockAdvanced});
        m_clockDisclosure->setParent(m_shelf);
    }
    return m_clockAdvanced;
}

QComboBox *NimboDisplayStyleEditor::overlayPosition(Overlay overlay) const
{
    switch (overlay) {
    case Overlay::events: return m_overlayPositions;
    case Overlay::reminders: return m_remindersPosition;
    case Overlay::player: return m_playerPosition;
    case Overlay::battery: return m_batteryPosition;
    case Overlay::alerts: return m_appReminderPosition;
    }
    return nullptr;
}

// Measures all rows first, then shows them as one grid if they fit, or as one card per overlay if
// they do not.
QList<QWidget *> NimboDisplayStyleEditor::overlayPage()
{
    if (usesYouTubeBackground()) {
        QLabel *hint = SettingsPageKit::wrappingHint(L("YouTube 播放时不显示休息画面内容。岚帷提醒仍按提醒设置处理。"));
        return {styleCard({hint})};
    }
    // The same width limit as in adaptiveRow: 432.25 for an editor width of 750 and 317.85 for
    // 590.
    const double limit = (1 - kPreviewShare) * m_editorLayoutWidth - 104;
    struct Row
    {
        QString title;
        QComboBox *visibility;
        QWidget *group;
    };
    QList<Row> rows;
    int c1 = 0, c2 = 0, c3 = 0;
    for (const OverlayInfo &info : kOverlays) {
        QComboBox *visibility = m_overlayVisibility[info.overlay];
        visibility->setAccessibleName(L("%@显示方式", {L(info.title)}));
        visibility->setProperty("nimboEditorControl", true);
        QComboBox *position = overlayPosition(info.overlay);
        position->setProperty("nimboEditorControl", true);
        QList<QWidget *> views{position};
        int extra = 0;
        if (info.target) {
            QPushButton *adjust = positionAdjustment(position, *info.target, position->accessibleName(), true);
            views.append(adjust);
            // A layout leaves a hidden widget out of its size hint. The room for the button and
            // its gap of 5 is added by hand, so the grid still fits once a custom position makes
            // the button appear.
            if (adjust->isHidden())
                extra = adjust->sizeHint().width() + 5;
        }
        auto *group = new QWidget;
        auto *groupLayout = new QHBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(5);
        for (QWidget *view : views)
            groupLayout->addWidget(view);
        groupLayout->addStretch(1);
        const QString title = L(info.title);
        const QFont titleFont = settingsFont(13, QFont::Medium);
        // Each column is as wide as its widest entry over all overlays; the 2 extra pixels keep a
        // title from being cut off by rounding.
        c1 = std::max(c1, QFontMetrics(titleFont).horizontalAdvance(title) + 2);
        c2 = std::max(c2, visibility->sizeHint().width());
        c3 = std::max(c3, group->sizeHint().width() + extra);
        rows.append({title, visibility, group});
    }
    QLabel *hint = wrappingStyleDetail(L("「跟随全局」使用「设置 → 内容」中的休息画面全局设置。"));
    // The 20 is the two gaps of 10 between three columns. Columns of 90, 100 and 200 need 410,
    // which fits the 432.25 of a 750 wide editor but not the 317.85 of a 590 wide one.
    m_overlaysFitGrid = c1 + c2 + c3 + 20 <= limit;
    if (m_overlaysFitGrid) {
        auto *grid = new QWidget;
        auto *layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setHorizontalSpacing(10);
        layout->setVerticalSpacing(11);
        layout->addWidget(styleLabel(L("显示方式"), true), 0, 1);
        layout->addWidget(styleLabel(L("位置"), true), 0, 2);
        // Row 0 holds the headings, so overlay i goes into row i + 1.
        for (int i = 0; i < rows.size(); ++i) {
            layout->addWidget(styleLabel(rows[i].title), i + 1, 0);
            layout->addWidget(rows[i].visibility, i + 1, 1);
            layout->addWidget(rows[i].group, i + 1, 2);
        }
        layout->setColumnMinimumWidth(0, c1);
        layout->setColumnStretch(2, 1);
        return {styleCard({grid, hint})};
    }
    // Receives the common column width rather than that of its own control, so a given title
    // breaks the same way in each card. The label exists only to measure the title in its real
    // font.
    auto controlRow = [limit](const QString &title, QWidget *control, int column) -> QWidget * {
        QLabel *label = styleLabel(title, true);
        if (QFontMetrics(label->font()).horizontalAdvance(title) + column + 16 > limit) {
            delete label;
            return rowWithHint(styleRow(title), styleRow(QString(), std::nullopt, nullptr, {control}));
        }
        delete label;
        return styleRow(title, std::nullopt, nullptr, {control});
    };
    QList<QWidget *> page{styleCard({hint})};
    for (const Row &row : std::as_const(rows))
        page.append(styleCard({styleLabel(row.title), controlRow(L("显示方式"), row.visibility, c2),
                               controlRow(L("位置"), row.group, c3)}));
    return page;
}

// ---- Live preview ---------------------------------------------------------------------------------

void NimboDisplayStyleEditor::observePreviewControls(QWidget *root)
{
    // Forgets controls that were deleted with earlier pages, so the list does not grow with each
    // page change.
    m_observed.removeIf([](const QPointer<QWidget> &control) { return control.isNull(); });
    QList<QWidget *> controls = root->findChildren<QWidget *>();
    for (QWidget *control : std::as_const(controls)) {
        // Kept controls come back with each new page. The mark stops them from being connected
        // again, which would call the handler several times per change.
        if (control->property("nimboPreviewHooked").toBool())
            continue;
        const auto schedule = [this] { scheduleLivePreview(); };
        // Listens to any change of index, including those made from code, so linked changes such
        // as a colour moving its palette also refresh the preview.
        if (auto *box = qobject_cast<QComboBox *>(control))
            connect(box, &QComboBox::currentIndexChanged, this, schedule);
        else if (auto *well = qobject_cast<NimboColorWell *>(control))
            connect(well, &NimboColorWell::colorChosen, this, schedule);
        else if (auto *slider = qobject_cast<QAbstractSlider *>(control))
            connect(slider, &QAbstractSlider::valueChanged, this, schedule);
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            connect(button, &QAbstractButton::clicked, this, schedule);
        else if (auto *field = qobject_cast<QLineEdit *>(control); field && field != m_name)
            connect(field, &QLineEdit::editingFinished, this, schedule);
        else
            continue;
        // Set only on controls that were connected; the other widgets leave the loop before this
        // and are looked at again next time.
        control->setProperty("nimboPreviewHooked", true);
        m_observed.append(control);
    }
}

// Merges changes: if one click alters three controls, the first call starts the timer and the
// other two return, so one refresh follows.
void NimboDisplayStyleEditor::scheduleLivePreview()
{
    if (m_previewUpdateScheduled)
        return;
    m_previewUpdateScheduled = true;
    QPointer<NimboDisplayStyleEditor> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the refresh, so a change that arises during it can schedule the next one.
        self->m_previewUpdateScheduled = false;
        // While the panel is hidden or gone the request is dropped, not postponed.
        if (self->m_panel && self->m_panel->isVisible())
            self->refreshLivePreview();
    });
}

// Gives the input field the family, weight and slant of the style, but a fixed size of 13 instead
// of the chosen one, so that large text stays editable. Without a chosen family the application
// font is used.
void NimboDisplayStyleEditor::updateTextInputFont()
{
    QFont font = m_draft.text.fontFamily ? QFont(*m_draft.text.fontFamily) : QApplication::font();
    font.setPointSizeF(settingsPointSize(13));
    font.setWeight(fontWeight(m_draft.text.weight));
    font.setItalic(m_draft.text.italic);
    // Setting a font makes the field lay out its text again, which is skipped when nothing
    // differs.
    if (m_textInput->font() != font)
        m_textInput->setFont(font);
}

// Draws only what changed. Background, text and clock are compared with the values drawn last,
// while the sample cards are passed on each time.
void NimboDisplayStyleEditor::refreshLivePreview()
{
    ++m_refreshCount;
    // 1, 2.
    syncDraftFromControls();
    updateTextInputFont();
    // 3.
    const QVariantMap appearance = m_draft.appearance.saved();
    const QVariantMap text = m_draft.text.saved();
    const QVariantMap clock = m_draft.clock.saved();
    // 4.
    bool backgroundDrawn = false;
    // The saved maps serve as comparable snapshots, so a field that is missing from saved() would
    // not cause a redraw.
    if (!(m_renderedBackground == m_draft.background && m_renderedAppearance == appearance)) {
        m_livePreview->setBackground(m_draft.background, m_draft.appearance);
        m_renderedBackground = m_draft.background;
        m_renderedAppearance = appearance;
        backgroundDrawn = true;
        ++m_backgroundDrawCount;
    }
    // 5.
    if (backgroundDrawn || m_renderedText != text || m_renderedClock != clock) {
        // Also reached when only the background was drawn, even if text and clock are the same as
        // before.
        m_livePreview->setOverlays(m_draft.text, m_draft.clock);
        m_renderedText = text;
        m_renderedClock = clock;
        ++m_overlayDrawCount;
    }
    // 6.
    m_livePreview->setSampleCards(m_draft);
}

void NimboDisplayStyleEditor::preview()
{
    if (previewUnavailableReason)
        return;
    // A full preview demands a name, just as saving does; collectDraft has already told the user
    // if something is missing.
    const std::optional<NimboDisplayStyle> style = collectDraft(true);
    if (!style)
        return;
    dismissColorPicker();
    if (onPreview)
        onPreview(*style);
}

void NimboDisplayStyleEditor::exitMeetingForPreview()
{
    if (onExitMeetingForPreview)
        onExitMeetingForPreview();
}

// ---- Positions ------------------------------------------------------------------------------------

QWidget *NimboDisplayStyleEditor::positionRow(const QString &title, QComboBox *popUp, NimboPositionTarget target)
{
    popUp->setAccessibleName(title);
    // The adjustment button comes before the pop-up and takes no room while it is hidden.
    return styleRow(title, std::nullopt, nullptr, {positionAdjustment(popUp, target, title, false), popUp});
}

// There is one button per target, made at first request and reused by later pages, so its
// connection is made once. Text, visibility and availability are set anew on each call because
// they may have changed in between.
QPushButton *NimboDisplayStyleEditor::positionAdjustment(QComboBox *popUp, NimboPositionTarget target,
                                                         const QString &title, bool compact)
{
    QPushButton *button = m_positionButtons.value(target);
    if (!button) {
        button = new QPushButton;
        button->setAutoDefault(false);
        button->setProperty("nimboEditorControl", true);
        connect(button, &QPushButton::clicked, this, [this, target] { adjustPosition(target); });
        m_positionButtons.insert(target, button);
    }
    if (compact) {
        button->setIcon(SettingsSymbols::icon(QStringLiteral("scope")));
        // In the compact form only the icon is shown; the accessible name and the tool tip carry
        // the wording.
        button->setText(QString());
    } else {
        button->setText(L("在预览中调整…"));
    }
    button->setAccessibleName(title + QStringLiteral(" · ") + L("在预览中调整…"));
    button->setVisible(isCustomPosition(popUp));
    button->setEnabled(!previewUnavailableReason);
    button->setToolTip(previewUnavailableReason.value_or(button->accessibleName()));
    return button;
}

// Two index schemes meet here. Text and clock use the enum value itself, whereas the card pop-ups
// have an extra first entry: custom is number 5 in kCardPositions and so index 6 in the box.
bool NimboDisplayStyleEditor::isCustomPosition(const QComboBox *popUp) const
{
    if (popUp == m_textPosition || popUp == m_clockPosition)
        return popUp->currentIndex() == int(NimboTextPosition::custom);
    const int n = popUp->currentIndex();
    return n >= 1 && n <= kCardPositions.size() && kCardPositions[n - 1] == NimboOverlayCardPosition::custom;
}

// No value for pop-ups without free placement, which makes positionChanged stop early.
std::optional<NimboPositionTarget> NimboDisplayStyleEditor::targetOf(const QComboBox *popUp) const
{
    if (popUp == m_textPosition)
        return NimboPositionTarget::text;
    if (popUp == m_clockPosition)
        return NimboPositionTarget::clock;
    if (popUp == m_overlayPositions)
        return NimboPositionTarget::agenda;
    if (popUp == m_remindersPosition)
        return NimboPositionTarget::reminders;
    if (popUp == m_playerPosition)
        return NimboPositionTarget::player;
    return std::nullopt;
}

// Handles a choice made by the user. A fixed position is simply taken over; the custom entry opens
// the placement preview at once and goes back to the former position if that is cancelled.
void NimboDisplayStyleEditor::positionChanged(QComboBox *popUp)
{
    // 1.
    changeArtworkPositions();
    // 2.
    const std::optional<NimboPositionTarget> target = targetOf(popUp);
    if (!target)
        return;
    // 3.
    if (QPushButton *button = m_positionButtons.value(*target))
        button->setVisible(isCustomPosition(popUp));
    // 4.
    if (!isCustomPosition(popUp)) {
        // Brings the draft up to date now, so that it holds the right former position if custom is
        // chosen next.
        syncDraftFromControls();
        return;
    }
    // 5.
    int restore = 0;
    std::optional<QPointF> start;
    // Coordinates run from 0 at the left to 1 at the right and from 0 at the bottom to 1 at the
    // top, so topLeft is (0, 1) and the middle of the bottom edge is (0.5, 0).
    const auto cornerStart = [](NimboOverlayCardPosition corner) -> std::optional<QPointF> {
        switch (corner) {
        case NimboOverlayCardPosition::topRight: return QPointF(1, 1);
        case NimboOverlayCardPosition::topLeft: return QPointF(0, 1);
        case NimboOverlayCardPosition::bottomRight: return QPointF(1, 0);
        case NimboOverlayCardPosition::bottomLeft: return QPointF(0, 0);
        case NimboOverlayCardPosition::bottomCenter: return QPointF(0.5, 0);
        case NimboOverlayCardPosition::custom: return std::nullopt;
        }
        return std::nullopt;
    };
    // The draft still holds the former position, because the controls have not been read since the
    // choice. This must stay ahead of previewPosition, whose collectDraft call overwrites the
    // draft with the custom value.
    switch (*target) {
    case NimboPositionTarget::clock: restore = int(m_draft.clock.options().position); break;
    case NimboPositionTarget::text: restore = int(m_draft.text.position); break;
    default: {
        const std::optional<NimboOverlayCardPosition> current = *target == NimboPositionTarget::agenda
            ? m_draft.agendaPosition
            : *target == NimboPositionTarget::reminders ? m_draft.remindersPosition
                                                          : m_draft.playerPosition;
        // A former setting that followed the global one gives index 0 and no starting point.
        restore = cardIndex(current, kCardPositions);
        if (current)
            start = cornerStart(*current);
    }
    }
    // 6.
    QPointer<NimboDisplayStyleEditor> self(this);
    QPointer<QComboBox> box(popUp);
    const NimboPositionTarget which = *target;
    previewPosition(which, start, [self, box, restore, which] {
        if (!self || !box)
            return;
        // Changing the index from code does not emit activated, so positionChanged does not run
        // again and its follow-up steps are repeated here by hand.
        box->setCurrentIndex(restore);
        self->changeArtworkPositions();
        if (QPushButton *button = self->m_positionButtons.value(which))
            button->setVisible(self->isCustomPosition(box));
        self->syncDraftFromControls();
        self->scheduleLivePreview();
        box->setFocus();
    });
}

// Opens the placement view for one target. cancel runs if the view cannot be opened or if it ends
// without a point, and may be empty. start serves the card targets only.
void NimboDisplayStyleEditor::previewPosition(NimboPositionTarget target, std::optional<QPointF> start,
                                              std::function<void()> cancel)
{
    // 1.
    std::optional<NimboDisplayStyle> style;
    // No name is required here, because placing something does not store the style.
    if (!previewUnavailableReason && onPositionPreview)
        style = collectDraft(false);
    if (!style) {
        if (cancel)
            cancel();
        return;
    }
    // 2.
    if (target == NimboPositionTarget::player && !style->playerCustomPosition)
        style->playerCustomPosition = start;
    // start is a fallback for a card without a saved point. It goes into the local copy only, so
    // cancelling leaves the draft without one.
    if (target == NimboPositionTarget::reminders && !style->remindersCustomPosition)
        style->remindersCustomPosition = start;
    if (target == NimboPositionTarget::agenda && !style->agendaCustomPosition)
        style->agendaCustomPosition = start;
    // 3.
    dismissColorPicker();
    // 4, 5.
    QPointer<NimboDisplayStyleEditor> self(this);
    onPositionPreview(*style, target, [self, target, cancel](std::optional<QPointF> point) {
        if (!self)
            return;
        if (point) {
            // Text and clock points go into their controls, since the draft is read from those.
            // The card points have no control and are written to the draft directly;
            // syncDraftFromControls leaves them alone.
            switch (target) {
            case NimboPositionTarget::clock: self->m_clockCustomPosition->setPoint(*point); break;
            case NimboPositionTarget::text: self->m_textCustomPosition->setPoint(*point); break;
            case NimboPositionTarget::player: self->m_draft.playerCustomPosition = point; break;
            case NimboPositionTarget::agenda: self->m_draft.agendaCustomPosition = point; break;
            case NimboPositionTarget::reminders: self->m_draft.remindersCustomPosition = point; break;
            default: break;
            }
            self->scheduleLivePreview();
        } else if (cancel) {
            cancel();
        }
        // Returns the keyboard focus to the adjustment button, provided that it is still shown
        // after a possible cancel.
        if (QPushButton *button = self->m_positionButtons.value(target); button && !button->isHidden())
            button->setFocus();
    });
}

void NimboDisplayStyleEditor::adjustPosition(NimboPositionTarget target)
{
    // The position is already custom here, so there is neither a starting point to suggest nor a
    // choice to undo.
    previewPosition(target, std::nullopt, nullptr);
}

// ---- Draft ----------------------------------------------------------------------------------------

NimboStyle NimboDisplayStyleEditor::selectedBackground() const
{
    const int index = m_background->currentIndex();
    return index >= 0 && index < kBackgrounds.size() ? kBackgrounds[index] : m_draft.background;
}

// Copies the controls into the draft. Values without a control read here keep what their own
// handlers stored: the name, the media asset, its looping, autoplay and sound settings, and the
// custom points of the cards. It needs the controls made by build.
void NimboDisplayStyleEditor::syncDraftFromControls()
{
    NimboDisplayStyle &d = m_draft;
    d.background = selectedBackground();
    NimboAppearance &a = d.appearance;
    a.strength = percentage(m_blur, a.strength);
    a.opacity = percentage(m_opacity, a.opacity);
    a.color = m_solid->color();
    a.ribbedColor = m_ribbed->color();
    a.ribbedWidth = m_ribWidth->value();
    a.ribbedTransparency = percentage(m_ribOpacity, a.ribbedTransparency);
    a.ribbedTextureStrength = percentage(m_ribContrast, a.ribbedTextureStrength);
    a.ribbedCondensation = m_ribCondensation->isChecked();
    a.ribbedCondensationMotion = m_ribCondensationMotion->isChecked();
    a.ribbedCondensationAmount = percentage(m_ribCondensationAmount, a.ribbedCondensationAmount);
    a.tidalColors = {m_gradientStart->color(), m_gradientEnd->color()};
    // A box without a selection has index -1, which is raised to 0 before the cast.
    a.mediaSizing = NimboMediaSizing(std::max(m_mediaSizing->currentIndex(), 0));
    a.mediaVolume = percentage(m_mediaVolume, a.mediaVolume);
    NimboTextConfiguration &t = d.text;
    t.enabled = m_textVisible->isChecked();
    const QString typed = m_textInput->toPlainText();
    // Text equal to the displayed default is not stored, so an untouched field leaves customText
    // empty and the style goes on using the default. Anything else is cut to the permitted number
    // of characters.
    if (typed != shownDefaultText())
        t.customText = StyleValues::prefixCharacters(typed, NimboTextConfiguration::kMaxTextCharacters);
    t.color = m_textColor->color();
    t.position = NimboTextPosition(std::max(m_textPosition->currentIndex(), 0));
    t.customPosition = m_textCustomPosition->point();
    t.size = sliderValueKeeping(m_textSize, t.size);
    if (m_textAdvanced)
        m_textAdvanced->apply(t);
    // The clock has its own collecting method because its values are spread over this page and the
    // advanced pane.
    collectClockOptions();
    for (const OverlayInfo &info : kOverlays) {
        const int index = m_overlayVisibility[info.overlay]->currentIndex();
        d.*visibilityField(info.overlay) = index == 1 ? std::optional(true) : index == 2 ? std::optional(false) : std::nullopt;
    }
    d.agendaPosition = cardValue(m_overlayPositions, kCardPositions);
    d.remindersPosition = cardValue(m_remindersPosition, kCardPositions);
    d.playerPosition = cardValue(m_playerPosition, kCardPositions);
    d.batteryPosition = cardValue(m_batteryPosition, kCorners);
    d.appReminderPosition = cardValue(m_appReminderPosition, kCorners);
}

// Takes the untranslated key. The message stays until a later collectDraft passes all its checks.
void NimboDisplayStyleEditor::showFeedback(const QString &key)
{
    m_feedback->setText(L(key));
    m_feedback->show();
}

// Returns a copy of the draft, or nothing together with a message. The controls are read only
// after all checks have passed.
std::optional<NimboDisplayStyle> NimboDisplayStyleEditor::collectDraft(bool requiresName)
{
    // 1. Ends the typing in a field; the text fields hand their value over at once.
    if (QWidget *focused = m_panel->focusWidget())
        if (auto *field = qobject_cast<QLineEdit *>(focused))
            emit field->editingFinished();
    // 2.
    if (m_mediaImport) {
        // While an import is running the asset is not settled yet, so neither a preview nor saving
        // goes ahead.
        showFeedback(QStringLiteral("正在导入媒体…"));
        return std::nullopt;
    }
    // 3.
    const QString name = m_name->text().trimmed();
    if (requiresName && name.isEmpty()) {
        showFeedback(QStringLiteral("请输入样式名称。"));
        m_name->setFocus();
        return std::nullopt;
    }
    // 4.
    if (selectedBackground() == NimboStyle::media && !m_draft.appearance.mediaAsset) {
        // Only the media background needs an asset; with another background selected a missing one
        // does not matter.
        showFeedback(QStringLiteral("尚未选择媒体"));
        return std::nullopt;
    }
    // 5.
    m_feedback->hide();
    // Reached with an empty name only when none was required; the draft then keeps its earlier
    // name.
    if (!name.isEmpty())
        m_draft.name = name;
    syncDraftFromControls();
    return m_draft;
}

namespace {

// Merges three versions: only keys that differ between opened and edited are applied to current.
// With opened {a: 1, b: 2}, edited {a: 1, b: 3} and current {a: 5, b: 2} the result is {a: 5, b:
// 3}: the edit to b is kept, and so is the change to a made elsewhere.
QVariantMap withEditedValues(const QVariantMap &current, const QVariantMap &opened, const QVariantMap &edited)
{
    QVariantMap result = current;
    // Takes the keys of both sides, so values that were added or removed during editing are found
    // as well.
    QSet<QString> keys(opened.keyBegin(), opened.keyEnd());
    keys.unite(QSet<QString>(edited.keyBegin(), edited.keyEnd()));
    for (const QString &key : std::as_const(keys)) {
        // A missing key gives an invalid value, which differs from any stored one; this is how the
        // last branch recognises a removal.
        const QVariant before = opened.value(key), after = edited.value(key);
        if (before == after)
            continue;
        const QVariant now = current.value(key);
        // Goes deeper only if all three sides are maps. Otherwise the edited value replaces the
        // current one as a whole.
        if (after.typeId() == QMetaType::QVariantMap && before.typeId() == QMetaType::QVariantMap
            && now.typeId() == QMetaType::QVariantMap)
            result.insert(key, withEditedValues(now.toMap(), before.toMap(), after.toMap()));
        else if (after.isValid())
            result.insert(key, after);
        else
            result.remove(key);
    }
    return result;
}

} // namespace

// If the merged map cannot be read back as a style, the edited style is used unmerged.
NimboDisplayStyle NimboDisplayStyleEditor::withEdits(const NimboDisplayStyle &current, const NimboDisplayStyle &opened,
                                                     const NimboDisplayStyle &edited)
{
    return NimboDisplayStyle::fromSaved(withEditedValues(current.saved(), opened.saved(), edited.saved())).value_or(edited);
}

void NimboDisplayStyleEditor::save()
{
    std::optional<NimboDisplayStyle> style = collectDraft(true);
    // Without a valid draft or a handler nothing happens and the editor stays open with its
    // contents.
    if (!style || !onSave)
        return;
    // The style may have changed in storage while the editor was open. If there is no stored
    // version, for instance because no lookup is set, the draft is saved as it is.
    if (const std::optional<NimboDisplayStyle> stored = storedStyle ? storedStyle() : std::nullopt)
        style = withEdits(*stored, m_opened, *style);
    onSave(*style);
    // Must come before close, which would otherwise delete the local copy of the media that the
    // saved style now uses.
    m_uncommittedMedia.reset();
    close();
}

// Ends editing without saving; save also comes through here once its work is done. It does not
// destroy the editor itself.
void NimboDisplayStyleEditor::close()
{
    m_livePreview->stop();
    dismissColorPicker();
    if (m_mediaImport) {
        m_mediaImport->cancel();
        // Cleared so that the destructor does not cancel the same import again.
        m_mediaImport = nullptr;
    }
    if (m_uncommittedMedia) {
        m_uncommittedMedia->removeLocalCopy();
        m_uncommittedMedia.reset();
    }
    // If no sheet was running for the panel it is only hidden, and the destructor deletes it
    // later.
    if (m_panel && !SettingsSheet::end(m_panel, 0))
        m_panel->hide();
}
