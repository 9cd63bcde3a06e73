/*
 * Feeds pictures to the model's PictureReader from files, the open panel and the clipboard, then
 * checks the picture shown, its source label, the error text and the engine runs that follow.
 * Reading and decoding happen off the main thread, so a test starts a read, waits until
 * isReading() is false and only then looks at the model. A picture that loads starts a
 * recognition, which the test finishes before it loads the next one. Paste retries are timed by
 * the fixture's manual clock while decoding takes real time, so those tests advance the clock and
 * wait for decoding in turn.
 */
#include "ForeignPictureData.h"
#include "ModelFixture.h"

#include "core/Log.h"
#include "core/PictureFile.h"
#include "model/PictureReader.h"

#include <QBuffer>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QThreadPool>
#include <QUrl>

#include <QtEndian>

#include <atomic>
#include <thread>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Clipboard contents that note when their picture data is asked for.
class WatchedMimeData : public QMimeData
{
public:
    // Points at a counter owned by the test, because the clipboard owns this object and
    // retrieveData is const. Null means nothing is counted.
    int* requests = nullptr;

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        // Only requests for the PNG bytes count, so reads of the text label beside them do not
        // disturb the number of attempts.
        if (requests && type == QLatin1String("image/png"))
            ++*requests;
        return QMimeData::retrieveData(type, preferred);
    }
};

// An 8-bit grey PNG of one level, compressed row by row: the picture itself is never in
// memory, so it can be far larger than the program would take.
QByteArray greyPng(int width, int height, uchar level)
{
    // PNG stores its integers with the most significant byte first.
    auto bigEndian = [](quint32 v) {
        QByteArray out(4, Qt::Uninitialized);
        qToBigEndian(v, out.data());
        return out;
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // A chunk is length, type, data and CRC. The length counts the data alone while the CRC also
    // covers the four type bytes: for IHDR the length is 13 and the CRC runs over 17 bytes; for
    // the empty IEND it is 0 and 4.
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type, 4) + data;
        png += bigEndian(quint32(data.size())) + body
               + bigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    // The five bytes after width and height are bit depth 8, colour type 0 (grey), then
    // compression, filter and interlace methods, all 0. Their count is passed explicitly because a
    // string with NUL bytes in it would otherwise be cut at the first one.
    chunk("IHDR", bigEndian(quint32(width)) + bigEndian(quint32(height)) + QByteArray("\x08\x00\x00\x00\x00", 5));

    // Each row is one filter byte followed by one byte per pixel, hence width + 1. Only this first
    // row carries the grey level.
    QByteArray first(width + 1, char(level));
    first[0] = 0; // no filter
    // With filter 2 each byte is added to the one above it, so a row of zeros repeats the row
    // before. A 30000 x 30000 picture needs 900,030,000 bytes of rows, yet only these two buffers
    // of 30001 bytes are ever held.
    const QByteArray rest = QByteArray(1, 2) + QByteArray(width, 0); // "up": the row above again
    // Zeroed so that zlib finds null allocator fields, which deflateInit must be able to read and
    // which select its own allocator.
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    QByteArray idat;
    QByteArray out(1 << 16, Qt::Uninitialized);
    // One pass more than there are rows: the last one, row == height, supplies no input and only
    // asks deflate to finish the stream.
    for (int row = 0; row <= height; ++row) {
        const QByteArray& in = row == 0 ? first : rest;
        // The cast is there because zlib declares next_in without const; deflate only reads from
        // it. On the finishing pass the pointer is set but avail_in is 0, so nothing is read
        // through it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = row < height ? uInt(in.size()) : 0;
        const int flush = row < height ? Z_NO_FLUSH : Z_FINISH;
        // A completely filled output buffer may mean that more is waiting, so deflate is called
        // again until it leaves room. Stopping after one call could lose compressed bytes, above
        // all on the finishing pass.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            // Only the part deflate filled is kept: with 65536 bytes offered and 65000 left over,
            // 536 are appended.
            idat.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", idat);
    chunk("IEND", QByteArray());
    return png;
}

class ImageInputsTest : public ModelFixture
{
protected:
    // The 30 x 12 size is what later tests use to recognise this picture. The format is passed
    // separately from the name, so a file without an extension, such as "scan", is still a real
    // PNG.
    QString writePicture(const QString& name, const char* format = "PNG")
    {
        const QString path = files.filePath(name);
        EXPECT_TRUE(picture(30, 12).save(path, format));
        return path;
    }
    // The content is never a picture, whatever extension the name has.
    QString writeText(const QString& name)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture\n");
        return path;
    }
    static QByteArray pngBytes(const QImage& image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // The clipboard takes ownership of the object, which is why the tests create theirs with new
    // and do not delete them.
    static void setClipboard(QMimeData* mime) { QGuiApplication::clipboard()->setMimeData(mime); }
    // Files are read off the main thread.
    void load(AppModel& m, const QString& path)
    {
        // loadFile only starts the read; the picture or the error is in the model once isReading()
        // is false again. A timeout here ends this helper and marks the test failed, but the
        // calling test goes on.
        m.pictureReader().loadFile(QUrl::fromLocalFile(path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.pictureReader().isReading(); }, 10000)) << path.toStdString();
    }

    // Removed with its contents when the test object goes, so names can be reused from one test to
    // the next.
    QTemporaryDir files;
};

TEST_F(ImageInputsTest, LoadFileRecognisesEveryDecodableFormat)
{
    AppModel& m = makeModel();
    // Serves both as the number of runs before a load and as the index of the run that load
    // starts.
    int runs = 0;
    auto loadNamed = [&](const QString& name, QSize size) {
        load(m, files.filePath(name));
        EXPECT_FALSE(m.errorMessage());
        EXPECT_EQ(m.imageSource(), QStringLiteral("图片 ") + name);
        EXPECT_EQ(m.image().size(), size);
        // Waiting for the new run and finishing it brings the model back to idle; otherwise the
        // next format would load on top of a running recognition.
        ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == runs + 1; }, 2000));
        engines.succeed(runs++, output(QStringLiteral("x")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    };
    for (const char* format : {"PNG", "JPEG", "BMP", "TIFF", "WEBP"}) {
        SCOPED_TRACE(format);
        const QString name = QStringLiteral("f.") + QString::fromLatin1(format).toLower();
        writePicture(name, format);
        loadNamed(name, QSize(30, 12));
    }
    // Qt reads GIF but cannot write it: a one-pixel GIF by hand.
    QFile gif(files.filePath(QStringLiteral("dot.gif")));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b"));
    gif.close();
    loadNamed(QStringLiteral("dot.gif"), QSize(1, 1));
}

TEST_F(ImageInputsTest, UnreadableFileKeepsPictureAndNote)
{
    AppModel& m = makeModel();
    // The last argument is false, so setting this picture starts no recognition and the engine
    // count can stay at 0 to the end.
    m.setImage(picture(), LocalText::of(QStringLiteral("旧的")), false);
    m.setLatex(QStringLiteral("keep"));
    for (const QString& name : {QStringLiteral("photo.heic"), QStringLiteral("missing.png")}) {
        // Two ways to fail: photo.heic exists but holds text, while missing.png is never created.
        // Both must give the same message and leave the picture and latex alone.
        const QString path = name == QStringLiteral("photo.heic") ? writeText(name) : files.filePath(name);
        load(m, path);
        EXPECT_EQ(m.errorMessage(), QStringLiteral("无法读取图片：") + name);
        EXPECT_EQ(m.imageSource(), QStringLiteral("旧的"));
        EXPECT_EQ(m.latex(), QStringLiteral("keep"));
    }
    // Drains the thread pool and the posted events first, so an engine started late would still be
    // counted.
    settle();
    EXPECT_EQ(engines.count(), 0);
}

TEST_F(ImageInputsTest, LargePicturesAreReadScaledToWhatTheEnginesUse)
{
    AppModel& m = makeModel();
    // The longer side is brought down to 4096 and the proportions are kept: 8000 x 2000 is scaled
    // by 4096 / 8000 = 0.512 to 4096 x 1024. At 4096 x 300 the picture is exactly at the limit and
    // keeps its size.
    const struct
    {
        const char* name;
        const char* format;
        QSize size;
        QSize shown;
    } cases[] = {
        {"square.png", "PNG", {6000, 6000}, {4096, 4096}},
        {"wide.jpg", "JPEG", {8000, 2000}, {4096, 1024}},
        {"small.png", "PNG", {4096, 300}, {4096, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(picture(c.size.width(), c.size.height()).save(path, c.format));
        const int before = engines.count();
        load(m, path);
        EXPECT_FALSE(m.errorMessage()) << m.errorMessage().value_or(QString()).toStdString();
        EXPECT_EQ(m.image().size(), c.shown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == before + 1; }, 2000));
        // The engine must receive the scaled picture, not only the view.
        EXPECT_EQ(engines.at(before).image.size(), c.shown);
        engines.succeed(before, output(QStringLiteral("x")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    }
}

// A path from outside may name a FIFO nobody writes: opening it would wait for ever. If the
// read does block, a helper opens the FIFO's other end after a while so that the test ends.
TEST_F(ImageInputsTest, PathsThatNameNoRegularFileAreRefusedWithoutWaiting)
{
    AppModel& m = makeModel();
    const QString fifo = files.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(files.path()).mkdir(QStringLiteral("folder.png"));
    // One byte over the limit, and named like a picture, so that only its size can be the reason
    // for refusing it.
    QFile huge(files.filePath(QStringLiteral("huge.png")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(PictureFile::maxBytes + 1)); // sparse: nothing is written
    huge.close();

    // Both flags are shared between the test's thread and the helper thread, hence atomics.
    std::atomic<bool> done = false;
    std::atomic<bool> rescued = false;
    // Between here and join() nothing may return from the test, because destroying a joinable
    // std::thread ends the program. The loop keeps to that: it uses EXPECT, and the ASSERT inside
    // load() returns only from load().
    std::thread rescuer([&] {
        // Looks at the flag every 10 ms for at most 300 rounds, so a blocked read is released
        // after about three seconds.
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done)
            return;
        rescued = true;
        // With O_NONBLOCK, opening for writing fails at once if nobody has the FIFO open for
        // reading, so the helper cannot get stuck itself. If a reader is blocked, this open lets
        // it go on, and the close then gives it end of file.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), files.filePath(QStringLiteral("folder.png")),
                                huge.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        // Cleared so that each path has to produce its own error and cannot pass on the one
        // before.
        m.setErrorMessage(std::nullopt);
        load(m, path);
        EXPECT_EQ(m.errorMessage(), QStringLiteral("无法读取图片：") + QFileInfo(path).fileName());
    }
    // Must come before join(): otherwise the helper would sit out its three seconds and then
    // report a rescue that was not needed.
    done = true;
    rescuer.join();
    EXPECT_FALSE(rescued) << "reading a FIFO waited for a writer";
    EXPECT_EQ(engines.count(), 0);
}

TEST_F(ImageInputsTest, OpenPanelLoadsChosenFileAndCancelDoesNothing)
{
    AppModel& m = makeModel();
    // The first panel is cancelled (no answer) and the second returns the file. After the cancel
    // there must be neither a picture nor an error.
    dialogs->answers = {std::nullopt, writePicture(QStringLiteral("chosen.png"))};
    m.pictureReader().openFilePanel();
    EXPECT_TRUE(m.image().isNull());
    EXPECT_FALSE(m.errorMessage());
    m.pictureReader().openFilePanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.pictureReader().isReading(); }, 10000));
    EXPECT_EQ(m.imageSource(), QStringLiteral("图片 chosen.png"));
    ASSERT_EQ(dialogs->openRequests.size(), 2);
    EXPECT_EQ(dialogs->openRequests.first().message, QStringLiteral("选择包含公式的图片"));
    // The name filters are joined into one string, so it does not matter how the extensions are
    // spread over the entries.
    const QString filter = dialogs->openRequests.first().nameFilters.join(QLatin1Char(' '));
    for (const char* ext : {"*.png", "*.jpg", "*.jpeg", "*.tiff", "*.heic", "*.gif", "*.bmp", "*.webp"})
        EXPECT_TRUE(filter.contains(QLatin1String(ext))) << ext;
}

TEST_F(ImageInputsTest, FileOnClipboardWinsOverImageData)
{
    const QString path = writePicture(QStringLiteral("clip.png"));
    AppModel& m = makeModel();
    // The paste command comes first, then the key press. Each starts one recognition, so the
    // engine count is 1 after the first pass and 2 after the second.
    for (bool keyPaste : {false, true}) {
        SCOPED_TRACE(keyPaste);
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path)});
        // Its size differs from the file's on purpose: 30 x 12 in the model means the file was
        // taken, 99 x 9 would mean the image data was.
        mime->setImageData(picture(99, 9));
        setClipboard(mime);
        if (keyPaste)
            EXPECT_TRUE(m.pictureReader().pasteImageFromClipboard());
        else
            m.pictureReader().pasteFromClipboard();
        EXPECT_TRUE(m.pictureReader().isReading()); // the file is read off the main thread
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.pictureReader().isReading(); }, 10000));
        EXPECT_EQ(m.imageSource(), QStringLiteral("图片 clip.png"));
        EXPECT_EQ(m.image().size(), QSize(30, 12));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.isRecognizing(); }, 2000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == int(keyPaste) + 1; }, 2000));
        engines.succeed(engines.count() - 1, output(QStringLiteral("x")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    }
}

TEST_F(ImageInputsTest, TextFileOnClipboardIsNoPicture)
{
    const QString path = writeText(QStringLiteral("notes.txt"));
    AppModel& m = makeModel();
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    setClipboard(mime);
    // The key paste turns the file down and returns false. The paste command does try to read it,
    // and its error arrives later, which is why the test waits for it.
    EXPECT_FALSE(m.pictureReader().pasteImageFromClipboard());
    m.pictureReader().pasteFromClipboard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorMessage().has_value(); }, 10000));
    EXPECT_EQ(m.errorMessage(),
              QStringLiteral("读不出剪贴板里的文件「notes.txt」：确认它是一张图片，并且本应用有访问权限"));
    EXPECT_TRUE(m.image().isNull());
}

TEST_F(ImageInputsTest, KeyPasteTakesFilesByNameAndTheNewestPictureWins)
{
    AppModel& m = makeModel();
    // A picture without a picture's name: the key press is left to the editor (deciding by
    // content would mean reading the file on the main thread); the paste command reads it.
    const QString scan = writePicture(QStringLiteral("scan"));
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(scan)});
    setClipboard(mime);
    EXPECT_FALSE(m.pictureReader().pasteImageFromClipboard());
    EXPECT_FALSE(m.pictureReader().isReading());
    m.pictureReader().pasteFromClipboard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.pictureReader().isReading(); }, 10000));
    EXPECT_EQ(m.imageSource(), QStringLiteral("图片 scan"));

    // A file still being read when image data is pasted: the data, newer, stays.
    mime = new QMimeData;
    // The file measures 30 x 12 and the data pasted after it 21 x 7, so the size at the end shows
    // which one stayed.
    mime->setUrls({QUrl::fromLocalFile(writePicture(QStringLiteral("late.png")))});
    setClipboard(mime);
    EXPECT_TRUE(m.pictureReader().pasteImageFromClipboard());
    auto* data = new QMimeData;
    data->setImageData(picture(21, 7));
    setClipboard(data);
    EXPECT_TRUE(m.pictureReader().pasteImageFromClipboard());
    // Waits for the whole pool rather than for isReading(), so that the overtaken file's task has
    // ended too. Its posted result is then delivered, and would replace the newer picture here if
    // it were still accepted.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m.imageSource(), QStringLiteral("剪贴板图片"));
    EXPECT_EQ(m.image().size(), QSize(21, 7));

    // A FIFO with a picture's name is not waited on: after the retries, the error.
    const QString fifo = files.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(fifo)});
    setClipboard(mime);
    m.pictureReader().pasteFromClipboard();
    const QString unreadable = QStringLiteral("读不出剪贴板里的文件「pipe.png」：确认它是一张图片，并且本应用有访问权限");
    EXPECT_TRUE(QTest::qWaitFor([&] { return m.errorMessage() == unreadable; }, 10000));
}

TEST_F(ImageInputsTest, ImageDataWithoutFileIsClipboardPicture)
{
    // The reference is not kept; the loop goes through the fixture's model member.
    makeModel();
    // Each case holds a function instead of finished data, because the clipboard takes ownership
    // of what it is given and needs a new object every time.
    struct Case
    {
        const char* name;
        std::function<QMimeData*()> make;
    };
    const QString missing = files.filePath(QStringLiteral("gone.png"));
    // The third type is not an image/ type and is picked up by the "png" within its name. In the
    // last case the only URL names a file that does not exist, so it is passed over and the bytes
    // beside it are used.
    const Case cases[] = {
        {"imageObject", [] { auto* d = new QMimeData; d->setImageData(picture(21, 7)); return d; }},
        {"pngBytes", [] { auto* d = new QMimeData; d->setData(QStringLiteral("image/png"), pngBytes(picture(21, 7))); return d; }},
        {"unknownTypeWithFragment",
         [] { auto* d = new QMimeData; d->setData(QStringLiteral("application/x-browser-png-data"), pngBytes(picture(21, 7))); return d; }},
        {"missingFileSkipped",
         [missing] {
             auto* d = new QMimeData;
             d->setUrls({QUrl::fromLocalFile(missing)});
             d->setData(QStringLiteral("image/png"), pngBytes(picture(21, 7)));
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setClipboard(c.make());
        // Two levels with different meanings: the outer one is filled when the callback has run,
        // the inner one only if a picture was found. A callback that reports no picture therefore
        // ends the wait and fails the second assertion, not the first.
        std::optional<std::optional<AppModel::PasteImage>> answer;
        model->pictureReader().clipboardPasteImage([&](const std::optional<AppModel::PasteImage>& found) { answer = found; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        const std::optional<AppModel::PasteImage>& paste = *answer;
        ASSERT_TRUE(paste);
        EXPECT_EQ(paste->source.text(), QStringLiteral("剪贴板图片"));
        EXPECT_EQ(paste->image.size(), QSize(21, 7));
    }
}

// A pasted picture is decoded on the thread pool with the bounds of a picture file: the key
// press returns at once, Qt is never asked for its image object (it would decode on the
// main thread, without bounds), and a grey 30000 x 30000 picture that opens from a file
// opens from the clipboard too.
TEST_F(ImageInputsTest, PastedPictureBytesAreDecodedOffTheMainThread)
{
    AppModel& m = makeModel();
    // The large case is 900 million pixels, about 900 MB even at one byte each, and has to come
    // out at 4096 x 4096.
    const struct
    {
        const char* name;
        QByteArray png;
        QSize shown;
        int grey;
    } cases[] = {
        {"small", pngBytes(picture(21, 7, QColor(0x40, 0x40, 0x40))), {21, 7}, 0x40},
        {"grey 30000 x 30000", greyPng(30000, 30000, 0x80), {4096, 4096}, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each case starts with the flag unset.
        bool objectAsked = false;
        auto* mime = new ForeignPictureData(c.png);
        mime->objectAsked = &objectAsked;
        setClipboard(mime);
        const int before = engines.count();
        EXPECT_TRUE(m.pictureReader().pasteImageFromClipboard());
        EXPECT_TRUE(m.pictureReader().isReading()); // back before the picture is decoded
        // The long limit is for the large case, whose 900 million pixels all have to be inflated.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.pictureReader().isReading(); }, 120000));
        EXPECT_FALSE(objectAsked);
        EXPECT_FALSE(m.errorMessage()) << m.errorMessage().value_or(QString()).toStdString();
        EXPECT_EQ(m.imageSource(), QStringLiteral("剪贴板图片"));
        // Fatal on purpose: the pixel read on the next line needs a picture of this size.
        ASSERT_EQ(m.image().size(), c.shown);
        // In the small picture the centre is (10, 3), which lies on the line picture() draws at
        // row 7 / 2 = 3 from x = 2 to 18, so it has the line's grey and not the white ground. The
        // large picture is one grey all over.
        EXPECT_EQ(qGray(m.image().pixel(c.shown.width() / 2, c.shown.height() / 2)), c.grey);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == before + 1; }, 2000));
        EXPECT_EQ(engines.at(before).image.size(), c.shown);
        engines.succeed(before, output(QStringLiteral("x")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    }
    // The same picture from a file.
    const QString path = files.filePath(QStringLiteral("grey.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The very bytes that were pasted, so that any difference in outcome could come only from the
    // way they arrived.
    file.write(cases[1].png);
    file.close();
    m.pictureReader().loadFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.pictureReader().isReading(); }, 120000));
    EXPECT_FALSE(m.errorMessage());
    EXPECT_EQ(m.imageSource(), QStringLiteral("图片 grey.png"));
    EXPECT_EQ(m.image().size(), QSize(4096, 4096));
}

TEST_F(ImageInputsTest, TypeNamesThatLookLikePictures)
{
    struct Case
    {
        QString type;
        bool image;
    };
    // Case does not matter (JPG, HEIC), and a format within a longer name is enough.
    // "application/x-qt-image" is refused although it contains "image": it is Qt's name for its
    // own image object, not for the bytes of a picture file.
    const Case cases[] = {
        {QStringLiteral("image/png"), true},      {QStringLiteral("image/tiff"), true},
        {QStringLiteral("image/jpeg"), true},     {QStringLiteral("image/x-portable-pixmap"), true},
        {QStringLiteral("image/svg+xml"), true},  {QStringLiteral("application/x-qt-JPG"), true},
        {QStringLiteral("public.HEIC"), true},    {QStringLiteral("text/plain"), false},
        {QStringLiteral("text/uri-list"), false}, {QStringLiteral("application/x-qt-image"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureReader::pasteboardTypeLooksLikeImage(c.type), c.image) << c.type.toStdString();
}

TEST_F(ImageInputsTest, PastedTextBecomesNoteAndIsSaved)
{
    // With an entry in history the model starts bound to it, and the pasted text replaces that
    // entry's latex while its engine label stays. With an empty history a new entry is made,
    // labelled as edited by hand. Either way exactly one entry is left.
    for (bool bound : {true, false}) {
        SCOPED_TRACE(bound);
        // The history outlives the model, so the entry from the first pass has to go before the
        // second one starts.
        history.clear();
        if (bound)
            history.add(QStringLiteral("old"), QString(), QStringLiteral("快速识别"));
        AppModel& m = makeModel();
        QGuiApplication::clipboard()->setText(QStringLiteral("\\sqrt{2}"));
        m.pictureReader().pasteFromClipboard();
        EXPECT_EQ(m.latex(), QStringLiteral("\\sqrt{2}"));
        EXPECT_EQ(m.statusMessage(), QStringLiteral("已从剪贴板载入 LaTeX 文本，并保存为一条公式"));
        // The status line already speaks of saving, but the write waits for saveDelay on the
        // manual clock, so the history can be checked only after this step.
        clock.advance(AppModel::saveDelay);
        ASSERT_TRUE(m.selectedHistoryID());
        ASSERT_FALSE(history.items().isEmpty());
        EXPECT_EQ(history.items().first().latex, m.latex());
        ASSERT_EQ(history.items().size(), 1);
        EXPECT_EQ(history.items().first().engine, bound ? QStringLiteral("快速识别") : QStringLiteral("手动编辑"));
    }
}

TEST_F(ImageInputsTest, EmptyClipboardSaysSo)
{
    AppModel& m = makeModel();
    QGuiApplication::clipboard()->setText(QString());
    m.pictureReader().pasteFromClipboard();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("剪贴板里没有图片或文本"));
    EXPECT_FALSE(m.pictureReader().pasteImageFromClipboard());
}

TEST_F(ImageInputsTest, KeyPasteRetriesAt120And380And900Milliseconds)
{
    using std::chrono::milliseconds;
    AppModel& m = makeModel();
    int requests = 0;
    auto* mime = new WatchedMimeData;
    mime->requests = &requests;
    // Offered as PNG but not decodable, so every attempt fails and the whole series of retries is
    // run through. The text type is there to show that the error lists all the types on offer.
    mime->setData(QStringLiteral("image/png"), QByteArray("still being written"));
    mime->setData(QStringLiteral("text/plain"), QByteArray("label"));
    setClipboard(mime);

    // The bytes are taken at once and decoded off the main thread.
    const auto decoded = [&] { return QTest::qWaitFor([&] { return !m.pictureReader().isReading(); }, 10000); };
    // The log is appended to, so its size now marks where this test's own lines begin.
    const qint64 logBefore = QFileInfo(WordBridge::logPath()).size();
    EXPECT_TRUE(m.pictureReader().pasteImageFromClipboard());
    EXPECT_EQ(requests, 1); // at once
    ASSERT_TRUE(decoded());
    // Then at 120, 380 and 900 ms after the key, each time a moment later and not before.
    int attempt = 1;
    for (const milliseconds due : {milliseconds(120), milliseconds(380), milliseconds(900)}) {
        // Stops one millisecond before the retry is due. The steps are 119, then 380 - 120 - 1 =
        // 259, then 900 - 380 - 1 = 519, each followed by a single millisecond. The sum relies on
        // the clock reading zero at the key press.
        clock.advance(due - clock.now() - milliseconds(1));
        EXPECT_EQ(requests, attempt) << due.count();
        // No error may show while a retry is still to come; it appears only after the last one has
        // failed.
        EXPECT_FALSE(m.errorMessage());
        clock.advance(milliseconds(1));
        EXPECT_EQ(requests, ++attempt) << due.count();
        // Each attempt's decoding ends before the clock moves on, so two attempts never overlap.
        ASSERT_TRUE(decoded());
    }
    // Nothing is left on the clock after the third retry, so the series ends there.
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(m.errorMessage(),
              QStringLiteral("剪贴板里那张图读不出来（类型：image/png、text/plain），用「截图」重新截一次更稳"));
    QFile log(WordBridge::logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(logBefore);
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("⌘V 读不出剪贴板里的图，类型：image/png、text/plain")));
    EXPECT_TRUE(m.image().isNull());
}

TEST_F(ImageInputsTest, KeyPastePicksUpLatePicture)
{
    using std::chrono::milliseconds;
    AppModel& m = makeModel();
    auto* mime = new QMimeData;
    // Announces a picture whose bytes are not one yet, so the key press is accepted but its first
    // decoding fails.
    mime->setData(QStringLiteral("image/png"), QByteArray("announced"));
    setClipboard(mime);
    const auto decoded = [&] { return QTest::qWaitFor([&] { return !m.pictureReader().isReading(); }, 10000); };
    EXPECT_TRUE(m.pictureReader().pasteImageFromClipboard());
    ASSERT_TRUE(decoded());
    // 200 ms lies between the first two retries, at 120 and 380, so exactly one of them has run.
    clock.advance(milliseconds(200)); // the first retry finds nothing yet
    ASSERT_TRUE(decoded());
    EXPECT_TRUE(m.image().isNull());

    auto* ready = new QMimeData;
    ready->setData(QStringLiteral("image/png"), pngBytes(picture(33, 11)));
    // Replaces the clipboard's contents between two attempts, so a retry has to read the clipboard
    // afresh rather than go back to the bytes it saw at the key press.
    QGuiApplication::clipboard()->setMimeData(ready);
    // Takes the clock to 200 + 179 = 379 ms, one short of the second retry.
    clock.advance(milliseconds(179));
    EXPECT_TRUE(m.image().isNull());
    clock.advance(milliseconds(1)); // the second retry, 380 ms after the key, finds it
    ASSERT_TRUE(decoded());
    EXPECT_EQ(m.imageSource(), QStringLiteral("剪贴板图片"));
    EXPECT_EQ(m.image().size(), QSize(33, 11));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == 1; }, 2000));
    EXPECT_EQ(clock.pending(), 0); // no later attempt or error after the picture arrived
    EXPECT_FALSE(m.errorMessage());
}

} // namespace
