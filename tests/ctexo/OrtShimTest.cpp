// The shim's sessions and runs on the real runtime: names, every kind of output record, the
// failures with their prefixes, thread counts and the per-thread error text.
#include "OrtTestSupport.h"
#include "ort_shim.h"

#include <gtest/gtest.h>

#include <QString>

#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The library is bound once for the whole suite, while each test gets a fresh session with one
// thread, so tests share no session.
class OrtShim : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(qlxh_init(OrtTest::libraryPath().toUtf8().constData()), 0) << qlxh_last_error();
    }

    void SetUp() override
    {
        ASSERT_EQ(qlxh_create_session(OrtTest::kindsModel().toUtf8().constData(), 1, &session), 0)
            << qlxh_last_error();
    }

    // GoogleTest calls this even after SetUp has failed; the session is then still null.
    void TearDown() override { qlxh_release_session(session); }

    void* session = nullptr;
};

// The kit model's inputs: x [2, 3], ids [4], mask [3].
struct Inputs
{
    float x[6] = {1, 2, 3, 4, 5, 6};
    int64_t xShape[2] = {2, 3};
    // The last value does not fit in 32 bits, so a narrowing anywhere on the way through would
    // show in next_ids; -1 and 0 check the step across zero.
    int64_t ids[4] = {10, -1, 0, 1LL << 40};
    int64_t idsShape[1] = {4};
    bool mask[3] = {true, false, true};
    int64_t maskShape[1] = {3};

    // The records borrow this object's arrays and shapes, so it must stay alive and in place until
    // the run has returned. The last number in each is the element count, which has to equal the
    // product of the shape: 2 * 3 = 6 for x.
    std::vector<QlxhIO> records()
    {
        return {{"x", QLXH_TYPE_FLOAT, xShape, 2, x, 6},
                {"ids", QLXH_TYPE_INT64, idsShape, 1, ids, 4},
                {"mask", QLXH_TYPE_BOOL, maskShape, 1, mask, 3}};
    }
};

std::vector<int64_t> shapeOf(const QlxhIO& io)
{
    return std::vector<int64_t>(io.shape, io.shape + io.rank);
}

// Each filled output owns two separate buffers, shape and data, while its name stays the caller's.
// The pointers are not reset, so the records must not be read or released again.
void release(std::vector<QlxhIO>& outs)
{
    for (QlxhIO& o : outs) {
        qlxh_free_buffer(const_cast<int64_t*>(o.shape));
        qlxh_free_buffer(o.data);
    }
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // Searching backwards from position 0 can match at the start alone, so a prefix found later in
    // the text does not count.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

TEST_F(OrtShim, NamesInModelOrderFreedThroughTheRuntimesAllocator)
{
    ASSERT_EQ(qlxh_input_count(session), 3);
    ASSERT_EQ(qlxh_output_count(session), 6);
    const char* inputs[] = {"x", "ids", "mask"};
    const char* outputs[] = {"doubled", "next_ids", "flipped", "total", "nothing", "as_double"};
    for (int i = 0; i < 3; ++i) {
        const char* name = qlxh_input_name(session, i);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, inputs[i]);
        qlxh_free_name(name);
    }
    for (int i = 0; i < 6; ++i) {
        const char* name = qlxh_output_name(session, i);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, outputs[i]);
        qlxh_free_name(name);
    }
    // A failing query gives null and leaves the error text alone.
    void* none = nullptr;
    // Puts a known, non-empty error in place first; otherwise a query that cleared the text could
    // not be told from one that left it alone. The indexes below lie just outside the valid range,
    // 3 being one past the last input.
    ASSERT_EQ(qlxh_create_session("/nonexistent.onnx", 1, &none), -1);
    const std::string before = qlxh_last_error();
    EXPECT_EQ(qlxh_input_name(session, 3), nullptr);
    EXPECT_EQ(qlxh_output_name(session, -1), nullptr);
    EXPECT_EQ(qlxh_last_error(), before);
    qlxh_free_name(nullptr);
}

TEST_F(OrtShim, FillsEveryKindOfOutputRecord)
{
    Inputs in;
    auto records = in.records();
    // Outputs are requested by name; everything else starts zeroed, so the values checked below
    // come from the run.
    std::vector<QlxhIO> outs(6, QlxhIO{});
    const char* names[] = {"doubled", "next_ids", "flipped", "total", "nothing", "as_double"};
    for (int i = 0; i < 6; ++i)
        outs[i].name = names[i];

    ASSERT_EQ(qlxh_run(session, records.data(), 3, outs.data(), 6), 0) << qlxh_last_error();
    EXPECT_STREQ(qlxh_last_error(), "");

    const QlxhIO& doubled = outs[0];
    EXPECT_EQ(doubled.type, QLXH_TYPE_FLOAT);
    EXPECT_EQ(shapeOf(doubled), (std::vector<int64_t>{2, 3}));
    ASSERT_EQ(doubled.count, 6);
    const float* f = static_cast<const float*>(doubled.data);
    EXPECT_EQ(std::vector<float>(f, f + 6), (std::vector<float>{2, 4, 6, 8, 10, 12}));

    const QlxhIO& next = outs[1];
    EXPECT_EQ(next.type, QLXH_TYPE_INT64);
    ASSERT_EQ(next.count, 4);
    const int64_t* n = static_cast<const int64_t*>(next.data);
    EXPECT_EQ(std::vector<int64_t>(n, n + 4), (std::vector<int64_t>{11, 0, 1, (1LL << 40) + 1}));

    const QlxhIO& flipped = outs[2];
    EXPECT_EQ(flipped.type, QLXH_TYPE_BOOL);
    ASSERT_EQ(flipped.count, 3);
    // Booleans come back one byte each; widening them to int checks for exactly 0 and 1, here the
    // inverse of true, false, true.
    const unsigned char* b = static_cast<const unsigned char*>(flipped.data);
    EXPECT_EQ(std::vector<int>(b, b + 3), (std::vector<int>{0, 1, 0}));

    // Rank 0: a shape buffer all the same, no dimensions, one element.
    const QlxhIO& total = outs[3];
    EXPECT_EQ(total.rank, 0);
    EXPECT_NE(total.shape, nullptr);
    EXPECT_EQ(total.count, 1);
    // The sum of x: 1 + 2 + 3 + 4 + 5 + 6 = 21.
    EXPECT_EQ(*static_cast<const float*>(total.data), 21.0f);

    // No elements: a one-byte data buffer, count 0, the real shape.
    const QlxhIO& nothing = outs[4];
    EXPECT_EQ(shapeOf(nothing), (std::vector<int64_t>{0, 3}));
    EXPECT_EQ(nothing.count, 0);
    EXPECT_NE(nothing.data, nullptr);

    // Another element type (double, 11): its code and count, a buffer without elements.
    const QlxhIO& other = outs[5];
    EXPECT_EQ(other.type, 11);
    EXPECT_EQ(shapeOf(other), (std::vector<int64_t>{4}));
    EXPECT_EQ(other.count, 4);
    EXPECT_NE(other.data, nullptr);

    release(outs);
}

TEST_F(OrtShim, FailuresCarryTheirPrefixAndLeaveOutputsUnfilled)
{
    Inputs in;

    // The element count does not match the shape: the tensor cannot be made.
    auto shortX = in.records();
    // Shape [2, 3] needs six elements, so a count of 4 is refused before the model runs, which is
    // why the prefix differs from the one for a refused run.
    shortX[0].count = 4;
    // The same record serves the failing calls below, so its null data after each check shows that
    // none of them left a buffer behind.
    QlxhIO out{"doubled", 0, nullptr, 0, nullptr, 0};
    EXPECT_EQ(qlxh_run(session, shortX.data(), 3, &out, 1), -1);
    EXPECT_TRUE(startsWith(qlxh_last_error(), "创建输入张量失败: ")) << qlxh_last_error();
    EXPECT_EQ(out.data, nullptr);

    // The runtime refuses the run: a wrong element type, a missing input, an unknown output.
    auto wrongType = in.records();
    // Four floats do fit shape [4], so this tensor can be made and the refusal comes from the run
    // itself.
    wrongType[1] = {"ids", QLXH_TYPE_FLOAT, in.idsShape, 1, in.x, 4};
    auto missing = in.records();
    missing.pop_back();
    for (auto* records : {&wrongType, &missing}) {
        EXPECT_EQ(qlxh_run(session, records->data(), int(records->size()), &out, 1), -1);
        EXPECT_TRUE(startsWith(qlxh_last_error(), "推理失败: ")) << qlxh_last_error();
        EXPECT_GT(strlen(qlxh_last_error()), strlen("推理失败: ")) << "the runtime's message follows";
        EXPECT_EQ(out.data, nullptr);
    }
    auto good = in.records();
    QlxhIO unknown{"no_such_output", 0, nullptr, 0, nullptr, 0};
    EXPECT_EQ(qlxh_run(session, good.data(), 3, &unknown, 1), -1);
    EXPECT_TRUE(startsWith(qlxh_last_error(), "推理失败: ")) << qlxh_last_error();
    EXPECT_EQ(unknown.data, nullptr);

    EXPECT_EQ(qlxh_run(nullptr, good.data(), 3, &out, 1), -1);

    // A successful call clears the text again.
    ASSERT_EQ(qlxh_run(session, good.data(), 3, &out, 1), 0);
    EXPECT_STREQ(qlxh_last_error(), "");
    // The copy carries the same two pointers, so releasing through the vector frees them once and
    // `out` must not be released as well.
    std::vector<QlxhIO> outs{out};
    release(outs);
}

TEST_F(OrtShim, ModelLoadFailureLeavesTheOutPointerAlone)
{
    const QString garbage = OrtTest::junkFile(QStringLiteral("garbage.onnx"));
    // One path has no file and the other has a file that is no model; both must end in the same
    // prefix.
    for (const QString& path : {QStringLiteral("/nonexistent/model.onnx"), garbage}) {
        // A recognisable non-null value: a shim that wrote null on failure would be caught too.
        void* out = reinterpret_cast<void*>(0x2a);
        EXPECT_EQ(qlxh_create_session(path.toUtf8().constData(), 1, &out), -1);
        EXPECT_TRUE(startsWith(qlxh_last_error(), "加载模型失败: ")) << qlxh_last_error();
        EXPECT_EQ(out, reinterpret_cast<void*>(0x2a));
    }
}

TEST_F(OrtShim, LongErrorsAreCutToTheBufferOnACharacterBoundary)
{
    // The runtime's message repeats the path: make it far longer than the buffer, in
    // three-byte characters so that the cut falls inside one.
    for (int extra = 0; extra < 3; ++extra) {
        QString path = QStringLiteral("/nonexistent/") + QString(extra, QLatin1Char('a'));
        while (path.toUtf8().size() < 3000)
            path += QStringLiteral("模");
        void* out = nullptr;
        ASSERT_EQ(qlxh_create_session(path.toUtf8().constData(), 1, &out), -1);
        const std::string error = qlxh_last_error();
        EXPECT_LT(error.size(), 2048u);
        EXPECT_GT(error.size(), 2040u);
        // Decoding turns a broken sequence into a replacement character, which encodes to
        // different bytes, so the round trip matches only if no character was split.
        const QString decoded = QString::fromUtf8(error.data(), qsizetype(error.size()));
        EXPECT_EQ(decoded.toUtf8().toStdString(), error) << "whole characters only";
    }
}

TEST_F(OrtShim, ThreadCountBelowOneMeansFour)
{
    // The runtime's intra-op pool keeps threads - 1 workers while the session lives.
    auto workersFor = [](int threads) {
        // Compared with a count taken just before, so threads that already exist do not matter.
        // The second count must come before the release, which ends the workers.
        const int before = OrtTest::threadCount();
        void* s = nullptr;
        EXPECT_EQ(qlxh_create_session(OrtTest::kindsModel().toUtf8().constData(), threads, &s), 0);
        const int added = OrtTest::threadCount() - before;
        qlxh_release_session(s);
        return added;
    };
    const int four = workersFor(4);
    EXPECT_EQ(four, 3);
    EXPECT_EQ(workersFor(1), 0);
    // Zero and negative counts are held to the measured result for four, three added threads.
    EXPECT_EQ(workersFor(0), four);
    EXPECT_EQ(workersFor(-3), four);
}

TEST_F(OrtShim, ErrorTextBelongsToTheCallingThread)
{
    // Neither thread reads its text until both calls have returned. With one shared buffer both
    // would then read the same message, and one of the two prefix checks would fail.
    std::barrier bothFailed(2);
    std::string loadError;
    std::string runError;
    std::thread loader([&] {
        void* out = nullptr;
        qlxh_create_session("/nonexistent/model.onnx", 1, &out);
        bothFailed.arrive_and_wait();
        loadError = qlxh_last_error();
    });
    std::thread runner([&] {
        Inputs in;
        auto records = in.records();
        // Drops mask, so the run is refused while the other thread fails at loading.
        records.pop_back();
        QlxhIO out{"doubled", 0, nullptr, 0, nullptr, 0};
        qlxh_run(session, records.data(), 2, &out, 1);
        bothFailed.arrive_and_wait();
        runError = qlxh_last_error();
    });
    loader.join();
    runner.join();
    EXPECT_TRUE(startsWith(loadError, "加载模型失败: ")) << loadError;
    EXPECT_TRUE(startsWith(runError, "推理失败: ")) << runError;
}

TEST_F(OrtShim, SessionsRunInParallel)
{
    void* other = nullptr;
    // Two threads here against the fixture's one, so the parallel runs also differ in their
    // session settings.
    ASSERT_EQ(qlxh_create_session(OrtTest::kindsModel().toUtf8().constData(), 2, &other), 0);
    auto work = [](void* s, float scale, bool* ok) {
        for (int round = 0; round < 50 && *ok; ++round) {
            Inputs in;
            // Scaling x scales the total, so the sessions expect different answers, 21 and 63, and
            // a mix-up between them would show. Both are small whole numbers that a float holds
            // exactly, hence the plain equality.
            for (float& v : in.x)
                v *= scale;
            auto records = in.records();
            QlxhIO out{"total", 0, nullptr, 0, nullptr, 0};
            if (qlxh_run(s, records.data(), 3, &out, 1) != 0) {
                *ok = false;
                break;
            }
            *ok = *static_cast<const float*>(out.data) == 21.0f * scale;
            // Freed after the comparison above has read the data, and in every successful round,
            // since each run hands out new buffers.
            qlxh_free_buffer(const_cast<int64_t*>(out.shape));
            qlxh_free_buffer(out.data);
        }
    };
    bool okA = true;
    bool okB = true;
    std::thread a(work, session, 1.0f, &okA);
    std::thread b(work, other, 3.0f, &okB);
    a.join();
    b.join();
    // Released after both joins, because the second thread uses this session until it ends. The
    // flags are likewise read only then, so they need no lock.
    qlxh_release_session(other);
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}
