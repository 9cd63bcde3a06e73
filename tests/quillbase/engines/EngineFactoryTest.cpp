/*
 * Checks that EngineFactory::make returns the concrete engine for each EngineKind tried here and
 * hands over the settings that engine uses. Each test asks for an engine through the common
 * interface, then casts it down to see its type and read back its settings. Display names are
 * compared in Chinese, so the tests depend on the current language.
 */
#include "engines/AIEngine.h"
#include "engines/EngineFactory.h"
#include "engines/PPFormulaEngine.h"
#include "engines/TexoEngine.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

const AIConfiguration service{"https://api.example.com/v1", "vision-1", "sk-test", 0, "extra"};

TEST(EngineFactory, TexoCarriesAutomaticEnhancement)
{
    for (const bool enhance : {false, true}) {
        const auto engine = EngineFactory::make(EngineKind::texo, service, enhance);
        const auto* texo = dynamic_cast<const TexoEngine*>(engine.get());
        // dynamic_cast yields null for another engine type; the fatal check ends the test before
        // the pointer is used.
        ASSERT_NE(texo, nullptr);
        EXPECT_EQ(texo->autoEnhance(), enhance);
        EXPECT_EQ(engine->displayName(), QStringLiteral("快速识别"));
    }
}

TEST(EngineFactory, PPFormulaIgnoresEnhancementAndService)
{
    for (const bool enhance : {false, true}) {
        const auto engine = EngineFactory::make(EngineKind::ppformula, service, enhance);
        EXPECT_NE(dynamic_cast<const PPFormulaEngine*>(engine.get()), nullptr);
        EXPECT_EQ(engine->displayName(), QStringLiteral("混排识别"));
    }
}

TEST(EngineFactory, AICarriesTheServiceAndTheDefaultPrompt)
{
    const auto engine = EngineFactory::make(EngineKind::ai, service, true);
    const auto* ai = dynamic_cast<const AIEngine*>(engine.get());
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->config(), service);
    EXPECT_EQ(ai->prompt(), AIEngine::defaultSystemPrompt());
    EXPECT_EQ(engine->displayName(), QStringLiteral("AI 高精度"));

    // Without a key there is still an engine; the key is missed only when it runs.
    AIConfiguration keyless = service;
    keyless.apiKey.clear();
    const auto unkeyed = EngineFactory::make(EngineKind::ai, keyless, false);
    ASSERT_NE(dynamic_cast<const AIEngine*>(unkeyed.get()), nullptr);
    // wait blocks until the future has finished. failure returns an empty string for a success, so
    // an unexpected success fails here as well.
    EXPECT_EQ(EngineTest::failure(EngineTest::wait(unkeyed->recognize(EngineTest::formulaPicture()))),
              QStringLiteral("尚未填写 API Key，请到设置里配置"));
}

} // namespace
