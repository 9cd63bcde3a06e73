#pragma once

// Tiny ONNX models for tests and benchmarks, made on demand by make_models.py (run with
// /usr/bin/python3, which has Debian's python3-onnx). Each call writes into the folder it is
// given (created when missing) and returns the paths; it throws std::runtime_error with the
// generator's message when generation fails, which fails the calling test.
//
// In one line:
//   // a Texo pair in the models folder whose decoder emits \frac { a } then ends
//   TestModels::texoPair(TestEnvironment::modelDir() + "/texo", {4, 5, 7, 6, 2});
//   // the same, but the 512 and 640 canvases decode other ids
//   TestModels::texoPair(dir, TestModels::TexoRecipe{.sequences = {{7, 2}, {8, 8, 2}, {9, 2}}});
//   // real-size Texo for benches: encoder [1, 144, 384] at 384, decoder of width 384, 2 layers,
//   // vocabulary 687, random weights, still emitting the chosen ids
//   TestModels::texoPair(dir, TestModels::TexoRecipe::realSize({4, 5, 7, 6, 2}));
//   // a PP-FormulaNet model (model.onnx + tokenizer.json) whose output is these ids
//   TestModels::ppFormulaNet(TestEnvironment::modelDir() + "/ppformulanet", {40, 41, 42});
//
// The Texo decoder's logits at position j (0: the start id) peak at ids[min(j, size - 1)]: it
// emits the ids in order, then the last one again and again (end the list with 2 to stop; leave 2 out for a decode that
// repeats forever). Which list it follows depends on the encoder length, so each canvas side
// (384, 512, 640) can decode its own ids. It has a real cache branch, as the published merged
// decoder has: it returns present.{0,1}.{decoder,encoder}.{key,value}, and with
// use_cache_branch true it reads the past states as those of the ids before input_ids, giving
// the same logits as a run over the whole prefix. It checks what it is fed and emits 2 at once
// when a check fails:
//   - use_cache_branch false: input_ids the start id 0 followed by the ids emitted so far, all-zero
//     past tensors of [1, 16, P, 24] with P = 1 for "decoder" and P = the encoder length for
//     "encoder";
//   - use_cache_branch true: input_ids the one id emitted last, and past states that are the
//     present states of the run before (markers in them name their layer, kind, positions and
//     ids, so zero, stale or swapped states fail).
// With `cache` false the decoder has no cache branch (logits only) and use_cache_branch must
// be false. Every model consumes every input it declares.

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>

namespace TestModels {

using Ids = QList<qint64>;
using Vocabulary = QMap<qint64, QString>;   // token id -> token text

struct TexoRecipe
{
    // One list per canvas side in `canvases` order; one list serves every side.
    QList<Ids> sequences = {{2}};
    QList<int> canvases = {384, 512, 640};
    int width = 8;      // encoder output width
    int vocabSize = 0;  // logits width; 0: the largest id + 1 (at least 3)
    bool real = false;  // transformer-sized graphs with random weights
    bool cache = true;  // the decoder has a cache branch and returns its states
    // Written to tokenizer.json: "<...>" tokens under added_tokens, the rest under model.vocab.
    // Empty: defaultTexoVocabulary().
    Vocabulary vocabulary;

    static TexoRecipe realSize(const Ids& ids);
};

struct TexoModel
{
    QString folder;
    QString encoder;    // encoder_model.onnx
    QString decoder;    // decoder_model_merged.onnx
    QString tokenizer;  // tokenizer.json
};

struct PPFormulaModel
{
    QString folder;
    QString model;      // model.onnx
    QString tokenizer;  // tokenizer.json
};

// <s> 0, <pad> 1, </s> 2, <unk> 3, then \frac { } a b x 2 + = ^ _ \alpha from 4 on.
Vocabulary defaultTexoVocabulary();

TexoModel texoPair(const QString& folder, const Ids& ids);
TexoModel texoPair(const QString& folder, const TexoRecipe& recipe);

// `vocabulary` empty: every id maps to a token "t<id>". `outputName` replaces "fetch_name_0".
PPFormulaModel ppFormulaNet(const QString& folder, const Ids& ids, const Vocabulary& vocabulary = {},
                            const QString& outputName = QStringLiteral("fetch_name_0"));

// The binding's own kit (see make_models.py, kind "ort-kinds"); returns the file's path.
QString ortKinds(const QString& folder, const QString& fileName = QStringLiteral("ort_kinds.onnx"));

// Tokenizer files in the layouts the two engines read.
void writeTexoTokenizer(const QString& path, const Vocabulary& vocabulary);
void writePPFormulaTokenizer(const QString& path, const Vocabulary& vocabulary);

// Runs the generator on raw requests (a JSON array of objects with "kind" and "file").
void generate(const QString& folder, const QJsonArray& requests);

} // namespace TestModels
