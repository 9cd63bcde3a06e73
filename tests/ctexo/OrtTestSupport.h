#pragma once

// Shared by the ONNX Runtime tests: the kit model made once per process and small probes.

#include "TestEnvironment.h"
#include "TestModels.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <filesystem>

namespace OrtTest {

inline QString libraryPath()
{
    return QStringLiteral(ORT_TEST_LIBRARY);
}

// The "ort-kinds" model (see tests/models/make_models.py), made on first use.
inline QString kindsModel()
{
    static const QString path = TestModels::ortKinds(TestEnvironment::root() + QStringLiteral("/ort-kit"));
    return path;
}

// A file that is neither a library nor a model; returns its path.
inline QString junkFile(const QString& name)
{
    const QString path = TestEnvironment::root() + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("just text, no library and no model\n");
    return path;
}

// Threads of this process right now.
inline int threadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace OrtTest
