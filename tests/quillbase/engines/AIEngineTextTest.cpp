// The pure parts of the remote engine: fences, endpoints, prompts, PNG encoding.
#include "engines/AIEngine.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Checks the parts of AIEngine that need no network: cleaning a model's reply, building the
// request URL, the fixed prompt texts and encoding a picture as PNG. Reply cleaning runs as a
// parameterized suite, where a FenceCase pairs raw text with the text expected back, both as UTF-8
// literals converted to QString inside the test. The remaining tests call static functions or
// build an engine from an empty AIConfiguration, so they share no state and can run in any order.
struct FenceCase
{
    const char* input;
    const char* expected;
};

class StripFences : public ::testing::TestWithParam<FenceCase>
{
};

TEST_P(StripFences, Cleans)
{
    const FenceCase c = GetParam();
    EXPECT_EQ(AIEngine::stripFences(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
}

// The order of the rules shows in "$$$$": the double rule finds nothing between its delimiters, so
// the single rule takes one dollar from each end and leaves "$$". A lone "$$" stays whole, since
// stripping it would leave nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripFences,
    ::testing::Values(FenceCase{"```latex\n\\frac{a}{b}\n```", "\\frac{a}{b}"},
                      FenceCase{"```\n```", ""},
                      FenceCase{"  ```\nx^2\n  ```  \n", "x^2"},
                      FenceCase{"```\na\nb", "a\nb"},             // no closing fence
                      FenceCase{"```latex\n$$x+1$$\n```", "x+1"},  // fence, then delimiters
                      FenceCase{"$$x$$", "x"},
                      FenceCase{"$x$", "x"},
                      FenceCase{"\\[x\\]", "x"},
                      FenceCase{"$$", "$$"},
                      FenceCase{"$$$$", "$$"},                     // too short for the double rule
                      FenceCase{"\\(x\\)", "\\(x\\)"},
                      FenceCase{"$ a + b $", "a + b"},
                      FenceCase{"$$ 中 $$", "中"},
                      FenceCase{"\n\t x \n", "x"}));

TEST(AIEngineEndpoint, BuildsTheChatCompletionsURL)
{
    const QString expected = QStringLiteral("https://api.example.com/v1/chat/completions");
    // The spellings must meet in one URL: outer whitespace goes, and a base that already ends in
    // the path gains no second one.
    for (const char* base : {"https://api.example.com/v1", "https://api.example.com/v1/", " https://api.example.com/v1 \n",
                             "https://api.example.com/v1/chat/completions",
                             "https://api.example.com/v1/chat/completions/"}) {
        const auto url = AIEngine::endpoint(QString::fromUtf8(base));
        // A fatal check, because the next line dereferences the optional.
        ASSERT_TRUE(url) << base;
        EXPECT_EQ(url->toString(), expected) << base;
    }
    // Only one trailing slash is dropped.
    EXPECT_EQ(AIEngine::endpoint(QStringLiteral("http://127.0.0.1:8080//"))->toString(),
              QStringLiteral("http://127.0.0.1:8080//chat/completions"));
}

TEST(AIEngineEndpoint, RefusesWhatIsNoHttpURLWithAHost)
{
    for (const char* base : {"", "   ", "api.example.com/v1", "ftp://example.com/v1", "file:///etc/passwd",
                             "http:///v1", "https://exa mple.com/v1", "javascript:alert(1)"}) {
        EXPECT_FALSE(AIEngine::endpoint(QString::fromUtf8(base))) << base;
    }
}

TEST(AIEngineText, SystemPromptsAreTwelveLinesOfFixedText)
{
    const QString& standard = AIEngine::defaultSystemPrompt();
    const QString& handwriting = AIEngine::handwritingSystemPrompt();
    EXPECT_EQ(standard.split(QLatin1Char('\n')).size(), 12);
    EXPECT_EQ(handwriting.split(QLatin1Char('\n')).size(), 12);
    // Counted in UTF-8 bytes, not characters, so an edit that changes the prompt's encoded length
    // must change this number too.
    EXPECT_EQ(handwriting.toUtf8().size(), 1116);
    EXPECT_FALSE(standard.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(standard.contains(QStringLiteral("行间用 \\\\ 分隔")));
    EXPECT_TRUE(standard.endsWith(QStringLiteral("\\frac{\\sqrt{\\pi}}{2}")));
    EXPECT_EQ(AIEngine(AIConfiguration{}).prompt(), standard);
    EXPECT_EQ(AIEngine(AIConfiguration{}, handwriting).prompt(), handwriting);
}

TEST(AIEngineText, DisplayNameAndPNG)
{
    EXPECT_EQ(AIEngine(AIConfiguration{}).displayName(), QStringLiteral("AI 高精度"));

    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    const auto png = AIEngine::pngData(image);
    ASSERT_TRUE(png);
    // The literal holds no zero byte, so all eight bytes of the PNG signature are compared.
    EXPECT_TRUE(png->startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(QImage::fromData(*png, "PNG").size(), image.size());
    EXPECT_FALSE(AIEngine::pngData(QImage()));
}

} // namespace
