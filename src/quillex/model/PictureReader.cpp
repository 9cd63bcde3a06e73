#include "model/PictureReader.h"

#include "core/FutureWatch.h"
#include "core/Log.h"
#include "core/NativePath.h"
#include "core/PictureFile.h"
#include "core/Scheduler.h"
#include "l10n/L10n.h"
#include "platform/FileDialogs.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>

#include <sys/stat.h>

namespace {

bool mimeTypeIsImage(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& name) { return name.startsWith(QLatin1String("image/")); });
}

const QMimeData* clipboardData()
{
    return QGuiApplication::clipboard()->mimeData();
}

QString openPanelFilter()
{
    return QStringLiteral("*.png *.jpg *.jpeg *.tif *.tiff *.heic *.heif *.gif *.bmp *.webp");
}

// The first of the clipboard's files that holds a picture, read off the main thread.
struct FilePicture
{
    QImage picture;
    QString name;
    bool anyExists = false; // when none held a picture
};

FilePicture firstPictureFile(const QList<QUrl>& urls)
{
    FilePicture found;
    for (const QUrl& url : urls) {
        found.picture = PictureFile::read(NativePath::fromURL(url));
        if (!found.picture.isNull()) {
            found.name = url.fileName();
            return found;
        }
    }
    found.anyExists = std::any_of(urls.begin(), urls.end(), [](const QUrl& url) {
        struct stat st {};
        return ::stat(NativePath::encode(NativePath::fromURL(url)).constData(), &st) == 0;
    });
    return found;
}

// The picture in a clipboard type's bytes, bounded as a picture file is.
QImage decodeBytes(QByteArray bytes)
{
    if (bytes.size() > PictureFile::maxBytes)
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return PictureFile::decode(&buffer);
}

// The clipboard's types that name a picture, in its order.
QStringList clipboardPictureTypes()
{
    QStringList types;
    const QMimeData* mime = clipboardData();
    if (!mime)
        return types;
    for (const QString& type : mime->formats()) {
        if (PictureReader::pasteboardTypeLooksLikeImage(type))
            types.append(type);
    }
    return types;
}

// A picture the clipboard holds already decoded (one put there by this program). Asked
// only when no type offers a picture's bytes: for another program's clipboard Qt would
// decode those bytes here, on the main thread, without bounds.
QImage clipboardHeldImage()
{
    const QMimeData* mime = clipboardData();
    if (!mime || !mime->hasImage())
        return {};
    return qvariant_cast<QImage>(mime->imageData());
}

} // namespace

PictureReader::PictureReader(std::shared_ptr<FileDialogs> dialogs, ModelServices::RegionCapture beginCapture,
                             std::shared_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent), m_dialogs(std::move(dialogs)), m_beginCapture(std::move(beginCapture)),
      m_scheduler(std::move(scheduler))
{
}

void PictureReader::loadFile(const QUrl& url)
{
    // The path comes from outside: it is read and decoded on the thread pool, and only the
    // newest load lands.
    const quint64 serial = ++m_load;
    const QString name = url.fileName();
    // The name's own bytes: one that is not UTF-8 opens too.
    const QFuture<QImage> reading = url.isLocalFile() ? QtConcurrent::run(&PictureFile::read, NativePath::fromURL(url))
                                                      : QtFuture::makeReadyFuture(QImage());
    whenFinished(this, reading, [this, serial, name](const QFuture<QImage>& done) {
        if (serial != m_load)
            return;
        m_loadLanded = serial;
        const QImage picture = resultOf(done).value_or(QImage());
        if (picture.isNull()) {
            emit alert(L(QStringLiteral("无法读取图片：") + name));
            return;
        }
        emit pictureRead(picture, LocalText::of(QStringLiteral("图片 ") + name));
    });
}

void PictureReader::openFilePanel()
{
    const auto path = m_dialogs->chooseFileToOpen({L(QStringLiteral("选择包含公式的图片")), QStringList{openPanelFilter()}});
    if (path)
        loadFile(QUrl::fromLocalFile(*path));
}

void PictureReader::captureRegion()
{
    QPointer<PictureReader> self(this);
    m_beginCapture([self](const QImage& picture) {
        if (self && !picture.isNull())
            emit self->pictureRead(picture, LocalText::of(QStringLiteral("屏幕选区")));
    });
}

QList<QUrl> PictureReader::clipboardFileURLs()
{
    QList<QUrl> files;
    const QMimeData* mime = clipboardData();
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

QImage PictureReader::clipboardImage()
{
    return clipboardPictureTypes().isEmpty() ? PictureFile::fitted(clipboardHeldImage()) : QImage();
}

QImage PictureReader::clipboardImageData()
{
    const QMimeData* mime = clipboardData();
    for (const QString& type : clipboardPictureTypes()) {
        const QImage picture = decodeBytes(mime->data(type));
        if (!picture.isNull())
            return picture;
    }
    return QImage();
}

void PictureReader::clipboardPasteImage(PasteAnswer answer)
{
    findPicture(clipboardFileURLs(), std::move(answer));
}

void PictureReader::findPicture(const QList<QUrl>& files, PasteAnswer answer)
{
    if (files.isEmpty()) {
        readClipboardData(std::move(answer));
        return;
    }
    // Paths from outside: read and decoded on the thread pool like any picture file, and
    // dropped when a newer picture has come in the meantime.
    const quint64 serial = ++m_load;
    whenFinished(this, QtConcurrent::run(&firstPictureFile, files),
                 [this, serial, answer = std::move(answer)](const QFuture<FilePicture>& done) {
                     if (serial != m_load)
                         return;
                     m_loadLanded = serial;
                     const FilePicture file = resultOf(done).value_or(FilePicture{});
                     if (!file.picture.isNull())
                         answer(PasteImage{file.picture, LocalText::of(QStringLiteral("图片 ") + file.name)});
                     else if (file.anyExists)
                         answer(std::nullopt); // a file that is no picture wins over image data beside it
                     else
                         readClipboardData(answer);
                 });
}

void PictureReader::readClipboardData(PasteAnswer answer)
{
    const QStringList types = clipboardPictureTypes();
    if (types.isEmpty()) {
        // A picture already in memory costs nothing to take, but fitting a large one does.
        const QImage held = clipboardHeldImage();
        if (held.isNull()) {
            answer(std::nullopt);
            return;
        }
        land(QtConcurrent::run(&PictureFile::fitted, held), [answer](const QImage& picture) {
            answer(picture.isNull() ? std::nullopt
                                    : std::optional(PasteImage{picture, LocalText::of(QStringLiteral("剪贴板图片"))}));
        });
        return;
    }
    decodeClipboardType(types, 0, std::move(answer));
}

void PictureReader::decodeClipboardType(const QStringList& types, qsizetype index, PasteAnswer answer)
{
    // The bytes can only be taken here, on the main thread; one type at a time, since each
    // may be large (a bitmap of a big picture) and the first usually decodes.
    QByteArray bytes;
    while (index < types.size() && bytes.isEmpty()) {
        const QMimeData* mime = clipboardData();
        bytes = mime ? mime->data(types.at(index)) : QByteArray();
        ++index;
    }
    if (bytes.isEmpty()) {
        answer(std::nullopt);
        return;
    }
    land(QtConcurrent::run(&decodeBytes, bytes), [this, types, index, answer](const QImage& picture) {
        if (picture.isNull())
            decodeClipboardType(types, index, answer);
        else
            answer(PasteImage{picture, LocalText::of(QStringLiteral("剪贴板图片"))});
    });
}

void PictureReader::land(const QFuture<QImage>& decoding, std::function<void(const QImage&)> then)
{
    // Like a picture file: only the newest read lands.
    const quint64 serial = ++m_load;
    whenFinished(this, decoding, [this, serial, then = std::move(then)](const QFuture<QImage>& done) {
        if (serial != m_load)
            return;
        m_loadLanded = serial;
        then(resultOf(done).value_or(QImage()));
    });
}

void PictureReader::loadPictureData(const QMimeData* data, const LocalText& source)
{
    // Only the bytes are taken here (a drop's data lasts as long as the drop); they are
    // decoded like the clipboard's. Nothing to be made of them changes nothing.
    QByteArray bytes;
    const QStringList types = data->formats();
    for (const QString& type : types) {
        if (pasteboardTypeLooksLikeImage(type) && !(bytes = data->data(type)).isEmpty())
            break;
    }
    QFuture<QImage> decoding;
    if (!bytes.isEmpty())
        decoding = QtConcurrent::run(&decodeBytes, bytes);
    else if (data->hasImage())
        decoding = QtConcurrent::run(&PictureFile::fitted, qvariant_cast<QImage>(data->imageData()));
    else
        return;
    land(decoding, [this, source](const QImage& picture) {
        if (!picture.isNull())
            emit pictureRead(picture, source);
    });
}

void PictureReader::show(const PasteImage& paste)
{
    // The newest picture wins over files still being read.
    abandon();
    emit pictureRead(paste.image, paste.source);
}

bool PictureReader::pasteboardTypeLooksLikeImage(const QString& type)
{
    if (type == QLatin1String("image/tiff") || type == QLatin1String("image/png"))
        return true;
    static const QMimeDatabase database;
    if (mimeTypeIsImage(database.mimeTypeForName(type)))
        return true;
    const QString lower = type.toLower();
    static const char* const fragments[] = {"png", "tiff", "jpeg", "jpg", "webp", "heic", "bmp", "gif"};
    return std::any_of(std::begin(fragments), std::end(fragments),
                       [&](const char* fragment) { return lower.contains(QLatin1String(fragment)); });
}

bool PictureReader::clipboardLooksLikeImage()
{
    static const QMimeDatabase database;
    for (const QUrl& url : clipboardFileURLs()) {
        if (mimeTypeIsImage(database.mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension)))
            return true;
    }
    const QMimeData* mime = clipboardData();
    if (!mime)
        return false;
    const QStringList types = mime->formats();
    return std::any_of(types.begin(), types.end(), [](const QString& type) { return pasteboardTypeLooksLikeImage(type); });
}

void PictureReader::pasteFromClipboard()
{
    const QList<QUrl> files = clipboardFileURLs();
    findPicture(files, [this, firstFile = files.isEmpty() ? std::optional<QString>() : files.first().fileName()](
                           const std::optional<PasteImage>& paste) {
        if (paste) {
            show(*paste);
            return;
        }
        if (firstFile) {
            emit alert(L(QStringLiteral("读不出剪贴板里的文件「") + *firstFile
                                      + QStringLiteral("」：确认它是一张图片，并且本应用有访问权限")));
            return;
        }
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.isEmpty()) {
            emit textPasted(text);
            emit status(L(QStringLiteral("已从剪贴板载入 LaTeX 文本，并保存为一条公式")));
            return;
        }
        emit alert(L(QStringLiteral("剪贴板里没有图片或文本")));
    });
}

bool PictureReader::pasteImageFromClipboard()
{
    const QList<QUrl> files = clipboardFileURLs();
    // Pictures are read off the main thread, so whether the key press is taken goes by the
    // files' names and the clipboard's types alone.
    if (!clipboardLooksLikeImage() && !(files.isEmpty() && clipboardHoldsImage()))
        return false;
    const std::chrono::milliseconds pressed = m_scheduler->now();
    findPicture(files, [this, pressed](const std::optional<PasteImage>& paste) {
        if (paste)
            show(*paste);
        else
            retryPaste(0, pressed); // some programs fill the clipboard a moment after announcing a picture
    });
    return true;
}

bool PictureReader::clipboardHoldsImage()
{
    const QMimeData* mime = clipboardData();
    return mime && mime->hasImage();
}

void PictureReader::retryPaste(int attempt, std::chrono::milliseconds pressed)
{
    constexpr int attempts = int(std::size(pasteRetryDelays));
    if (attempt == attempts) {
        const QMimeData* mime = clipboardData();
        const QString types = mime ? mime->formats().join(QStringLiteral("、")) : QString();
        WordBridge::log(QStringLiteral("⌘V 读不出剪贴板里的图，类型：") + types);
        emit alert(L(QStringLiteral("剪贴板里那张图读不出来（类型：") + types
                                  + QStringLiteral("），用「截图」重新截一次更稳")));
        return;
    }
    // The attempts keep their times after the key, however long a decoding took.
    std::chrono::milliseconds due = pressed;
    for (int i = 0; i <= attempt; ++i)
        due += pasteRetryDelays[i];
    const auto delay = std::max(std::chrono::milliseconds(0), due - m_scheduler->now());
    m_scheduler->after(delay, this, [this, attempt, pressed] {
        clipboardPasteImage([this, attempt, pressed](const std::optional<PasteImage>& paste) {
            if (paste)
                show(*paste);
            else
                retryPaste(attempt + 1, pressed);
        });
    });
}
