#pragma once

#include "main/media/NimboMediaAsset.h"
#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboStyle.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class Clock;
class DisplaySystem;
class NimboColorWell;
class NimboMediaImport;
class NimboRandomAppearanceOptions;
class NimboSlider;
class NimboStyleOverview;
class NimboSwitch;
class NimbrellaSettings;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class ScreenPalettePicker;
class ScreenshotPortal;
class SettingsSegmentedControl;
class UserDefaults;

// The appearance page of the settings window: a background tried out in a
// draft that is never stored and leaves only through the preview, its media
// backdrop, the random-appearance choice, the style overview card and the
// screen colour pick. The window builds it; no tab shows it, yet the
// controller keeps it in step. Also the preview availability every page of
// the window follows.
class NimboAppearanceOptions : public QObject
{
    Q_OBJECT
public:
    // `screenshots`: the desktop's screenshot where the program may not read the screen.
    NimboAppearanceOptions(NimbrellaSettings &settings, Clock &clock, DisplaySystem &displays, ScreenshotPortal *screenshots,
                           UserDefaults &defaults);
    ~NimboAppearanceOptions() override;

    // The draft; seeded once by the controller, then only the page edits it.
    NimboAppearance nimboAppearance;
    // The kind of the selected segment; frosted with none selected.
    NimboStyle selectedStyle() const;
    // Copies the cover's look into the page (the controller's first open).
    void seedDraft(NimboStyle style, const NimboAppearance &appearance);

    void changeStyle();
    void updateVisualControls(NimboStyle style);
    void updateNimboPercentages();
    void changeNimboPercentage(const QObject *sender);
    void changeRibbedWidth();
    void changeRibbedCondensation();
    void changeRibbedCondensationMotion();
    void changeRibbedPalette();
    void changeNimboColor();
    void resetNimboColor();
    void changeTidalPreset();
    void changeTidalColors(const QObject *sender);
    void refreshTidalColors();
    void pickTidalColors();
    // Closes the shared colour panel when one of the settings wells uses it.
    void dismissColorPanel();
    // Decides whether previews may start, for this page and those that follow it.
    void refreshPreviewAvailability();
    // The reason previews may not start now; none when they may.
    std::optional<QString> previewUnavailableReason() const;
    void preview();

    // Media backdrop.
    void refreshNimboMediaControls();
    void chooseNimboMedia();
    void chooseNimboMediaLink();
    // Takes an import the page started; applied only if nothing changed meanwhile.
    void importNimboMedia(bool isRemote, NimboMediaImport *load);
    void removeNimboMedia();
    void changeNimboMediaSizing();
    void changeNimboMediaLoop();
    void changeNimboMediaAutoPlay();
    void changeNimboMediaAudio();
    void changeNimboMediaVolume();
    void cancelMediaImport();
    bool isImportingMedia() const { return !m_mediaImport.isNull(); }
    // The copy this page imported that the draft may still show.
    const std::optional<NimboMediaAsset> &ownedPreviewMedia() const { return m_ownedPreviewMedia; }
    void removeOwnedPreviewMedia();

    // The player card's position controls follow the preview availability.
    void refreshOverlayPositionAvailability();
    // Ends a screen colour pick without colours; nothing when none runs.
    void finishScreenColorPick();
    bool isPickingScreenColors() const { return m_screenPalettePicker != nullptr; }
    // What the window does when it closes.
    void windowWillClose();

    SettingsSegmentedControl *styleControl;
    NimboSlider *strengthSlider, *opacitySlider, *ribbedTransparencySlider, *ribbedTextureSlider, *ribbedWidthSlider,
        *ribbedCondensationAmount, *mediaVolumeSlider;
    QLabel *strengthValue, *opacityValue, *ribbedTransparencyValue, *ribbedTextureValue, *ribbedWidthValue,
        *ribbedCondensationAmountValue, *mediaVolumeValue;
    NimboSwitch *ribbedCondensationToggle, *ribbedCondensationMotion;
    QComboBox *ribbedPalette;
    NimboColorWell *nimboColorWell;
    QToolButton *resetNimboColorButton;
    QComboBox *tidalPresetPicker;
    NimboColorWell *tidalFirstColor, *tidalSecondColor;
    QPushButton *screenPaletteButton;
    QLabel *mediaFileLabel;
    QPushButton *mediaFileButton, *mediaLinkButton;
    QToolButton *mediaRemoveButton;
    QComboBox *mediaSizingPicker;
    NimboSwitch *mediaLoopToggle, *mediaAutoPlayToggle, *mediaAudioToggle;
    NimboStyleOverview *styleOverview;
    NimboRandomAppearanceOptions *randomAppearance;

    QList<QWidget *> frostRows, ribbedRows, tidalRows, mediaRows;
    QWidget *nimboColorRow = nullptr;
    QPointer<QWidget> ribbedCondensationAmountRow, ribbedCondensationMotionRow;
    QPointer<QWidget> mediaAudioRow, mediaLoopRow, mediaAutoPlayRow, mediaVolumeRow;
    // The file panel while it is open.
    QPointer<QWidget> mediaPicker;

    // Whether the page's draft is used by a preview: this page is showing.
    bool isShowingAppearancePage() const;

private:
    void buildPage();
    QWidget *sliderRow(const QString &title, NimboSlider *slider, QLabel *value);
    bool isVideo() const;
    bool isOnlineVideoLink() const;

    NimbrellaSettings &m_settings;
    Clock &m_clock;
    DisplaySystem &m_displays;
    ScreenshotPortal *m_screenshots;
    UserDefaults &m_defaults;
    QPointer<NimboMediaImport> m_mediaImport;
    std::optional<NimboMediaAsset> m_ownedPreviewMedia;
    std::unique_ptr<ScreenPalettePicker> m_screenPalettePicker;
    // Controls that no page holds.
    QList<QPointer<QWidget>> m_unplaced;
};
