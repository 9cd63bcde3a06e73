// The typed binding on the real runtime: names, typed outputs, missing inputs, failures.
#include "OrtTestSupport.h"
#include "engines/OrtSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <thread>

namespace {

// Values picked so that the outputs can be worked out by hand: x doubled is 2 to 12, its sum is
// 21, and the ids plus one are 11, 0, 1 and 2^40 + 1. The last id does not fit in 32 bits, so a
// narrowed copy would show. Tests change entries of their own copy of this map to build odd
// inputs.
OrtTensorMap kitInputs()
{
    return {
        {QStringLiteral("x"), OrtTensor::withFloats({2, 3}, {1, 2, 3, 4, 5, 6})},
        {QStringLiteral("ids"), OrtTensor::withInt64s({4}, {10, -1, 0, 1LL << 40})},
        {QStringLiteral("mask"), OrtTensor::withBools({3}, {true, false, true})},
    };
}

// Throws instead of asserting, because the fatal gtest assertions work only in functions that
// return void; gtest reports the exception as a failure of the calling test.
OrtSession openKit(qint32 threads = 1)
{
    auto session = OrtSession::create(OrtTest::kindsModel(), threads);
    if (!session)
        throw std::runtime_error(session.error().errorDescription().toStdString());
    return std::move(session).value();
}

} // namespace

TEST(OrtTensor, ConstructorsAndElementCount)
{
    const OrtTensor f = OrtTensor::withFloats({2, 3}, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(f.type, OrtDataType::Float);
    EXPECT_TRUE(f.int64s.isEmpty() && f.bools.isEmpty());
    EXPECT_EQ(f.elementCount(), 6);
    // An empty shape is a scalar: the product of no dimensions is 1, so one value belongs to it.
    const OrtTensor i = OrtTensor::withInt64s({}, {7});
    EXPECT_EQ(i.type, OrtDataType::Int64);
    EXPECT_EQ(i.elementCount(), 1);
    // One zero dimension empties the tensor whatever the others are: 0 * 5 = 0, matching the empty
    // value list.
    const OrtTensor b = OrtTensor::withBools({0, 5}, {});
    EXPECT_EQ(b.type, OrtDataType::Bool);
    EXPECT_EQ(b.elementCount(), 0);

    // The raw numbers are those of ONNX's own element types, so they are fixed by the format and
    // can't be renumbered here.
    EXPECT_EQ(OrtDataTypes::fromRawValue(1), OrtDataType::Float);
    EXPECT_EQ(OrtDataTypes::fromRawValue(7), OrtDataType::Int64);
    EXPECT_EQ(OrtDataTypes::fromRawValue(9), OrtDataType::Bool);
    // Mostly the direct neighbours of the accepted 1, 7 and 9, plus a negative number; an
    // unsupported type has to come back as nullopt, not as the nearest known one.
    for (qint32 raw : {0, 2, 6, 8, 10, 11, -1})
        EXPECT_EQ(OrtDataTypes::fromRawValue(raw), std::nullopt) << raw;
}

TEST(OrtError, Descriptions)
{
    // The text reports how many paths were tried, not which: three entries give 3, and the empty
    // list below still gives a full sentence with 0.
    const OrtError missing = OrtError::libraryMissing({"/a", "/b", "/c"});
    EXPECT_EQ(missing.kind(), OrtError::Kind::libraryMissing);
    EXPECT_EQ(missing.errorDescription(), QStringLiteral("找不到 ONNX Runtime 动态库（已尝试 3 个位置）"));
    EXPECT_EQ(OrtError::libraryMissing({}).errorDescription(),
              QStringLiteral("找不到 ONNX Runtime 动态库（已尝试 0 个位置）"));
    const OrtError failure = OrtError::failure(QStringLiteral("推理失败: boom"));
    EXPECT_EQ(failure.kind(), OrtError::Kind::failure);
    EXPECT_EQ(failure.errorDescription(), QStringLiteral("推理失败: boom"));
    EXPECT_EQ(failure.localizedDescription(), failure.errorDescription());
}

TEST(OrtSession, NamesInModelOrder)
{
    const OrtSession session = openKit();
    // List comparison depends on order, so this pins the order of the names as well as the names
    // themselves.
    EXPECT_EQ(session.inputNames(), (QStringList{"x", "ids", "mask"}));
    EXPECT_EQ(session.outputNames(), (QStringList{"doubled", "next_ids", "flipped", "total", "nothing", "as_double"}));
}

TEST(OrtSession, RunReturnsTypedOutputs)
{
    const OrtSession session = openKit();
    OrtTensorMap inputs = kitInputs();
    inputs.insert(QStringLiteral("not_an_input"), OrtTensor::withFloats({1}, {0})); // ignored
    const auto result = session.run(inputs);
    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    const OrtTensorMap& out = *result;
    // No output names were passed to run, so the result holds the six outputs the model declares,
    // including those whose element type has no typed form.
    ASSERT_EQ(out.size(), 6);

    EXPECT_EQ(out["doubled"], OrtTensor::withFloats({2, 3}, {2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(out["next_ids"], OrtTensor::withInt64s({4}, {11, 0, 1, (1LL << 40) + 1}));
    // Neither float nor int64: typed float with the shape and no elements.
    EXPECT_EQ(out["flipped"], OrtTensor::withFloats({3}, {}));
    EXPECT_EQ(out["as_double"], OrtTensor::withFloats({4}, {}));
    // Rank 0: an empty shape and one element.
    EXPECT_EQ(out["total"], OrtTensor::withFloats({}, {21}));
    EXPECT_EQ(out["nothing"], OrtTensor::withFloats({0, 3}, {}));
}

TEST(OrtSession, RunForChosenOutputs)
{
    const OrtSession session = openKit();
    // The second argument limits the run to the named outputs. They come back in the map's key
    // order, next_ids before total, not in the order asked for.
    const auto some = session.run(kitInputs(), {"total", "next_ids"});
    ASSERT_TRUE(some) << some.error().errorDescription().toStdString();
    EXPECT_EQ(some->keys(), (QStringList{"next_ids", "total"}));
    EXPECT_EQ((*some)["total"], OrtTensor::withFloats({}, {21}));

    // One unknown name fails the run as a whole; the valid total is not returned on its own. Only
    // the prefix is compared, as the rest of the text is not pinned here.
    const auto unknown = session.run(kitInputs(), {"total", "no_such_output"});
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().errorDescription().startsWith(QStringLiteral("推理失败: ")));
}

TEST(OrtSession, EmptyTensorsAndScalarsGoIn)
{
    const OrtSession session = openKit();
    OrtTensorMap inputs = kitInputs();
    // Zero-length inputs must reach the model with their shape intact: the 3 in {0, 3} comes back
    // in doubled although there are no elements to carry it. The sum over nothing is 0, still as a
    // scalar with one element.
    inputs["x"] = OrtTensor::withFloats({0, 3}, {});
    inputs["ids"] = OrtTensor::withInt64s({0}, {});
    inputs["mask"] = OrtTensor::withBools({0}, {});
    const auto result = session.run(inputs);
    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    EXPECT_EQ((*result)["doubled"], OrtTensor::withFloats({0, 3}, {}));
    EXPECT_EQ((*result)["next_ids"], OrtTensor::withInt64s({0}, {}));
    EXPECT_EQ((*result)["total"], OrtTensor::withFloats({}, {0}));
}

TEST(OrtSession, RunFailures)
{
    const OrtSession session = openKit();
    // With prefixOnly set, the error must start with the given text and go on after it; otherwise
    // the whole message must match.
    struct Case
    {
        const char* what;
        OrtTensorMap inputs;
        QString error;
        bool prefixOnly;
    };
    OrtTensorMap noIds = kitInputs();
    noIds.remove("ids");
    OrtTensorMap onlyX{{"x", kitInputs()["x"]}};
    OrtTensorMap wrongType = kitInputs();
    wrongType["ids"] = OrtTensor::withFloats({4}, {1, 2, 3, 4});
    OrtTensorMap tooFew = kitInputs();
    // The shape asks for 2 * 3 = 6 values and only 3 are given; the mask below errs the other way,
    // with 2 values for a shape of 1.
    tooFew["x"] = OrtTensor::withFloats({2, 3}, {1, 2, 3});
    OrtTensorMap tooMany = kitInputs();
    tooMany["mask"] = OrtTensor::withBools({1}, {true, false});
    OrtTensorMap negative = kitInputs();
    // Six values equal the size of 2 * 3 without the sign, so a count that dropped the minus would
    // let this one through.
    negative["x"] = OrtTensor::withFloats({-2, 3}, {1, 2, 3, 4, 5, 6});
    // Missing inputs are reported one at a time in model order: with ids and mask both absent the
    // message names ids, and with an empty map it names x.
    const Case cases[] = {
        {"second input missing", noIds, "缺少输入 ids", false},
        {"only the first input", onlyX, "缺少输入 ids", false},
        {"no inputs at all", {}, "缺少输入 x", false},
        {"wrong element type", wrongType, "推理失败: ", true},
        {"fewer elements than the shape", tooFew, "输入 x 的元素个数与形状不符", false},
        {"more elements than the shape", tooMany, "输入 mask 的元素个数与形状不符", false},
        {"negative dimension", negative, "输入 x 的元素个数与形状不符", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = session.run(c.inputs);
        // A fatal assertion leaves the whole test, so the cases after a wrongly successful run are
        // not tried; the trace above tells which case it was.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), OrtError::Kind::failure);
        const QString text = result.error().errorDescription();
        if (c.prefixOnly)
            EXPECT_TRUE(text.startsWith(c.error) && text.size() > c.error.size()) << text.toStdString();
        else
            EXPECT_EQ(text, c.error);
    }
    // The session still works after every failure.
    EXPECT_TRUE(session.run(kitInputs()));
}

TEST(OrtSession, CreateFailures)
{
    // A path without a file and a file of junk are both refused by create itself, with the same
    // prefix, so a caller never gets a session that fails only at its first run.
    const QString garbage = OrtTest::junkFile(QStringLiteral("garbage-model.onnx"));
    for (const QString& path : {QStringLiteral("/nonexistent/model.onnx"), garbage}) {
        const auto session = OrtSession::create(path, 1);
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().kind(), OrtError::Kind::failure);
        EXPECT_TRUE(session.error().errorDescription().startsWith(QStringLiteral("加载模型失败: ")))
            << session.error().errorDescription().toStdString();
    }
}

TEST(OrtSession, MovedFromSessionIsReleased)
{
    OrtSession first = openKit();
    OrtSession second = std::move(first);
    // Moving hands over the native handle and leaves null behind. Running the emptied session has
    // to give an error value, as a null handle must not reach the runtime.
    EXPECT_EQ(first.handle(), nullptr);
    EXPECT_NE(second.handle(), nullptr);
    const auto gone = first.run(kitInputs());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().errorDescription(), QStringLiteral("会话已释放"));
    EXPECT_TRUE(second.run(kitInputs()));

    // Move assignment differs from move construction in that the target already owns a session.
    // Afterwards third runs on what second held, and second is empty.
    OrtSession third = openKit();
    third = std::move(second); // releases third's own session
    EXPECT_TRUE(third.run(kitInputs()));
    EXPECT_FALSE(second.run(kitInputs()));
}

TEST(OrtSession, ThreadCountBelowOneIsAccepted)
{
    // Counts of 0 and -1 must neither fail the load nor break a run, so callers need not clamp the
    // number first.
    for (qint32 threads : {0, -1, 1, 4}) {
        const auto session = OrtSession::create(OrtTest::kindsModel(), threads);
        ASSERT_TRUE(session) << threads;
        EXPECT_TRUE(session->run(kitInputs())) << threads;
    }
}

TEST(OrtSession, ParallelRunsOnOneAndOnTwoSessions)
{
    const OrtSession a = openKit(2);
    const OrtSession b = openKit(2);
    // Threads report through a flag instead of assertions. The loop stops at the first bad round,
    // so a later good one can't turn the flag back to true. The scale gives the threads different
    // sums, 21, 42 and 63, all exact as floats, so results swapped between parallel runs would be
    // noticed.
    auto work = [](const OrtSession* s, float scale, bool* ok) {
        for (int round = 0; round < 40 && *ok; ++round) {
            OrtTensorMap inputs = kitInputs();
            for (float& v : inputs["x"].floats)
                v *= scale;
            const auto out = s->run(inputs);
            *ok = out && out->value("total").floats == QList<float>{21 * scale};
        }
    };
    bool ok[3] = {true, true, true};
    // t1 and t3 share session a while t2 uses b, which covers both kinds of overlap. Each thread
    // writes its own array element, and the joins come before the flags are read and before the
    // sessions go out of scope.
    std::thread t1(work, &a, 1.0f, &ok[0]);
    std::thread t2(work, &b, 2.0f, &ok[1]);
    std::thread t3(work, &a, 3.0f, &ok[2]);
    t1.join();
    t2.join();
    t3.join();
    EXPECT_TRUE(ok[0] && ok[1] && ok[2]);
}

TEST(OrtSession, DefaultLibraryPaths)
{
    // The link in /proc gives the directory of the running binary without needing an application
    // object; it ties this test to Linux.
    const QString exeDir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QString vendor = OrtTest::libraryPath(); // the checkout's vendor/onnxruntime
    // Order matters, as the list is compared as a whole: beside the binary, then the installed lib
    // folder, then the vendor copy. The path is cleaned, so a binary in /a/bin gives
    // /a/lib/quillex and not /a/bin/../lib/quillex.
    const QStringList builtIn = {exeDir + "/libonnxruntime.so.1",
                                 QDir::cleanPath(exeDir + "/../lib/quillex/libonnxruntime.so.1"), vendor};

    // A variable that is set but empty counts as unset and must not add an empty path to the list.
    qputenv("QUILLEX_ORT_LIB", "");
    EXPECT_EQ(OrtSession::defaultLibraryPaths(), builtIn);
    // A path from the environment goes in front, and the built-in ones stay behind it as
    // fallbacks.
    qputenv("QUILLEX_ORT_LIB", "/opt/ort/libonnxruntime.so.1");
    EXPECT_EQ(OrtSession::defaultLibraryPaths(), QStringList{"/opt/ort/libonnxruntime.so.1"} + builtIn);
    qunsetenv("QUILLEX_ORT_LIB");
    const QStringList paths = OrtSession::defaultLibraryPaths();
    EXPECT_EQ(paths, builtIn);
    for (const QString& p : paths)
        EXPECT_TRUE(QDir::isAbsolutePath(p) && !p.contains("/../")) << p.toStdString();
}
