#pragma once

// Shared by the local-engine tests: pictures, faulty model files and waiting for a future.

#include "QStringPrinter.h"
#include "TestEnvironment.h"
#include "TestModels.h"

#include "engines/RecognitionEngine.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QProcess>
#include <QUuid>

#include <stdexcept>

namespace EngineTest {

// A sharp, high-contrast picture of "ink": black bars and a frame on white.
inline QImage formulaPicture(int width = 240, int height = 80, int ink = 0, int paper = 255)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(paper);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool frame = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            const bool bar = (x / 9) % 3 == 1 && y > height / 4 && y < 3 * height / 4;
            if (frame || bar)
                row[x] = uchar(ink);
        }
    }
    return image;
}

// A fresh empty folder below the test's temporary root.
inline QString freshFolder(const QString& hint)
{
    const QString path = TestEnvironment::root() + QStringLiteral("/") + hint + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}

// Replaces `file` by a graph of `kind` (see make_faulty_models.py).
inline void writeFaultyModel(const QString& file, const QString& kind)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ENGINE_TEST_FAULTY_MODELS), TestEnvironment::sourceDir() + QStringLiteral("/models"),
                  file, kind});
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        throw std::runtime_error("make_faulty_models failed: " + python.readAllStandardError().toStdString());
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

inline RecognitionResult wait(QFuture<RecognitionResult> future)
{
    future.waitForFinished();
    return future.result();
}

// The description of a failed result, or "" when it succeeded.
inline QString failure(const RecognitionResult& result)
{
    return result ? QString() : result.error().localizedDescription();
}

} // namespace EngineTest
