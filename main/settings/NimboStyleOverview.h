#pragma once

#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboStyle.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

// The card at the top of the appearance page: the default style drawn small
// with its name and background kind, the connected displays with the style
// each shows, and buttons into the style library and the display settings.
class NimboStyleOverview : public QWidget
{
    Q_OBJECT
public:
    struct Display
    {
        QString name;
        QString styleName;
        bool followsDefault = false;
    };

    explicit NimboStyleOverview(QWidget *parent = nullptr);

    std::function<void()> onShowLibrary;
    std::function<void()> onShowDisplays;

    // Replaces everything the card shows.
    void update(const QString &defaultName, NimboStyle background, const NimboAppearance &appearance,
                const QList<Display> &displays);
    void showLibrary();
    void showDisplays();

    QLabel *styleName() const { return m_styleName; }
    QLabel *backgroundName() const { return m_backgroundName; }
    QWidget *displayList() const { return m_displayList; }
    QWidget *swatch() const { return m_swatch; }

private:
    QWidget *m_swatch;
    QLabel *m_styleName;
    QLabel *m_backgroundName;
    QWidget *m_displayList;
    QVBoxLayout *m_displayRows;
};

// The miniature of a background kind the overview card shows; drawn from
// the kind and its parameters only, never from media.
class NimboBackgroundSwatch : public QWidget
{
    Q_OBJECT
public:
    explicit NimboBackgroundSwatch(QWidget *parent = nullptr);

    NimboStyle style = NimboStyle::frosted;
    NimboAppearance artworkOptions;

    // The rib width drawn for a ribbed background.
    static double ribWidth(int ribbedWidth);

protected:
    void paintEvent(QPaintEvent *event) override;
};
