#pragma once

#include "main/updates/NimboUpdateOfferWindow.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The offer panel's content: header, date, notes (scrolling past 188
// points), changelog link and the footer with the switch and the choices.
// Links open only when they are https addresses.
class NimboUpdateOfferContent : public QWidget
{
    Q_OBJECT
public:
    struct Fields
    {
        QString title;
        QString installedVersion;
        std::optional<QString> releaseDate;
        std::optional<QUrl> history;
        NimboBoolBinding automaticDownloads;
        bool allowsAutomaticDownloads = false;
        std::function<void(UpdateChoice)> choose;
    };

    static constexpr int kNotesMaximumHeight = 188;

    NimboUpdateOfferContent(NimboUpdateOfferModel *model, Fields fields, QWidget *parent = nullptr);

    // Rebuilds the notes from the model.
    void refreshNotes();
    // Opens an https address with the desktop; anything else is dropped.
    static bool openLink(const QUrl &address);

    QScrollArea *notesArea() const { return m_notesArea; }
    QWidget *notes() const { return m_notes; }
    QCheckBox *automaticDownloadsCheckbox() const { return m_automatic; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *installButton() const { return m_install; }
    QLabel *historyLink() const { return m_history; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NimboUpdateOfferModel *m_model;
    Fields m_fields;
    QScrollArea *m_notesArea = nullptr;
    QWidget *m_notes = nullptr;
    QVBoxLayout *m_notesLayout = nullptr;
    QCheckBox *m_automatic = nullptr;
    QPushButton *m_skip = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_install = nullptr;
    QLabel *m_history = nullptr;
};
