#pragma once

#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusPendingCallWatcher;

// The user's answer to GNOME's question whether the program may inhibit its
// shortcuts ("Allow inhibiting shortcuts"), as GNOME Shell keeps it in the
// desktop's permission store, followed while the program runs. GNOME tells
// a refusal to no one else: the inhibitor it refused just never comes on.
class GnomeShortcutsPermission : public QObject
{
    Q_OBJECT
public:
    enum class Answer { none, allowed, denied };

    // `appId`: the desktop entry GNOME knows the program by
    // ("local.prototype.nimbrella.desktop").
    explicit GnomeShortcutsPermission(QString appId, QObject *parent = nullptr);

    Answer answer() const { return m_answer; }
    // The answer stored under `appId` in a Lookup reply's permissions.
    static Answer answerIn(const QDBusMessage &lookupReply, const QString &appId);

signals:
    void answerChanged();

private slots:
    void storeChanged(const QDBusMessage &signal);

private:
    void lookUp();
    void setAnswer(Answer answer);

    QString m_appId;
    Answer m_answer = Answer::none;
    QDBusPendingCallWatcher *m_pending = nullptr;
    bool m_again = false;
};
