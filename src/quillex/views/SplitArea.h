#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class UserDefaults;

// The editor and the live preview side by side, with a one-pixel separator carrying a
// 9-pixel drag handle. The preview's width is the user's: stored under previewPaneWidth on
// every drag step and read back on the next launch, clamped for display on every layout
// but never rewritten by a resize, so a narrow window does not lose a wide preview.
class SplitArea : public QWidget
{
    Q_OBJECT

public:
    static constexpr double minimumPreviewWidth = 260;
    // Kept for the editor when the preview's upper bound is worked out; also its minimum.
    static constexpr double reservedEditorWidth = 420;
    static constexpr int separatorWidth = 1;
    static constexpr int handleWidth = 9;
    static constexpr double defaultPreviewWidth = 340;
    static constexpr const char* widthKey = "previewPaneWidth";

    // The widest preview a split area of `available` pixels allows: max(W - 420, 260).
    static double upperBound(double available);
    // The preview's shown width for a stored width: at least 260, at most the upper bound.
    static double previewWidthFor(double available, double stored);
    // The editor's width beside a preview of `preview` pixels: max(420, W - preview - 1).
    static double editorWidthFor(double available, double preview);
    // The stored width after a drag of `translation` pixels (rightwards positive) that
    // started at `startWidth`: dragging left widens the preview.
    static double draggedWidth(double startWidth, double translation, double upper);

    // Takes both panes; reads the stored width from `defaults`, which must outlive it.
    SplitArea(QWidget* editorPane, QWidget* previewPane, UserDefaults& defaults, QWidget* parent = nullptr);

    // The stored width (default 340) and what the current layout shows.
    double previewWidth() const { return m_previewWidth; }
    int shownPreviewWidth() const;
    QWidget* editorPane() const { return m_editor; }
    QWidget* previewPane() const { return m_preview; }
    QWidget* handle() const { return m_handle; }
    bool isDragging() const { return m_dragStartWidth.has_value(); }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void store(double width);

    UserDefaults& m_defaults;
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_preview;
    QWidget* m_handle = nullptr;
    double m_previewWidth = defaultPreviewWidth;
    std::optional<double> m_dragStartWidth;
    std::optional<double> m_pressX;
};
