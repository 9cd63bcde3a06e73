#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "l10n/L10n.h"

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillex"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillex"));
    window.setCentralWidget(new QLabel(L(QStringLiteral("就绪")), &window));
    window.resize(960, 640);
    window.show();
    return app.exec();
}
