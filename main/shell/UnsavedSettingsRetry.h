#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Writes settings that could not be saved (a full disk) again while the
// program runs, and a last time as it ends; tells the settings window while
// changes wait to be written. One for the program, made before the
// controller so that it outlives every writer.
class UnsavedSettingsRetry : public QObject
{
    Q_OBJECT
public:
    explicit UnsavedSettingsRetry(QObject *parent = nullptr);
    ~UnsavedSettingsRetry() override;

    // The one the program made, or null.
    static UnsavedSettingsRetry *shared();

    // What the settings window shows while changes wait; empty when none do.
    QString notice() const { return m_notice; }

    // Writes them now; true when nothing is left unsaved.
    bool saveNow();

signals:
    void noticeChanged(const QString &notice);

private:
    void update();

    QTimer m_timer;
    QString m_notice;
};
