#pragma once

#include "main/rest/NimboRestSound.h"
#include "main/rest/NimboTimedRest.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;

// The sound panel of the short-rest menu: an ambient tab (choose, play, stop,
// volume, play duration) and a short-rest tab (rest sound, preview, rest
// length, start). It shows a snapshot the controller builds and reports every
// user action through callbacks; the controller answers with `update`.
class NimboRestSoundMenuView : public QWidget
{
    Q_OBJECT
public:
    struct State
    {
        bool allowsAmbient = false;
        bool allowsRestSelection = false;
        bool canPreview = false;
        bool isPreviewing = false;
        bool restIsActive = false;
        bool canChooseRestDuration = false;
        bool canStartRest = false;
        NimboRestDuration restDuration = NimboRestDuration::five;
        std::optional<NimboRestSound> ambient;
        std::optional<QString> playingSelection;
        QString preferredAmbient;
        QString preferredRest;
        int volume = 25;
        int duration = 30;
        std::optional<QDateTime> ambientEndsAt;
        bool operator==(const State &) const = default;
    };
    struct Callbacks
    {
        std::function<void(const QString &)> onAmbientSelection;
        std::function<void(const QString &)> onRestSelection;
        // Play a selection, or stop with none; false when it failed.
        std::function<bool(const std::optional<QString> &)> onPlayback;
        std::function<bool()> onPreview;
        std::function<void(int)> onVolume;
        std::function<void(int)> onDuration;
        std::function<void(NimboRestDuration)> onRestDuration;
        std::function<void()> onStartRest;
        // true: the ambient tab is preferred.
        std::function<void(bool)> onPurposeChange;
    };

    static constexpr int kWidth = 312;
    static constexpr int kHeight = 399;
    static constexpr int kChoiceCount = 7;

    NimboRestSoundMenuView(const State &state, bool showsAmbientInitially, Callbacks callbacks, QWidget *parent = nullptr);

    using QWidget::update;
    void update(const State &state);
    const State &current() const { return m_current; }
    bool playbackFailed() const { return m_playbackFailed; }
    bool showsAmbientTab() const;

    // The controls, for the owner's keyboard handling and for tests.
    QAbstractButton *purposeSegment(int index) const;
    QAbstractButton *choice(int index) const { return m_choices.value(index); }
    QLabel *checkmark(int index) const { return m_checkmarks.value(index); }
    QLabel *status() const { return m_status; }
    QLabel *volumeValue() const { return m_volumeValue; }
    QSlider *volume() const { return m_volume; }
    QAbstractButton *durationSegment(int index) const;
    QAbstractButton *restDurationSegment(int index) const;
    QPushButton *startRestButton() const { return m_startRestButton; }
    QPushButton *actionButton() const { return m_actionButton; }
    QPushButton *stopButton() const { return m_stopButton; }
    QFrame *divider() const { return m_divider; }

    // The title a selection has in this panel.
    static QString selectionTitle(const QString &selection);

protected:
    void changeEvent(QEvent *event) override;
    // A click between the controls stays with the panel: in a menu it would
    // choose the item that holds the panel and close the menu.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // In the menu the panel takes the keyboard as the arrows reach its item:
    // Tab and the arrows then go round its controls (leaving at either end),
    // Return presses the focused one instead of closing the menu.
    void focusInEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();
    void choosePurpose(int segment);
    void pressChoice(int index);
    void pressAction();
    void pressStop();
    void moveVolume(int value);
    void chooseDuration(int index);
    void chooseRestDuration(int index);
    void pressStart();
    bool ambientStartsChosen() const;
    // The controls the keys go to now, in reading order.
    QList<QWidget *> keyStops() const;
    bool moveFocus(bool next);
    // The menu has chosen one of its items (by keys, by the pointer, by
    // opening on it).
    void menuChoseItem(QAction *item);

    State m_current;
    bool m_prefersAmbient = false;
    bool m_playbackFailed = false;
    Callbacks m_callbacks;

    QButtonGroup *m_purpose = nullptr;
    QList<QAbstractButton *> m_choices;
    QList<QLabel *> m_checkmarks;
    QFrame *m_divider = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_volumeLabel = nullptr;
    QSlider *m_volume = nullptr;
    QLabel *m_volumeValue = nullptr;
    QLabel *m_durationLabel = nullptr;
    QButtonGroup *m_durationPicker = nullptr;
    QWidget *m_durationBox = nullptr;
    QLabel *m_restDurationLabel = nullptr;
    QButtonGroup *m_restDurationPicker = nullptr;
    QWidget *m_restDurationBox = nullptr;
    QPushButton *m_startRestButton = nullptr;
    QPushButton *m_actionButton = nullptr;
    QPushButton *m_stopButton = nullptr;
};
