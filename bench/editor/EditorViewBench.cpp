// The LaTeX text view with very long single lines (a pasted blob, a history entry of
// megabytes): how long setting the text and laying it out takes, and one keystroke after.
// Offscreen by default; QT_QPA_PLATFORM=xcb under Xvfb measures a real X server.
#include "BenchMain.h"

#include "core/HeapTrim.h"
#include "editor/FormulaEditorController.h"
#include "editor/FormulaTextView.h"
#include "editor/LaTeXTextEditor.h"
#include "shell/Launcher.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <sys/resource.h>

namespace {

// One line without break opportunities (the worst case for word wrapping) or with blanks.
QString line(qsizetype size, bool blanks)
{
    const QString unit = blanks ? QStringLiteral("\\frac{a}{b} + ") : QStringLiteral("\\alpha\\beta");
    QString text = unit.repeated(size / unit.size() + 1);
    text.truncate(size);
    return text;
}

// Pages first touched by this process so far: each costs a fault, dear on a virtual machine.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A pause as long as the program waits after a render before it trims the heap.
void waitForHeapTrim()
{
    HeapTrim::soon();
    QElapsedTimer paused;
    paused.start();
    while (paused.elapsed() < HeapTrim::idleMs + 200)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

struct Window
{
    Window()
    {
        editor = new LaTeXTextEditor(controller, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        window.resize(560, 420);
        window.show();
        QApplication::processEvents();
    }
    void settle()
    {
        paint();
        QApplication::processEvents();
    }
    // Until the view is painted; what it does once idle is left out.
    void paint()
    {
        QApplication::sendPostedEvents();
        editor->textView()->viewport()->repaint();
    }
    // The text with the caret at its end, painted.
    void openAtEnd(const QString& text)
    {
        editor->setText(text);
        QTextCursor end(editor->textView()->document());
        end.movePosition(QTextCursor::End);
        editor->textView()->setTextCursor(end);
        settle();
    }
    // One character typed and painted; answers the page faults it took.
    long typeKey()
    {
        const long before = minorFaults();
        editor->textView()->insertPlainText(QStringLiteral("x"));
        settle();
        return minorFaults() - before;
    }
    void idle(benchmark::State& state)
    {
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }

    QWidget window;
    FormulaEditorController controller;
    LaTeXTextEditor* editor = nullptr;
};

void BM_SetSingleLine(benchmark::State& state)
{
    const QString texts[2] = {line(state.range(0), state.range(1)), line(state.range(0), state.range(1)) + u'x'};
    Window w;
    int i = 0;
    for (auto _ : state) {
        w.editor->setText(texts[i++ % 2]);
        w.settle();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_SetSingleLine)
    ->ArgsProduct({{100'000, 1'000'000, 10'000'000}, {0, 1}})
    ->ArgNames({"chars", "blanks"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_TypeIntoSingleLine(benchmark::State& state)
{
    Window w;
    w.openAtEnd(line(state.range(0), false));
    // The first key after the note opened, apart: its layout finds no memory that an
    // earlier key freed, only what the view put in place once painted.
    QElapsedTimer first;
    first.start();
    state.counters["first_key_faults"] = double(w.typeKey());
    state.counters["first_key_ms"] = double(first.nsecsElapsed()) / 1e6;
    long faults = 0;
    for (auto _ : state) {
        faults += w.typeKey();
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TypeIntoSingleLine)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first key after a pause long enough for the program to trim its heap after a render.
void BM_TypeAfterPause(benchmark::State& state)
{
    Window w;
    w.openAtEnd(line(state.range(0), false));
    w.typeKey(); // some keys were typed before the pause
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        waitForHeapTrim();
        state.ResumeTiming();
        faults += w.typeKey();
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TypeAfterPause)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A long line pasted into a short note: the view turns to wrapping anywhere after the text
// went in, before its first layout.
void BM_PasteSingleLine(benchmark::State& state)
{
    const QString text = line(state.range(0), true);
    Window w;
    for (auto _ : state) {
        state.PauseTiming();
        w.editor->setText(QStringLiteral("x"));
        w.settle();
        QGuiApplication::clipboard()->setText(text);
        state.ResumeTiming();
        w.editor->textView()->paste();
        w.paint();
        w.idle(state);
    }
}
BENCHMARK(BM_PasteSingleLine)->Arg(300'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Switching between a long note and a short one (a history click, Ctrl+N on a long note):
// each iteration replaces the long line with the short text and back, then paints.
void BM_SwitchLongAndShortNote(benchmark::State& state)
{
    const QString texts[2] = {line(state.range(0), state.range(1)), QStringLiteral("x^2+y^2")};
    Window w;
    w.editor->setText(texts[0]);
    w.settle();
    int i = 1;
    long faults = 0;
    for (auto _ : state) {
        const long before = minorFaults();
        w.editor->setText(texts[i++ % 2]);
        w.paint();
        faults += minorFaults() - before;
        w.idle(state);
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SwitchLongAndShortNote)
    ->ArgsProduct({{800'000, 1'000'000}, {0, 1}})
    ->ArgNames({"chars", "blanks"})
    ->Unit(benchmark::kMillisecond)->Iterations(4);

// Opening the long note again after a pause on the short one: the program has handed the
// heap's free pages back meanwhile, and the layout takes fresh ones.
void BM_OpenLongNoteAfterPause(benchmark::State& state)
{
    const QString longText = line(state.range(0), true);
    Window w;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.editor->setText(QStringLiteral("x^2+y^2"));
        w.settle();
        waitForHeapTrim();
        state.ResumeTiming();
        const long before = minorFaults();
        w.editor->setText(longText);
        w.paint();
        faults += minorFaults() - before;
        w.idle(state);
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenLongNoteAfterPause)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the idle window pays for a long line: one caret blink repaints the caret's rectangle.
void BM_CaretBlinkOnSingleLine(benchmark::State& state)
{
    Window w;
    w.editor->setText(line(state.range(0), true));
    FormulaTextView* view = w.editor->textView();
    view->setFocus();
    QTextCursor middle(view->document());
    middle.setPosition(int(state.range(0) / 2));
    view->setTextCursor(middle);
    w.settle();
    for (auto _ : state) {
        view->viewport()->repaint(view->cursorRect().adjusted(-2, -2, 2, 2));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CaretBlinkOnSingleLine)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(10);

// For comparison: a plain text edit wrapping at word boundaries, as a stock editor does.
void BM_StockPlainTextEditSingleLine(benchmark::State& state)
{
    QWidget window;
    auto* edit = new QPlainTextEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    window.resize(560, 420);
    window.show();
    const QString texts[2] = {line(state.range(0), false), line(state.range(0), false) + u'x'};
    int i = 0;
    for (auto _ : state) {
        edit->setPlainText(texts[i++ % 2]);
        edit->viewport()->repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_StockPlainTextEditSingleLine)->Arg(100'000)->Arg(300'000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The process (the heap among it) as the program sets it up.
    Launcher::settleProcess();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
