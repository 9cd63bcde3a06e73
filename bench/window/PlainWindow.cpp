// The yardstick for the start-up benchmark: a plain Qt Widgets program of the same size as
// the main window (a menu bar, a text field beside a label), nothing loaded behind it.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Plain"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);
    auto* split = new QSplitter(&window);
    split->addWidget(new QPlainTextEdit(QStringLiteral("x^2 + y^2 = z^2"), split));
    split->addWidget(new QLabel(QStringLiteral("Preview"), split));
    window.setCentralWidget(split);
    window.resize(1240, 760);
    window.show();
    return app.exec();
}
