#pragma once

#include "l10n/LocalText.h"
#include "model/ModelServices.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class FileDialogs;
class QMimeData;
class Scheduler;

// Brings pictures into the model: picture files (read and decoded off the main thread, only
// regular files, only the newest picture lands), the open panel, the clipboard's files (read
// like any picture file), image data (decoded off the main thread with the same bounds) or
// text (the picture paste retried while a program is late to fill the clipboard) and the
// screen region capture. A picture read is handed on by pictureRead(), clipboard text by
// textPasted(). Main thread only.
class PictureReader : public QObject
{
    Q_OBJECT

public:
    // A picture a paste should use, with the source text shown beside it.
    struct PasteImage
    {
        QImage image;
        LocalText source;
    };

    // Waited one after another: the attempts fall about 120, 380 and 900 ms after the key.
    static constexpr std::chrono::milliseconds pasteRetryDelays[] = {
        std::chrono::milliseconds(120), std::chrono::milliseconds(260), std::chrono::milliseconds(520)};

    PictureReader(std::shared_ptr<FileDialogs> dialogs, ModelServices::RegionCapture beginCapture,
                  std::shared_ptr<Scheduler> scheduler, QObject* parent = nullptr);

    void loadFile(const QUrl& url);
    // The picture in dropped data (the bytes of its first picture type, else a picture it
    // holds decoded), decoded off the main thread; only the newest picture lands.
    void loadPictureData(const QMimeData* data, const LocalText& source);
    bool isReading() const { return m_load != m_loadLanded; }
    // A picture file still being read will not land.
    void abandon() { m_loadLanded = ++m_load; }
    void openFilePanel();
    void captureRegion();
    void pasteFromClipboard();
    bool pasteImageFromClipboard();

    using PasteAnswer = std::function<void(const std::optional<PasteImage>&)>;

    static QList<QUrl> clipboardFileURLs();
    // The picture the clipboard holds already decoded, when no type offers a picture's bytes.
    static QImage clipboardImage();
    // The first picture the clipboard's types decode to, decoded on the calling thread.
    static QImage clipboardImageData();
    // The clipboard's first readable picture file, else its picture data (the bytes of its
    // picture types, else a picture it holds decoded). Answered at once when there is
    // nothing to read; pictures are read off the main thread and answered later on it,
    // unless a newer picture read has begun by then.
    void clipboardPasteImage(PasteAnswer answer);
    static bool pasteboardTypeLooksLikeImage(const QString& type);
    static bool clipboardLooksLikeImage();

signals:
    // A picture to show and recognise, with the text naming where it came from.
    void pictureRead(const QImage& picture, const LocalText& source);
    // LaTeX text pasted in place of a picture, to become the note and be saved.
    void textPasted(const QString& text);
    void status(const QString& text);
    void alert(const QString& message);

private:
    void findPicture(const QList<QUrl>& files, PasteAnswer answer);
    void readClipboardData(PasteAnswer answer);
    void decodeClipboardType(const QStringList& types, qsizetype index, PasteAnswer answer);
    // Hands the decoded picture to `then`, unless a newer picture read has begun by then.
    void land(const QFuture<QImage>& decoding, std::function<void(const QImage&)> then);
    static bool clipboardHoldsImage();
    void show(const PasteImage& paste);
    // `pressed`: the scheduler's time of the key press the attempts count from.
    void retryPaste(int attempt, std::chrono::milliseconds pressed);

    std::shared_ptr<FileDialogs> m_dialogs;
    ModelServices::RegionCapture m_beginCapture;
    std::shared_ptr<Scheduler> m_scheduler;
    quint64 m_load = 0;
    quint64 m_loadLanded = 0;
};
