/*
 * Hands ContentView hand-built QMimeData and follows the result into the model, the recognition
 * engines and the history. handleDrop answers at once whether it takes the data, while reading and
 * recognition come later, so tests wait on the event loop before they look at the engines or the
 * error message. A refused drop must leave both the image and the engine count untouched. The last
 * two tests leave the drop data aside and cover the overlay's state and the delayed saving of
 * edits.
 */
#include "ForeignPictureData.h"
#include "ModelFixture.h"

#include "l10n/L10n.h"
#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "stores/HistoryStore.h"
#include "ui/DropOverlay.h"
#include "views/ContentView.h"

#include <QBuffer>
#include <QMimeData>

namespace {

// Members of this class are destroyed before those of ModelFixture, and view before files, as it
// is declared last.
class DropTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        // The model has to exist first, since the view is built on a reference to it.
        makeModel();
        view = std::make_unique<ContentView>(*model);
    }

    // Saves a picture of the given size in the temporary folder, in the format that the name's
    // suffix selects, and returns its local file URL. A failed save is recorded but does not stop
    // the test.
    QUrl writePicture(const QString& name, QSize size)
    {
        const QString path = files.filePath(name);
        EXPECT_TRUE(picture(size.width(), size.height()).save(path));
        return QUrl::fromLocalFile(path);
    }

    QTemporaryDir files;
    std::unique_ptr<ContentView> view;
};

} // namespace

TEST_F(DropTest, NothingUsableIsRefused)
{
    QMimeData empty;
    EXPECT_FALSE(ContentView::acceptsDrop(&empty));
    EXPECT_FALSE(view->handleDrop(&empty));
    // A drop without data is refused like an empty one, not dereferenced.
    EXPECT_FALSE(view->handleDrop(nullptr));

    QMimeData text;
    text.setText(QStringLiteral("\\frac{a}{b}"));
    EXPECT_FALSE(ContentView::acceptsDrop(&text)) << "plain text is refused when the drag enters";
    EXPECT_FALSE(view->handleDrop(&text));

    QMimeData remote;
    // A web address is not a local file, so it is refused even though its path ends like a
    // picture.
    remote.setUrls({QUrl(QStringLiteral("https://example.org/a.png"))});
    EXPECT_FALSE(view->handleDrop(&remote));
    EXPECT_TRUE(model->image().isNull());
    EXPECT_EQ(engines.count(), 0);
}

TEST_F(DropTest, OnlyTheFirstOfSeveralPicturesIsRecognised)
{
    QMimeData three;
    // The sizes differ so that the image reaching the engine tells which file was taken: 64 by 20
    // can just be one.png.
    three.setUrls({writePicture(QStringLiteral("one.png"), {64, 20}), writePicture(QStringLiteral("two.png"), {30, 30}),
                   writePicture(QStringLiteral("three.png"), {50, 10})});
    EXPECT_TRUE(ContentView::acceptsDrop(&three));
    EXPECT_TRUE(view->handleDrop(&three));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == 1; }, 3000));
    EXPECT_EQ(engines.at(0).image.size(), QSize(64, 20));
    EXPECT_EQ(model->imageSource(), L(QStringLiteral("拖入的图片")));
    // Finishing the first recognition gives a queued second picture its chance to start; the count
    // still being 1 afterwards shows that none was waiting.
    engines.succeed(0, output(QStringLiteral("x")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRecognizing(); }, 2000));
    EXPECT_EQ(engines.count(), 1);
}

TEST_F(DropTest, PictureDataIsADroppedPicture)
{
    QMimeData data;
    data.setImageData(picture(33, 11));
    EXPECT_TRUE(view->handleDrop(&data));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == 1; }, 3000));
    EXPECT_EQ(model->image().size(), QSize(33, 11));
    EXPECT_EQ(model->imageSource(), L(QStringLiteral("拖入的图片")));
}

// Decoded off the main thread from its bytes and fitted like a picture file.
TEST_F(DropTest, DroppedPictureBytesAreDecodedOffTheMainThread)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Wider than the limit on purpose: fitting 6000 to 4096 scales the height to 30 * 4096 / 6000
    // = 20.48, hence the expected 4096 by 20.
    picture(6000, 30).save(&buffer, "PNG");
    bool objectAsked = false;
    ForeignPictureData data(png);
    // The flag lives in the test so it can be read after the drop; it must still be false at the
    // end, meaning the picture came from the encoded bytes and not from a ready-made image object.
    data.objectAsked = &objectAsked;
    EXPECT_TRUE(ContentView::acceptsDrop(&data));
    EXPECT_TRUE(view->handleDrop(&data));
    // Checked before the event loop runs again: the read is still pending when handleDrop returns.
    EXPECT_TRUE(model->pictureReader().isReading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == 1; }, 10000));
    EXPECT_EQ(model->image().size(), QSize(4096, 20));
    EXPECT_EQ(engines.at(0).image.size(), QSize(4096, 20));
    EXPECT_EQ(model->imageSource(), L(QStringLiteral("拖入的图片")));
    EXPECT_FALSE(objectAsked);
}

TEST_F(DropTest, AFileThatIsNoPictureIsReportedByName)
{
    const QString path = files.filePath(QStringLiteral("x.txt"));
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    // Closing flushes the buffered text to disk before the drop makes the model read the file.
    text.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    EXPECT_TRUE(view->handleDrop(&data)) << "a file URL is taken, and loadFile reports it";
    // The error arrives after handleDrop has returned. ASSERT ends the test on a timeout, so the
    // optional is not dereferenced while empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->errorMessage().has_value(); }, 3000));
    EXPECT_EQ(*model->errorMessage(), L(QStringLiteral("无法读取图片：x.txt")));
    EXPECT_EQ(engines.count(), 0);
}

TEST_F(DropTest, TheOverlayFollowsTheDragAndLetsEventsThrough)
{
    view->resize(1240, 738);
    // A child widget reports itself visible just when its window is shown, so without this the
    // check after targeting would fail.
    view->show();
    EXPECT_FALSE(view->dropOverlay()->isVisible());
    view->setDropTargeted(true);
    EXPECT_TRUE(view->dropOverlay()->isVisible());
    // geometry() is in the parent's coordinates and rect() starts at 0,0, so the overlay must fill
    // the detail column from its top left corner.
    EXPECT_EQ(view->dropOverlay()->geometry(), view->detailColumn()->rect());
    EXPECT_TRUE(view->dropOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(view->dropOverlay()->text(), L(QStringLiteral("松手就开始识别")));
    view->setDropTargeted(false);
    EXPECT_FALSE(view->dropOverlay()->isVisible());
}

// (The edit rule lives with the drop target in the root view.)
TEST_F(DropTest, EditsAreSavedAsANoteAfterThePause)
{
    model->setLatex(QStringLiteral("a^2"));
    // Moves the clock on by the whole pause instead of waiting for it.
    clock.advance(AppModel::saveDelay);
    ASSERT_TRUE(model->selectedHistoryID().has_value());
    ASSERT_FALSE(history.items().isEmpty());
    EXPECT_EQ(history.items().first().latex, QStringLiteral("a^2"));
    // Taken before the second record is added, so the final count + 1 is that record alone:
    // editing it has to update it in place and not create another.
    const qsizetype count = history.items().size();

    // Loading a record replaces the text without counting as an edit.
    const HistoryItem other = history.add(QStringLiteral("b"), QString(), QStringLiteral("快速识别"), QImage());
    model->noteSession().selectHistory(other);
    EXPECT_EQ(model->latex(), QStringLiteral("b"));
    model->setLatex(QStringLiteral("b+c"));
    clock.advance(AppModel::saveDelay);
    const auto& items = history.items();
    // Looked up by id, so the check does not depend on where the edited record stands in the list.
    ASSERT_TRUE(std::any_of(items.begin(), items.end(), [&](const HistoryItem& i) { return i.id == other.id && i.latex == QStringLiteral("b+c"); }));
    EXPECT_EQ(history.items().size(), count + 1);
}
