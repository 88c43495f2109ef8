#pragma once

#include <QObject>
#include <QPointer>

class NimbrellaSettings;

// Watches the application's key presses while a shortcut row records: presses
// in the settings window become the recorded combination (and go no further),
// presses in any other window pass on untouched.
class ShortcutRecordingMonitor : public QObject
{
    Q_OBJECT
public:
    explicit ShortcutRecordingMonitor(NimbrellaSettings *settings);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongsToSettingsWindow(QObject *watched) const;

    QPointer<NimbrellaSettings> m_settings;
};
