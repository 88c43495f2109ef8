#pragma once

#include <QWidget>

class QPainter;

#include <functional>
#include <optional>

// The one control a restore PIN is typed into: a row of digit boxes showing
// a dot per digit and never the digits. Only single ASCII digits are taken,
// key repeats and modified keys are ignored.
class NimboPINField : public QWidget
{
    Q_OBJECT
public:
    enum class Presentation { settings, overlay };

    NimboPINField(int length, const QString &label, Presentation presentation, QWidget *parent = nullptr);
    ~NimboPINField() override;

    std::function<void()> onChange;
    std::function<void()> onCancel;

    Presentation presentation() const { return m_presentation; }
    const QString &pin() const { return m_pin; }
    // Replaces the digits (clearing the error mark); the old text is wiped.
    void setPin(const QString &pin);
    int length() const { return m_length; }
    void setLength(int length);
    bool showsError() const { return m_showsError; }
    void setShowsError(bool on);
    // What went wrong (a wrong PIN, a wait), told to assistive technology as
    // the field's description in place of what it asks; empty for none.
    const QString &status() const { return m_status; }
    void setStatus(const QString &text);
    bool acceptsInput() const { return m_acceptsInput; }
    void setAcceptsInput(bool on);
    std::optional<double> overlayBackdropLuminance() const { return m_luminance; }
    void setOverlayBackdropLuminance(std::optional<double> luminance);

    QColor errorColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void changed(qsizetype before);
    void paintOverlayBox(QPainter &p, const QRectF &rect, double radius, double px, bool error, bool active) const;
    void paintDot(QPainter &p, const QPointF &centre, double radius, const QColor &colour) const;

    Presentation m_presentation;
    int m_length;
    QString m_pin;
    bool m_showsError = false;
    QString m_status;
    bool m_acceptsInput = true;
    std::optional<double> m_luminance;
};
