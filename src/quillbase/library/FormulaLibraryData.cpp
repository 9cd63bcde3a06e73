// The library's content. LaTeX is written as raw literals so that every backslash stays one.
#include "library/FormulaLibraryData.h"

namespace {

// Turns one table row into a LibraryFormula. Its id becomes LaTeX, "|" and title, so two rows may
// share a title as long as their LaTeX differs. The first row, for example, gets the id "S =
// ab|长方形面积". Changing either text therefore changes the id too.
LibraryFormula f(const char* title, const char* latex, std::initializer_list<const char*> keywords)
{
    QStringList words;
    // The list's size is a size_t while Qt containers count in the signed qsizetype, hence the
    // cast.
    words.reserve(qsizetype(keywords.size()));
    // Keywords keep the order they are written in. That order has a meaning: operator== compares
    // the lists element by element and qHash() mixes the words in sequence, so a reordered row is
    // a different value.
    for (const char* word : keywords)
        words.append(QString::fromUtf8(word));
    // fromUtf8() decodes the bytes, so the Chinese literals must be compiled as UTF-8. The words
    // are moved, as the local list is not used again.
    return LibraryFormula(QString::fromUtf8(title), QString::fromUtf8(latex), std::move(words));
}

// The title also becomes the group's id, so a new group needs a title that no other stage uses.
// The formulas are taken by value and moved on, which spares a second copy of the list.
LibraryGroup g(const char* title, QList<LibraryFormula> formulas)
{
    return LibraryGroup(QString::fromUtf8(title), std::move(formulas));
}

} // namespace

namespace FormulaLibraryData {

// Three groups with 17 formulas. The order written here is the order on screen and also the order
// of search hits, because FormulaLibrary walks the lists from front to back.
QList<LibraryGroup> primary()
{
    // A raw literal ends at the first parenthesis directly followed by a quote. In the row for
    // 长方体表面积 the text closes with two parentheses: the first is followed by another parenthesis
    // and stays in the LaTeX, the second ends the literal. LaTeX that itself holds a parenthesis
    // before a quote would need a delimiter, as in R"x(...)x".
    return {
        g("平面图形", {
            f("长方形面积", R"(S = ab)", {"矩形", "面积"}),
            f("正方形面积", R"(S = a^2)", {"面积"}),
            f("三角形面积", R"(S = \frac{1}{2}ah)", {"面积", "底", "高"}),
            f("平行四边形面积", R"(S = ah)", {"面积"}),
            f("梯形面积", R"(S = \frac{(a+b)h}{2})", {"面积", "上底", "下底"}),
            f("圆的周长", R"(C = 2\pi r)", {"周长", "圆"}),
            f("圆的面积", R"(S = \pi r^2)", {"面积", "圆"}),
        }),
        g("立体图形", {
            f("长方体体积", R"(V = abc)", {"体积", "容积"}),
            f("正方体体积", R"(V = a^3)", {"体积"}),
            f("圆柱体积", R"(V = \pi r^2 h)", {"体积", "圆柱"}),
            f("圆锥体积", R"(V = \frac{1}{3}\pi r^2 h)", {"体积", "圆锥"}),
            f("长方体表面积", R"(S = 2(ab+bc+ca))", {"表面积"}),
        }),
        g("数量关系", {
            f("速度", R"(v = \frac{s}{t})", {"速度", "时间", "路程"}),
            f("总价", R"(C = an)", {"单价", "数量", "总价"}),
            f("分数加法", R"(\frac{a}{b}+\frac{c}{d}=\frac{ad+bc}{bd})", {"分数", "通分"}),
            f("分数乘法", R"(\frac{a}{b}\times\frac{c}{d}=\frac{ac}{bd})", {"分数", "乘法"}),
            f("分数除法", R"(\frac{a}{b}\div\frac{c}{d}=\frac{ad}{bc})", {"分数", "除法"}),
        }),
    };
}

// Five groups with 17 formulas. The angle n in the two sector formulas is in degrees: n = 360
// turns the area into the full circle's \pi r^2, and n = 180 turns the arc length into the half
// circumference \pi r.
QList<LibraryGroup> junior()
{
    // Keywords carry the words a title lacks. A search for 因式分解 reaches 平方差 through its keyword
    // alone, since neither the title nor the LaTeX holds it.
    return {
        g("乘法公式", {
            f("完全平方和", R"((a+b)^2 = a^2+2ab+b^2)", {"完全平方"}),
            f("完全平方差", R"((a-b)^2 = a^2-2ab+b^2)", {"完全平方"}),
            f("平方差", R"(a^2-b^2 = (a+b)(a-b))", {"平方差", "因式分解"}),
            f("立方和", R"(a^3+b^3 = (a+b)(a^2-ab+b^2))", {"立方"}),
        }),
        g("方程与不等式", {
            f("一元二次求根", R"(x = \frac{-b\pm\sqrt{b^2-4ac}}{2a})", {"求根", "二次方程"}),
            f("判别式", R"(\Delta = b^2-4ac)", {"判别式", "根的情况"}),
            f("韦达定理", R"(x_1+x_2 = -\frac{b}{a},\quad x_1x_2 = \frac{c}{a})", {"韦达", "两根之和"}),
        }),
        g("几何", {
            f("勾股定理", R"(a^2+b^2 = c^2)", {"勾股", "直角三角形"}),
            f("扇形弧长", R"(l = \frac{n\pi r}{180})", {"弧长", "扇形"}),
            f("扇形面积", R"(S = \frac{n\pi r^2}{360})", {"扇形", "面积"}),
            f("相似面积比", R"(\frac{S_1}{S_2} = \left(\frac{a_1}{a_2}\right)^2)", {"相似", "面积比"}),
        }),
        g("函数", {
            f("一次函数", R"(y = kx+b)", {"一次函数", "直线"}),
            f("反比例函数", R"(y = \frac{k}{x})", {"反比例"}),
            f("二次函数顶点式", R"(y = a(x-h)^2+k)", {"二次函数", "顶点"}),
            f("二次函数顶点", R"(\left(-\frac{b}{2a},\ \frac{4ac-b^2}{4a}\right))", {"顶点", "对称轴"}),
        }),
        g("统计", {
            f("平均数", R"(\bar{x} = \frac{x_1+x_2+\cdots+x_n}{n})", {"平均数"}),
            f("方差", R"(s^2 = \frac{1}{n}\sum_{i=1}^{n}(x_i-\bar{x})^2)", {"方差", "波动"}),
        }),
    };
}

// Six groups with 26 formulas. 三角形面积 is also a title in primary() and 方差 one in junior(); the
// LaTeX differs in both cases, so the ids do too. A search for such a title returns a hit from
// each stage, the lower stage first.
QList<LibraryGroup> senior()
{
    // The sum of the geometric sequence divides by 1-q and so holds for q other than 1: with a_1 =
    // 1, q = 2 and n = 3 it gives (1-8)/(1-2) = 7, which is 1+2+4.
    return {
        g("三角", {
            f("同角平方关系", R"(\sin^2\alpha+\cos^2\alpha = 1)", {"平方关系"}),
            f("和角公式", R"(\sin(\alpha\pm\beta) = \sin\alpha\cos\beta\pm\cos\alpha\sin\beta)", {"和角", "差角"}),
            f("二倍角正弦", R"(\sin 2\alpha = 2\sin\alpha\cos\alpha)", {"二倍角"}),
            f("二倍角余弦", R"(\cos 2\alpha = \cos^2\alpha-\sin^2\alpha)", {"二倍角"}),
            f("辅助角公式", R"(a\sin x+b\cos x = \sqrt{a^2+b^2}\,\sin(x+\varphi))", {"辅助角", "合一变形"}),
        }),
        g("解三角形", {
            f("正弦定理", R"(\frac{a}{\sin A} = \frac{b}{\sin B} = \frac{c}{\sin C} = 2R)", {"正弦定理", "外接圆"}),
            f("余弦定理", R"(c^2 = a^2+b^2-2ab\cos C)", {"余弦定理"}),
            f("三角形面积", R"(S = \frac{1}{2}ab\sin C)", {"面积", "两边夹角"}),
        }),
        g("数列", {
            f("等差数列通项", R"(a_n = a_1+(n-1)d)", {"等差", "通项"}),
            f("等差数列求和", R"(S_n = \frac{n(a_1+a_n)}{2})", {"等差", "求和"}),
            f("等比数列通项", R"(a_n = a_1q^{\,n-1})", {"等比", "通项"}),
            f("等比数列求和", R"(S_n = \frac{a_1(1-q^n)}{1-q})", {"等比", "求和"}),
        }),
        g("解析几何", {
            f("两点间距离", R"(|AB| = \sqrt{(x_2-x_1)^2+(y_2-y_1)^2})", {"距离"}),
            f("点到直线距离", R"(d = \frac{|Ax_0+By_0+C|}{\sqrt{A^2+B^2}})", {"点到直线", "距离"}),
            f("圆的标准方程", R"((x-a)^2+(y-b)^2 = r^2)", {"圆", "方程"}),
            f("椭圆标准方程", R"(\frac{x^2}{a^2}+\frac{y^2}{b^2} = 1)", {"椭圆"}),
            f("双曲线标准方程", R"(\frac{x^2}{a^2}-\frac{y^2}{b^2} = 1)", {"双曲线"}),
            f("抛物线标准方程", R"(y^2 = 2px)", {"抛物线"}),
        }),
        g("导数", {
            f("幂函数求导", R"((x^n)' = nx^{n-1})", {"求导", "幂函数"}),
            f("指数函数求导", R"((e^x)' = e^x)", {"求导", "指数"}),
            f("对数函数求导", R"((\ln x)' = \frac{1}{x})", {"求导", "对数"}),
            f("正弦函数求导", R"((\sin x)' = \cos x)", {"求导", "正弦"}),
        }),
        g("概率与向量", {
            f("组合数", R"(C_n^m = \frac{n!}{m!\,(n-m)!})", {"组合", "排列组合"}),
            f("数学期望", R"(E(X) = \sum_{i=1}^{n}x_ip_i)", {"期望"}),
            f("方差", R"(D(X) = E(X^2)-[E(X)]^2)", {"方差"}),
            f("数量积", R"(\vec{a}\cdot\vec{b} = |\vec{a}||\vec{b}|\cos\theta)", {"向量", "内积"}),
        }),
    };
}

// Four groups with 18 formulas. Some are found beside formulas of lower stages: a search for 等比
// lists the two sequence formulas of senior() first and then 几何级数, which matches through its
// keyword 等比级数.
QList<LibraryGroup> college()
{
    // In the determinant the two backslashes are LaTeX's row break and reach it unchanged; an
    // ordinary literal would need four.
    return {
        g("微积分", {
            f("导数定义", R"(f'(x) = \lim_{\Delta x\to 0}\frac{f(x+\Delta x)-f(x)}{\Delta x})", {"导数", "极限"}),
            f("分部积分", R"(\int u\,dv = uv-\int v\,du)", {"分部积分"}),
            f("泰勒级数", R"(f(x) = \sum_{n=0}^{\infty}\frac{f^{(n)}(a)}{n!}(x-a)^n)", {"泰勒", "展开"}),
            f("指数展开", R"(e^x = \sum_{n=0}^{\infty}\frac{x^n}{n!})", {"展开", "麦克劳林"}),
            f("高斯积分", R"(\int_{-\infty}^{+\infty}e^{-x^2}\,dx = \sqrt{\pi})", {"高斯积分", "概率积分"}),
            f("变上限积分求导", R"(\frac{d}{dx}\int_{a}^{x}f(t)\,dt = f(x))", {"变上限", "求导"}),
        }),
        g("线性代数", {
            f("二阶行列式", R"(\begin{vmatrix}a & b\\ c & d\end{vmatrix} = ad-bc)", {"行列式"}),
            f("逆矩阵", R"(A^{-1} = \frac{1}{|A|}A^{*})", {"逆矩阵", "伴随"}),
            f("特征方程", R"(|A-\lambda I| = 0)", {"特征值", "特征向量"}),
            f("克拉默法则", R"(x_i = \frac{|A_i|}{|A|})", {"克拉默", "线性方程组"}),
        }),
        g("概率论", {
            f("正态分布密度", R"(f(x) = \frac{1}{\sqrt{2\pi}\sigma}e^{-\frac{(x-\mu)^2}{2\sigma^2}})", {"正态", "高斯"}),
            f("贝叶斯公式", R"(P(A\mid B) = \frac{P(B\mid A)P(A)}{P(B)})", {"贝叶斯", "条件概率"}),
            f("泊松分布", R"(P(X=k) = \frac{\lambda^k e^{-\lambda}}{k!})", {"泊松"}),
            f("全概率公式", R"(P(B) = \sum_{i=1}^{n}P(A_i)P(B\mid A_i))", {"全概率"}),
        }),
        g("级数与微分方程", {
            f("巴塞尔问题", R"(\sum_{n=1}^{\infty}\frac{1}{n^2} = \frac{\pi^2}{6})", {"级数", "求和"}),
            f("几何级数", R"(\sum_{n=0}^{\infty}q^n = \frac{1}{1-q})", {"等比级数"}),
            f("一阶线性方程", R"(y' + P(x)y = Q(x))", {"微分方程", "一阶线性"}),
            f("一阶线性通解", R"(y = e^{-\int P\,dx}\left(\int Q\,e^{\int P\,dx}dx + C\right))", {"通解", "微分方程"}),
        }),
    };
}

} // namespace FormulaLibraryData
