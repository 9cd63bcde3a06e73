/*
 * Resolves the model folder from the environment or the platform's data location, and judges the
 * files in it. Two kinds of question are kept apart: isInstalled, unusableFiles and
 * firstPresentUnusable go through the cached content check, while allExist and totalSize look only
 * at the file system. The installer queues what unusableFiles returns, so the order of
 * requiredFiles is also its download order.
 */
#include "engines/TexoModelLocation.h"

#include "core/Graphemes.h"
#include "engines/ModelFileCheck.h"
#include "l10n/L10n.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace TexoModelLocation {

QString modelsRoot()
{
    const QString env = qEnvironmentVariable("QUILLEX_MODEL_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Quillex/models");
}

QString defaultDirectory()
{
    return modelsRoot() + QStringLiteral("/texo");
}

const QStringList& requiredFiles()
{
    static const QStringList files = {
        QStringLiteral("encoder_model.onnx"),
        QStringLiteral("decoder_model_merged.onnx"),
        QStringLiteral("tokenizer.json"),
    };
    return files;
}

bool isInstalled(const QString& folder)
{
    return unusableFiles(folder).isEmpty();
}

QStringList unusableFiles(const QString& folder)
{
    const QDir dir(folder);
    QStringList names;
    for (const QString& name : requiredFiles()) {
        if (!ModelFileCheck::checkTexoFileCached(dir.filePath(name)))
            names.append(name);
    }
    return names;
}

std::optional<PresentUnusable> firstPresentUnusable(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : requiredFiles()) {
        const ModelFileCheck::Verdict verdict = ModelFileCheck::checkTexoFileCached(dir.filePath(name));
        // A missing file's verdict is false too, so it is excluded by kind; otherwise a model not
        // yet downloaded would be reported as broken.
        if (!verdict && verdict.kind != ModelFileCheck::Verdict::Kind::missing)
            return PresentUnusable{name, verdict};
    }
    return std::nullopt;
}

QString whyNotTheModel(const QString& name, const ModelFileCheck::Verdict& verdict, const QString& then)
{
    if (verdict.kind == ModelFileCheck::Verdict::Kind::wrongModel)
        return L(name + QStringLiteral(" 不是快速识别的模型（") + L(verdict.reason) + QStringLiteral("）") + then);
    // The runtime's own words, as it gave them; only their start, so that what follows
    // (a download's failure in the settings) stays in sight. The record keeps them whole.
    if (verdict.kind == ModelFileCheck::Verdict::Kind::unloadable) {
        // One character beyond the limit is enough to tell that the reason is too long: 200
        // characters are cut to 61, which exceeds 60, so 59 plus the ellipsis are shown, 60 in
        // total.
        QString reason = Graphemes::firstOf(verdict.reason, maxReasonShown + 1);
        if (Graphemes::countOf(reason) > maxReasonShown)
            reason = Graphemes::firstOf(reason, maxReasonShown - 1) + QStringLiteral("…");
        return L(name + QStringLiteral(" 无法被 ONNX Runtime 加载（") + reason + QStringLiteral("）") + then);
    }
    // The remaining kinds end here, including missing, which the installer substitutes when a
    // check yields no result.
    return L(name + QStringLiteral(" 不是有效的模型文件") + then);
}

qint64 sizeOnDisk(const QString& folder)
{
    return totalSize(folder, requiredFiles());
}

bool allExist(const QString& folder, const QStringList& files)
{
    const QDir dir(folder);
    // Existence alone counts, whatever the content; an empty list gives true.
    return std::all_of(files.begin(), files.end(), [&](const QString& name) { return QFileInfo::exists(dir.filePath(name)); });
}

qint64 totalSize(const QString& folder, const QStringList& files)
{
    const QDir dir(folder);
    qint64 total = 0;
    for (const QString& name : files) {
        const QFileInfo info(dir.filePath(name));
        if (info.exists())
            total += info.size();
    }
    return total;
}

} // namespace TexoModelLocation
