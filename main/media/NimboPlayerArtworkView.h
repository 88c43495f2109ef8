#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <optional>

// The artwork strip of the player card's album layout: a square sleeve with
// the cover, or a gradient placeholder with a music note without one.
class NimboPlayerArtworkView : public QWidget
{
    Q_OBJECT
public:
    explicit NimboPlayerArtworkView(QWidget *parent = nullptr);

    // Decodes only when the bytes change; undecodable bytes show the placeholder.
    void updateArtwork(const std::optional<QByteArray> &data);
    const std::optional<QByteArray> &artworkData() const { return m_artworkData; }
    bool showsPlaceholder() const { return m_image.isNull(); }
    // The sleeve's side; 0 when the view is too small to draw it.
    double sleeveSide() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QByteArray> m_artworkData;
    QImage m_image;
};
