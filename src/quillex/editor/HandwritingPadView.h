#pragma once

#include "core/Models.h"
#include "editing/HandwritingStroke.h"
#include "engines/RecognitionEngine.h"

#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ActionButton;
class AppModel;
class CapsuleBadge;
class FormulaEditorController;
class HandwritingCanvasView;
class MenuButton;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QWidget;
class Spinner;

// The handwriting pad: a window-modal sheet over the editor's window in which a formula is
// written by hand, recognised, corrected and inserted at the editor's caret. The strokes
// belong to whoever opens the pad (the editor pane), so the ink outlives the pad; each
// opening is a new pad, with the engine on automatic, no result and nothing running.
class HandwritingPadView : public QDialog
{
    Q_OBJECT

public:
    // The pad's own engine choice: automatic prefers the remote engine when a key is stored.
    enum class EngineChoice { automatic, texo, ppformula, ai };
    static QList<EngineChoice> engineChoices();
    static QString rawValue(EngineChoice choice); // "auto", "texo", "ppformula", "ai"
    static QString title(EngineChoice choice);     // through L()

    // A recognition of a handwriting picture; the application model's unless replaced.
    using Recognizer = std::function<QFuture<RecognitionResult>(const QImage& image, EngineKind kind)>;

    static constexpr QSize fixedSize{684, 452};
    static constexpr int inset = 18;
    // The editor takes the keyboard back this long after an insertion, once the pad is gone.
    static constexpr std::chrono::milliseconds focusDelay{200};

    // `strokes` must outlive the pad; every change of the ink is written to it at once.
    // Results go into the editor through `editor`, which may go away before the pad.
    HandwritingPadView(QList<HandwritingStroke>& strokes, AppModel& model, FormulaEditorController& editor,
                       QWidget* parent = nullptr);
    ~HandwritingPadView() override;

    EngineChoice engineChoice() const { return m_engineChoice; }
    void setEngineChoice(EngineChoice choice);
    // The engine a recognition started now would use.
    EngineKind resolvedEngine() const;
    // The editable result; empty before a recognition.
    QString recognized() const { return m_recognized; }
    void setRecognized(const QString& text);
    bool isBusy() const { return m_busy; }
    void setRecognizer(Recognizer recognizer);

    HandwritingCanvasView* canvas() const { return m_canvas; }

    // Renders the ink and starts its recognition; nothing while one runs or without ink.
    void recognize();
    // Inserts the trimmed result into the editor and closes the pad.
    void insert();
    void undoStroke();
    void clearCanvas();

    void done(int result) override;

private:
    void setBusy(bool busy);
    void setStrokes(const QList<HandwritingStroke>& strokes);
    // A recognition ended: `result` is none when it was cancelled.
    void finishRecognition(const std::optional<RecognitionResult>& result);
    void refresh();
    void retranslate();
    void rebuildEngineMenu();

    QList<HandwritingStroke>& m_strokes;
    AppModel& m_model;
    QPointer<FormulaEditorController> m_editor;
    Recognizer m_recognizer;
    EngineChoice m_engineChoice = EngineChoice::automatic;
    QString m_recognized;
    bool m_busy = false;
    bool m_closed = false;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    CapsuleBadge* m_chip = nullptr;
    MenuButton* m_engineButton = nullptr;
    QMenu* m_engineMenu = nullptr;
    HandwritingCanvasView* m_canvas = nullptr;
    QLabel* m_canvasHint = nullptr;
    QStackedWidget* m_resultArea = nullptr;
    QLabel* m_busyText = nullptr;
    QLabel* m_resultCaption = nullptr;
    QLineEdit* m_resultField = nullptr;
    QLabel* m_idleHint = nullptr;
    ActionButton* m_undo = nullptr;
    ActionButton* m_clear = nullptr;
    ActionButton* m_cancel = nullptr;
    ActionButton* m_recognize = nullptr;
    Spinner* m_recognizeSpinner = nullptr;
    ActionButton* m_insert = nullptr;
};
