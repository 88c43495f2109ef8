#pragma once

#include "platform/UpdateFramework.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <optional>

class NimboUpdateOfferContent;
class NimboUpdateOfferModel;
class QWidget;

// A Boolean another object owns, read and written through it.
struct NimboBoolBinding
{
    std::function<bool()> get = [] { return false; };
    std::function<void(bool)> set = [](bool) {};
};

// The panel that offers one update: the new and the installed version, the
// release date and notes, the changelog link, the automatic-download switch
// and the three choices. Closing it counts as "later"; it goes away only when
// the update user driver orders it out.
class NimboUpdateOfferWindow : public QObject
{
    Q_OBJECT
public:
    struct Offer
    {
        QString version;
        QString installedVersion;
        std::optional<QDateTime> releaseDate;
        std::optional<QString> notes;
        bool markdown = false;
        bool expectsNotes = false;
        std::optional<QUrl> history;
        NimboBoolBinding automaticDownloads;
        bool allowsAutomaticDownloads = false;
        std::function<void(UpdateChoice)> reply;
    };

    static constexpr int kWidth = 550;
    static constexpr int kMaximumHeight = 480;

    explicit NimboUpdateOfferWindow(Offer offer, QObject *parent = nullptr);
    ~NimboUpdateOfferWindow() override;

    QWidget *panel() const { return m_panel; }
    NimboUpdateOfferModel *model() const { return m_model; }
    NimboUpdateOfferContent *content() const { return m_content; }
    std::function<void(UpdateChoice)> reply;

    // The downloaded notes (none when the download failed); the panel keeps
    // its left edge and vertical centre while its height changes.
    void updateNotes(const std::optional<QString> &text, bool markdown);
    // Hides the panel; it is not deleted until this object is.
    void orderOut();
    void bringToFront();

    // The day of a release in the interface language, in the user's time
    // zone unless another is given.
    static QString formatReleaseDate(const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone());

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NimboUpdateOfferModel *m_model;
    QPointer<QWidget> m_panel;
    NimboUpdateOfferContent *m_content = nullptr;
};
