// The LaTeX field of the main view with one long line, as a history entry or a paste brings
// it: the time to show it at its final size, and to type one character into it. Each should
// grow linearly with the line. Run: QT_QPA_PLATFORM=offscreen build/bench/bench_views.
#include "views/LaTeXTextField.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

namespace {

QString line(qsizetype bytes)
{
    QString text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += QStringLiteral("x+");
    return text;
}

void showLongLine(benchmark::State& state)
{
    const QString text = line(state.range(0));
    for (auto _ : state) {
        LaTeXTextField field;
        field.resize(560, 440);
        field.show();
        QApplication::processEvents();
        field.setText(text);
        field.moveCursor(QTextCursor::End);
        QApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(showLongLine)->Arg(1 << 20)->Arg(4 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->Iterations(2);

void typeIntoLongLine(benchmark::State& state)
{
    LaTeXTextField field;
    field.resize(560, 440);
    field.show();
    field.setText(line(state.range(0)));
    field.moveCursor(QTextCursor::End);
    QApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(&field, Qt::Key_A);
        QApplication::processEvents();
    }
}
BENCHMARK(typeIntoLongLine)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
