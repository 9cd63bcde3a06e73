// The shim's one-time binding, in a process that starts unbound: every way a library can fail
// leaves the module unbound and the library closed, a good library then binds, and a later
// library never replaces it.
#include "OrtTestSupport.h"
#include "ort_shim.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

bool isLoaded(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

bool unbound()
{
    void* session = reinterpret_cast<void*>(0x1);
    const bool refused = qlxh_create_session("/nonexistent.onnx", 1, &session) == -1
        && std::string(qlxh_last_error()) == "未初始化" && session == reinterpret_cast<void*>(0x1);
    QlxhIO out{};
    return refused && qlxh_run(reinterpret_cast<void*>(0x1), nullptr, 0, &out, 0) == -1
        && std::string(qlxh_last_error()) == "未初始化";
}

} // namespace

TEST(OrtShimInit, FailuresLeaveTheModuleUnboundUntilAGoodLibraryBindsForGood)
{
    // Before any binding, the queries and the release touch nothing (a bogus session would crash).
    void* bogus = reinterpret_cast<void*>(0x1);
    qlxh_release_session(bogus);
    qlxh_release_session(nullptr);
    EXPECT_EQ(qlxh_input_count(bogus), 0);
    EXPECT_EQ(qlxh_output_count(bogus), 0);
    EXPECT_EQ(qlxh_input_name(bogus, 0), nullptr);
    EXPECT_EQ(qlxh_output_name(bogus, 0), nullptr);
    EXPECT_TRUE(unbound());

    const std::string text = OrtTest::junkFile(QStringLiteral("not-a-library.so")).toStdString();

    struct Case
    {
        const char* path;
        std::string error; // exact, or a prefix when `prefixOnly`
        bool prefixOnly;
    };
    const Case cases[] = {
        {"/nonexistent/libonnxruntime.so.1", "dlopen 失败: ", true},
        {text.c_str(), "dlopen 失败: ", true},
        {FAKE_ORT_NO_SYMBOL, "缺少符号 OrtGetApiBase", false},
        {FAKE_ORT_NO_BASE, "OrtGetApiBase 返回空", false},
        {FAKE_ORT_OLD, "API 版本 19 不可用（动态库版本过旧，需 ≥ 1.19）", false},
        {FAKE_ORT_ENV_FAILS, "创建运行环境失败: fake environment refused", false},
        // A failed environment leaves nothing behind: the same library fails the same way again.
        {FAKE_ORT_ENV_FAILS, "创建运行环境失败: fake environment refused", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(qlxh_init(c.path), -1);
        const std::string error = qlxh_last_error();
        if (c.prefixOnly) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_GT(error.size(), c.error.size()) << "the loader's reason follows";
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_FALSE(isLoaded(c.path)) << "closed again";
        EXPECT_TRUE(unbound());
    }

    // Telemetry is switched off even when the environment says otherwise.
    setenv("ORT_DISABLE_TELEMETRY", "0", 1);
    const std::string good = OrtTest::libraryPath().toStdString();
    ASSERT_EQ(qlxh_init(good.c_str()), 0) << qlxh_last_error();
    EXPECT_STREQ(qlxh_last_error(), "");
    EXPECT_STREQ(getenv("ORT_DISABLE_TELEMETRY"), "1");

    // Bound for good: another library is neither opened nor used, and sessions keep working.
    EXPECT_EQ(qlxh_init(FAKE_ORT_ENV_FAILS), 0);
    EXPECT_FALSE(isLoaded(FAKE_ORT_ENV_FAILS));
    EXPECT_EQ(qlxh_init("/nonexistent/libonnxruntime.so.1"), 0);

    void* session = nullptr;
    ASSERT_EQ(qlxh_create_session(OrtTest::kindsModel().toUtf8().constData(), 1, &session), 0)
        << qlxh_last_error();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(qlxh_input_count(session), 3);
    qlxh_release_session(session);
}
