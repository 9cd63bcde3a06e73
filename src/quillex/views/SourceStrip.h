#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class ActionButton;
class AppModel;
class ElidedLabel;
class QLabel;
class SymbolView;

// The strip under the toolbar while a picture is loaded: its thumbnail, where it came
// from, its measured quality and size, recognise again and remove.
class SourceStrip : public QWidget
{
    Q_OBJECT

public:
    explicit SourceStrip(AppModel& model, QWidget* parent = nullptr);

    // The picture's size in pixels, "640×180 px"; empty without a picture.
    static QString imageSizeText(const QImage& image);

    ElidedLabel* titleLabel() const { return m_title; }
    QLabel* badgeLabel() const { return m_badge; }
    SymbolView* verdictSymbol() const { return m_verdict; }
    QLabel* sizeLabel() const { return m_size; }
    QLabel* recognizingLabel() const { return m_recognizing; }
    ActionButton* recognizeButton() const { return m_recognize; }
    ActionButton* removeButton() const { return m_remove; }
    QWidget* thumbnail() const { return m_thumbnail; }

    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppModel& m_model;
    QWidget* m_thumbnail = nullptr;
    ElidedLabel* m_title = nullptr;
    QWidget* m_quality = nullptr;
    SymbolView* m_verdict = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_qualityDot = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_recognizing = nullptr;
    ActionButton* m_recognize = nullptr;
    ActionButton* m_remove = nullptr;
};
