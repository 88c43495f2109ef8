/*
 * Declares the controller behind one sheet: a QObject rather than a widget, which keeps a style
 * draft, the dialog and its controls, and talks to its owner through public std::function members.
 * The owner constructs it, fills in the callbacks and previewUnavailableReason, calls
 * syncPreviewAvailability() and then present(), as the settings pane's edit() does. Styles travel
 * back out through onPreview, onPositionPreview and onSave, while storedStyle lets the editor ask
 * what is stored at that moment. In the settings pane it is the onSave handler that writes to the
 * style library.
 */
#pragma once

#include "main/restore/NimboPositionTarget.h"
#include "main/styles/NimboDisplayStyle.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include "main/media/NimboMediaImport.h"

#include <functional>
#include <optional>

// Forward declarations are enough for classes held here by pointer or reference. NimboMediaImport
// also needs its header: mediaImport() turns a QPointer into a raw pointer inline, and that
// conversion requires the complete class.
class Clock;
class NimboColorWell;
class NimboMediaImport;
class NimboOnboardingCanvas;
class NimboSlider;
class NimboStyleClockAdvanced;
class NimboStyleTextAdvanced;
class NimboSwitch;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QWidget;
class SettingsDisclosure;
class StylePositionControls;
class UserDefaults;

// The sheet in which one display style is created, edited or looked over
// before import: a name, four sections of controls, a live miniature and
// the footer. It works on a private draft; nothing is stored until the
// owner's onSave receives the finished style.
class NimboDisplayStyleEditor : public QObject
{
    Q_OBJECT
public:
    // Key of m_overlayVisibility and argument of overlayPosition(). The position menus are
    // separate members instead of a map, so a new value here also needs its own menu pointer and
    // its own answer in overlayPosition().
    enum class Overlay { events, reminders, player, battery, alerts };
    // Each value has a page builder below, from backgroundPage() to overlayPage(), which returns
    // that section's rows.
    enum class Section { background, text, clock, overlays };
    using PositionCompletion = std::function<void(std::optional<QPointF>)>;

    // The settings pane passes `importing` as true for a style read from a share file, and
    // `creating` as true when the library holds no style with the draft's id. An imported style
    // gets a fresh id first, so it arrives with both set. The two flags are neighbouring bools, so
    // the compiler won't notice if they are swapped.
    NimboDisplayStyleEditor(Clock &clock, UserDefaults &defaults, const NimboDisplayStyle &draft, bool importing,
                            bool creating, QObject *parent = nullptr);
    ~NimboDisplayStyleEditor() override;

    std::function<void(const NimboDisplayStyle &)> onPreview;
    // The completion must be answered in every case, with a point or with nullopt. The settings
    // pane keeps to this by calling it with nullopt itself when it has no handler to pass the
    // request to.
    std::function<void(const NimboDisplayStyle &, NimboPositionTarget, PositionCompletion)> onPositionPreview;
    // Stays empty when the settings pane has no such handler. Calling an empty std::function
    // throws std::bad_function_call, so test it first.
    std::function<void()> onExitMeetingForPreview;
    // The settings pane's handler stores the style, assigns it to a display if the editor was
    // opened for one, and then rebuilds its page.
    std::function<void(const NimboDisplayStyle &)> onSave;
    // The style as stored now, when it may change elsewhere while the editor
    // is open: Save then keeps those changes and lays only the edits over them.
    std::function<std::optional<NimboDisplayStyle>()> storedStyle;
    // Nullopt means that previews can run; otherwise it holds the text that says why not. This is
    // a plain field, so assigning it updates no control: call syncPreviewAvailability()
    // afterwards.
    std::optional<QString> previewUnavailableReason;

    void syncPreviewAvailability();
    // Sizes the panel for the window's screen and begins it as its sheet.
    void present(QWidget *window, std::function<void()> completion);
    void configureAdaptiveRows(double editorWidth);

    void changeSection();
    void selectSection(Section section);
    Section currentSection() const;
    void scheduleLivePreview();
    void refreshLivePreview();

    void syncDraftFromControls();
    // The result can be nullopt, whereas onPreview and onSave take a real style, so check it
    // before passing it on.
    std::optional<NimboDisplayStyle> collectDraft(bool requiresName);
    void save();
    void close();
    void preview();
    void exitMeetingForPreview();

    // Positions.
    void positionChanged(QComboBox *popUp);
    void previewPosition(NimboPositionTarget target, std::optional<QPointF> start, std::function<void()> cancel);
    void adjustPosition(NimboPositionTarget target);
    bool isCustomPosition(const QComboBox *popUp) const;

    // Background, media, text and clock (the handlers of the controls).
    void changeBackground();
    void changePreset();
    void changeGradient();
    void changeRibbedColor();
    void changeRibbedPalette();
    void changeRibCondensation();
    void resetBackgroundPreset();
    void chooseMediaFile();
    void chooseMediaLink();
    void importMedia(NimboMediaImport *import);
    void removeMedia();
    void refreshMediaControls();
    bool usesYouTubeBackground() const;
    void syncTextVisibility();
    void changeArtworkPositions();
    void dismissColorPicker();
    void syncClockOptions();
    void collectClockOptions();
    void changeClock();
    void changeTextPalette();
    void changeClockPalette();

    // The getters from here on hand out the editor's own objects, so changing a returned control
    // changes the open sheet. Widget pointers start as null, and the map lookups use value(),
    // which gives null for a missing key and adds no entry.
    const NimboDisplayStyle &draft() const { return m_draft; }
    QDialog *panel() const { return m_panel; }
    QLabel *feedback() const { return m_feedback; }
    QLabel *previewNotice() const { return m_previewNotice; }
    QPushButton *previewButton() const { return m_previewButton; }
    QPushButton *exitMeetingButton() const { return m_exitMeetingButton; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *positionButton(NimboPositionTarget target) const { return m_positionButtons.value(target); }
    NimboOnboardingCanvas *livePreview() const { return m_livePreview; }
    QWidget *content() const { return m_content; }
    QLineEdit *name() const { return m_name; }
    QComboBox *background() const { return m_background; }
    QComboBox *tidalPreset() const { return m_tidalPreset; }
    QComboBox *textPosition() const { return m_textPosition; }
    QComboBox *clockPosition() const { return m_clockPosition; }
    QComboBox *clockType() const { return m_clockType; }
    QComboBox *clockTypeface() const { return m_clockTypeface; }
    QComboBox *clockPalette() const { return m_clockPalette; }
    QComboBox *textPalette() const { return m_textPalette; }
    QComboBox *mediaSizing() const { return m_mediaSizing; }
    QComboBox *overlayPosition(Overlay overlay) const;
    QComboBox *overlayVisibility(Overlay overlay) const { return m_overlayVisibility.value(overlay); }
    NimboColorWell *clockColor() const { return m_clockColor; }
    NimboColorWell *textColor() const { return m_textColor; }
    NimboColorWell *gradientStart() const { return m_gradientStart; }
    NimboSwitch *clockDate() const { return m_clockDate; }
    NimboSwitch *textVisible() const { return m_textVisible; }
    NimboSwitch *ribCondensation() const { return m_ribCondensation; }
    NimboSwitch *mediaAudio() const { return m_mediaAudio; }
    NimboSlider *slider(const QString &title) const;
    QString sliderText(NimboSlider *slider) const;
    QPlainTextEdit *textInput() const { return m_textInput; }
    StylePositionControls *textCustomPosition() const { return m_textCustomPosition; }
    StylePositionControls *clockCustomPosition() const { return m_clockCustomPosition; }
    QLabel *mediaSource() const { return m_mediaSource; }
    QWidget *mediaRow(const char *key) const;
    QPushButton *mediaRemoveButton() const { return m_mediaRemove; }
    // Gives null once the import object has been destroyed, because the member is a QPointer.
    NimboMediaImport *mediaImport() const { return m_mediaImport; }
    const std::optional<NimboMediaAsset> &uncommittedMedia() const { return m_uncommittedMedia; }
    double livePreviewWidth() const { return m_livePreviewWidth; }
    double editorLayoutWidth() const { return m_editorLayoutWidth; }
    int livePreviewRefreshCount() const { return m_refreshCount; }
    int backgroundDrawCount() const { return m_backgroundDrawCount; }
    int overlayDrawCount() const { return m_overlayDrawCount; }
    // Neither this nor textAdvanced() is const, unlike the plain getters above, so a call may
    // change the editor and shouldn't be treated as a mere read.
    NimboStyleClockAdvanced *clockAdvanced();
    NimboStyleTextAdvanced *textAdvanced();
    bool overlaysFitGrid() const { return m_overlaysFitGrid; }

    // The sheet's content size for a screen's visible size (none: no screen).
    static QSize panelSize(const std::optional<QSize> &visibleScreen);
    static QString onlineVideoRulesAddress();
    // `current` with what `edited` changed from `opened`, value by value.
    static NimboDisplayStyle withEdits(const NimboDisplayStyle &current, const NimboDisplayStyle &opened,
                                       const NimboDisplayStyle &edited);

private:
    void build(bool importing, bool creating);
    QWidget *sliderRow(const QString &titleKey, NimboSlider *slider);
    void updateSliderValue(NimboSlider *slider);
    QWidget *switchRow(const QString &title, NimboSwitch *control);
    QWidget *positionRow(const QString &title, QComboBox *popUp, NimboPositionTarget target);
    QPushButton *positionAdjustment(QComboBox *popUp, NimboPositionTarget target, const QString &title, bool compact);
    std::optional<NimboPositionTarget> targetOf(const QComboBox *popUp) const;
    void observePreviewControls(QWidget *root);
    void applyPreviewWidth();
    QList<QWidget *> backgroundPage();
    QList<QWidget *> textPage();
    QList<QWidget *> clockPage();
    QList<QWidget *> overlayPage();
    QList<QWidget *> unavailableYouTubeOptions();
    QWidget *adaptiveRow(const QString &title, const QList<QWidget *> &controls);
    NimboStyle selectedBackground() const;
    QString shownDefaultText() const;
    void showFeedback(const QString &key);
    void updateTextInputFont();

    // Both are references, so the clock and the defaults must outlive the editor.
    Clock &m_clock;
    UserDefaults &m_defaults;
    // The draft is one side of a three-way merge; the style as opened and the style as stored now
    // are the others. By the rule of withEdits(), if opacity was 0.75 at opening, is untouched in
    // the draft and has become 0.5 in the store, the result keeps 0.5. Had the draft been moved to
    // 0.9, the result would be 0.9.
    NimboDisplayStyle m_draft;
    // What Save would have stored had nothing been touched.
    NimboDisplayStyle m_opened;
    QMap<NimboPositionTarget, QPushButton *> m_positionButtons;
    QPushButton *m_previewButton = nullptr;
    QLabel *m_previewNotice = nullptr;
    QPushButton *m_exitMeetingButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    NimboOnboardingCanvas *m_livePreview = nullptr;
    double m_livePreviewWidth = 0;
    bool m_previewUpdateScheduled = false;
    // These optionals start empty, and an empty optional compares unequal to any real value, so a
    // first comparison can't be mistaken for "unchanged".
    std::optional<NimboStyle> m_renderedBackground;
    std::optional<QVariantMap> m_renderedAppearance, m_renderedText, m_renderedClock;
    // Qt accepts only a widget as the parent of a widget, and the editor is a plain QObject.
    // Parent ownership therefore doesn't tie the panel's lifetime to the editor's.
    QDialog *m_panel = nullptr;
    // Holds the long-lived controls while no page shows them.
    QWidget *m_shelf = nullptr;
    QLineEdit *m_name = nullptr;
    // Background.
    QComboBox *m_background = nullptr;
    NimboColorWell *m_solid = nullptr;
    NimboColorWell *m_ribbed = nullptr;
    QComboBox *m_ribbedPalette = nullptr;
    QWidget *m_ribbedColorRow = nullptr;
    QComboBox *m_tidalPreset = nullptr;
    NimboColorWell *m_gradientStart = nullptr;
    NimboColorWell *m_gradientEnd = nullptr;
    NimboSlider *m_blur = nullptr, *m_opacity = nullptr, *m_ribWidth = nullptr, *m_ribOpacity = nullptr,
                *m_ribContrast = nullptr, *m_ribCondensationAmount = nullptr, *m_mediaVolume = nullptr,
                *m_textSize = nullptr;
    NimboSwitch *m_ribCondensation = nullptr, *m_ribCondensationMotion = nullptr;
    QWidget *m_ribCondensationAmountRow = nullptr, *m_ribCondensationMotionRow = nullptr;
    // Media.
    QLabel *m_mediaSource = nullptr;
    QWidget *m_mediaSourceRow = nullptr;
    QPushButton *m_mediaFile = nullptr, *m_mediaLink = nullptr, *m_mediaRemove = nullptr;
    QComboBox *m_mediaSizing = nullptr;
    QLabel *m_mediaPlaybackHint = nullptr;
    NimboSwitch *m_mediaLoop = nullptr, *m_mediaAutoPlay = nullptr, *m_mediaAudio = nullptr;
    QWidget *m_mediaLoopRow = nullptr, *m_mediaAutoPlayRow = nullptr, *m_mediaAudioRow = nullptr,
            *m_mediaVolumeRow = nullptr;
    // The import can end and be destroyed on its own, which sets this to null. Test it before each
    // use.
    QPointer<NimboMediaImport> m_mediaImport;
    std::optional<NimboMediaAsset> m_uncommittedMedia;
    // Text.
    NimboSwitch *m_textVisible = nullptr;
    QPlainTextEdit *m_textInput = nullptr;
    NimboColorWell *m_textColor = nullptr;
    QComboBox *m_textPalette = nullptr;
    QComboBox *m_textPosition = nullptr;
    StylePositionControls *m_textCustomPosition = nullptr;
    // Clock.
    NimboSwitch *m_clockVisible = nullptr;
    QComboBox *m_clockType = nullptr, *m_clockTypeface = nullptr;
    QWidget *m_clockTypefaceRow = nullptr;
    QComboBox *m_clockPosition = nullptr;
    StylePositionControls *m_clockCustomPosition = nullptr;
    NimboColorWell *m_clockColor = nullptr;
    QComboBox *m_clockPalette = nullptr;
    NimboSwitch *m_clockDate = nullptr, *m_clockSeconds = nullptr;
    NimboStyleTextAdvanced *m_textAdvanced = nullptr;
    NimboStyleClockAdvanced *m_clockAdvanced = nullptr;
    SettingsDisclosure *m_textDisclosure = nullptr;
    SettingsDisclosure *m_clockDisclosure = nullptr;
    // Overlays.
    QComboBox *m_overlayPositions = nullptr, *m_remindersPosition = nullptr, *m_playerPosition = nullptr,
              *m_batteryPosition = nullptr, *m_appReminderPosition = nullptr;
    QMap<Overlay, QComboBox *> m_overlayVisibility;
    // Layout.
    QList<QWidget *> m_textDetailRows;
    double m_editorLayoutWidth = 750;
    QButtonGroup *m_section = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_feedback = nullptr;
    // A list of pairs and not a map, so that one background can own several rows and the rows keep
    // their order.
    QList<std::pair<NimboStyle, QWidget *>> m_backgroundRows;
    QMap<NimboSlider *, QLabel *> m_sliderLabels;
    // Keyed by title, so titles must differ across all sections: inserting a second slider under
    // the same title would replace the first, and slider() could no longer find it.
    QMap<QString, NimboSlider *> m_slidersByTitle;
    // Entries turn null when their widget is destroyed, so skip null ones when walking the list.
    QList<QPointer<QWidget>> m_observed;
    bool m_overlaysFitGrid = true;
    int m_refreshCount = 0;
    int m_backgroundDrawCount = 0;
    int m_overlayDrawCount = 0;
};
