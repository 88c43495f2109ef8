#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class NimboWebEnginePlayer;
class QJsonObject;
class QSocketNotifier;
class QWidget;
class QWindow;

// The helper process of the online-video covers (NimboWebPlayerProcess):
// the browser engine with its view embedded in the cover's window, driven
// by the program's lines on `input` and answering on `output`.
class NimboWebPlayerHelper : public QObject
{
    Q_OBJECT
public:
    NimboWebPlayerHelper(bool autoPlay, int input, int output, QObject *parent = nullptr);
    ~NimboWebPlayerHelper() override;

    // The helper's whole life: the engine before the application, as it
    // needs, and an end when the program closes the input.
    static int main(int argc, char **argv);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readInput();
    bool fill(int timeoutMs);
    std::optional<QJsonObject> nextMessage();
    void handle(const QJsonObject &message);
    void send(const QJsonObject &message);
    bool decide(const QJsonObject &navigation);

    std::unique_ptr<NimboWebEnginePlayer> m_player;
    QPointer<QWidget> m_view;
    QWindow *m_host = nullptr;
    int m_input;
    int m_output;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_received;
    QList<QJsonObject> m_deferred;
    qint64 m_nextNavigation = 1;
};
