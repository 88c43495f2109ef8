#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

// The surface of the immersive album layout of the player card: the album
// cover fills a square with rounded corners, and a blurred copy faded in from
// the bottom under a dark gradient keeps the controls laid over it readable.
// A click on the bare cover gives the card the keyboard.
class NimboPlayerAlbumView : public QWidget
{
    Q_OBJECT
public:
    explicit NimboPlayerAlbumView(QWidget *parent = nullptr);

    // Holds the card's controls; a click on it that hits no control reaches
    // the album view.
    QWidget *controls() const { return m_controls; }
    std::function<void()> onFocus;
    void setControlsHeight(double height);
    double controlsHeight() const { return m_controlsHeight; }
    // Decodes only when the bytes change; undecodable bytes show no cover.
    void updateArtwork(const std::optional<QByteArray> &data);
    const std::optional<QByteArray> &artworkData() const { return m_artworkData; }
    const QImage &cover() const { return m_cover; }
    const QImage &softenedCover() const { return m_softenedCover; }
    // How far up (a fraction of the height) the darkening reaches.
    double gradientReach() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_controls;
    double m_controlsHeight = 0;
    std::optional<QByteArray> m_artworkData;
    QImage m_cover;
    QImage m_softenedCover;
};
