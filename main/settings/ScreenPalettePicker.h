#pragma once

#include "main/styles/NimboColor.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class DisplaySystem;
class ScreenshotPortal;
class QDialog;
class QImage;
class QWidget;

// One screen colour pick: the user chooses a display in our display chooser,
// a small picture of it is taken and turned into two colours
// (ScreenPalette). Where the session lets no program read the screen, the
// desktop's screenshot portal lets the user choose and agree in its place.
// A picker serves one pick at a time; its completion runs once per pick, on
// the main thread, unless the picker is destroyed first.
class ScreenPalettePicker : public QObject
{
    Q_OBJECT
public:
    // `unavailable`: the desktop offers no way to the screen.
    enum class CaptureError { busy, invalidDisplay, noFrame, unavailable };

    struct Result
    {
        bool succeeded = true;
        // Two colours; none when the pick was cancelled or ended by the caller.
        std::optional<std::pair<NimboColor, NimboColor>> colors;
        std::optional<CaptureError> error;

        static Result cancelled() { return {}; }
        static Result failure(CaptureError error) { return {false, std::nullopt, error}; }
    };
    using Completion = std::function<void(const Result &)>;

    // `portal`: none where the program reads the displays itself.
    ScreenPalettePicker(DisplaySystem &displays, ScreenshotPortal *portal, QWidget *window, QObject *parent = nullptr);
    ~ScreenPalettePicker() override;

    void pick(Completion completion);
    // Ends the running pick with this result; nothing when none runs.
    void finish(const Result &result);
    // Takes the picture of the chosen display and answers (the chooser's OK).
    void capture(quint32 displayID);

    bool isPicking() const { return static_cast<bool>(m_completion); }
    // How long the desktop's screenshot portal (with its own chooser) may
    // take before the pick ends as unavailable.
    std::chrono::milliseconds portalWait{std::chrono::minutes(2)};
    QDialog *chooser() const;

private:
    void chooseDisplay();
    void askPortal();
    // The two colours of a picture of a display of `frame` size, or a failure.
    void answerWith(const QImage &picture, QSize frame);
    void closeChooser();

    DisplaySystem &m_displays;
    ScreenshotPortal *m_portal;
    // Tells a portal's late answer to an ended pick from one for the current pick.
    quint64 m_pickNumber = 0;
    QPointer<QWidget> m_window;
    Completion m_completion;
    QPointer<QDialog> m_chooser;
};
