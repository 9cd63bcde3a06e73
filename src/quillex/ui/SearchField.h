#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

class ActionButton;
class QLineEdit;
class SymbolView;

// A search row: a magnifying glass, a frameless text field and, only while the field
// holds any text (blanks too), a clear button; all on a rounded fill of the primary
// colour at 5.5 %, ringed in the accent colour while the field has the keys. Metrics come
// from the view that places it. A placeholder wider than the field (an English one in a
// narrow column) is drawn smaller, down to 80 %, rather than cut. The clear button is a
// keyboard stop of its own, after the field.
class SearchField : public QWidget
{
    Q_OBJECT

public:
    struct Metrics
    {
        qreal fontPoints = 11.5;
        qreal iconPoints = 10.5;
        qreal clearPoints = 10;
        int spacing = 5;
        QMargins insets{8, 5, 8, 5};
        qreal cornerRadius = 6;
    };

    explicit SearchField(QWidget* parent = nullptr);

    void setMetrics(const Metrics& metrics);
    void setPlaceholderText(const QString& text);
    // The clear button's tooltip and name, in the interface language.
    void setClearText(const QString& text);
    QString text() const;
    void setText(const QString& text);
    void clear();

    QLineEdit* lineEdit() const { return m_edit; }
    ActionButton* clearButton() const { return m_clear; }

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr qreal smallestPlaceholderScale = 0.8;
    // QLineEdit's own text margin on each side.
    static constexpr int placeholderMargin = 3;

    // The field's font while it is empty: small enough for the whole placeholder.
    void fitPlaceholder();

    Metrics m_metrics;
    SymbolView* m_icon = nullptr;
    QLineEdit* m_edit = nullptr;
    ActionButton* m_clear = nullptr;
};
