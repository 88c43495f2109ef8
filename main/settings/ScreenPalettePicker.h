#pragma once

#include "main/styles/NimboColor.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

class DisplaySystem;
class QDialog;
class QWidget;

// One screen colour pick: the user chooses a display in our display chooser,
// a small picture of it is taken and turned into two colours
// (ScreenPalette). Where the session lets no program read the screen the
// pick fails. A picker serves one pick at a time; its completion runs once
// per pick, on the main thread, unless the picker is destroyed first.
class ScreenPalettePicker : public QObject
{
    Q_OBJECT
public:
    enum class CaptureError { busy, invalidDisplay, noFrame };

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

    ScreenPalettePicker(DisplaySystem &displays, QWidget *window, QObject *parent = nullptr);
    ~ScreenPalettePicker() override;

    void pick(Completion completion);
    // Ends the running pick with this result; nothing when none runs.
    void finish(const Result &result);
    // Takes the picture of the chosen display and answers (the chooser's OK).
    void capture(quint32 displayID);

    bool isPicking() const { return static_cast<bool>(m_completion); }
    QDialog *chooser() const;

private:
    void closeChooser();

    DisplaySystem &m_displays;
    QPointer<QWidget> m_window;
    Completion m_completion;
    QPointer<QDialog> m_chooser;
};
