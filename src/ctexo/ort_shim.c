/* The ONNX Runtime shim: dlopen, the API table called by position, plain C records.
 *
 * No runtime header is used. The table is viewed as an array of generic function pointers
 * and each entry is cast to its exact type before the call; positions and signatures are
 * those of the version-19 table, whose first block never changes. */
#define _GNU_SOURCE
#include "ort_shim.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Opaque runtime objects. */
typedef struct OrtStatus OrtStatus;
typedef struct OrtEnv OrtEnv;
typedef struct OrtSession OrtSession;
typedef struct OrtSessionOptions OrtSessionOptions;
typedef struct OrtValue OrtValue;
typedef struct OrtMemoryInfo OrtMemoryInfo;
typedef struct OrtAllocator OrtAllocator;
typedef struct OrtTensorTypeAndShapeInfo OrtTensorTypeAndShapeInfo;
typedef struct OrtRunOptions OrtRunOptions;

/* Stands for any table entry without its real signature. C lets a function pointer be converted to
   another function pointer type and back, but a call must go through the exact type. */
typedef void (*GenericFn)(void);

/* Mirrors in memory what OrtGetApiBase returns, so the order of the two pointers is part of the
   binary interface and must not change. */
typedef struct ApiBase {
    const GenericFn *(*get_api)(uint32_t version);
    const char *(*get_version_string)(void);
} ApiBase;

typedef const ApiBase *(*GetApiBaseFn)(void);

/* ERROR_CAPACITY includes the terminating zero, so a message holds at most 2047 bytes. */
enum {
    API_VERSION = 19,
    LOG_WARNING = 2,
    GRAPH_ENABLE_ALL = 99,
    ARENA_ALLOCATOR = 1,
    MEM_TYPE_DEFAULT = 0,
    DEFAULT_THREADS = 4,
    ERROR_CAPACITY = 2048
};

/* Positions in the table and the exact function types behind them. */
enum {
    /* Each position counts pointers from zero at the start of the table. The compiler cannot check
       a position against its type: a wrong number would call some other function with the wrong
       arguments. */
    POS_GET_ERROR_CODE = 1,
    POS_GET_ERROR_MESSAGE = 2,
    POS_CREATE_ENV = 3,
    POS_CREATE_SESSION = 7,
    POS_RUN = 9,
    POS_CREATE_SESSION_OPTIONS = 10,
    POS_SET_GRAPH_OPTIMIZATION_LEVEL = 23,
    POS_SET_INTRA_OP_NUM_THREADS = 24,
    POS_SESSION_GET_INPUT_COUNT = 30,
    POS_SESSION_GET_OUTPUT_COUNT = 31,
    POS_SESSION_GET_INPUT_NAME = 36,
    POS_SESSION_GET_OUTPUT_NAME = 37,
    POS_CREATE_TENSOR_WITH_DATA = 49,
    POS_GET_TENSOR_MUTABLE_DATA = 51,
    POS_GET_TENSOR_ELEMENT_TYPE = 60,
    POS_GET_DIMENSIONS_COUNT = 61,
    POS_GET_DIMENSIONS = 62,
    POS_GET_TENSOR_TYPE_AND_SHAPE = 65,
    POS_CREATE_CPU_MEMORY_INFO = 69,
    POS_ALLOCATOR_FREE = 76,
    POS_GET_DEFAULT_ALLOCATOR = 78,
    POS_RELEASE_STATUS = 93,
    POS_RELEASE_MEMORY_INFO = 94,
    POS_RELEASE_SESSION = 95,
    POS_RELEASE_VALUE = 96,
    POS_RELEASE_TENSOR_TYPE_AND_SHAPE = 99,
    POS_RELEASE_SESSION_OPTIONS = 100
};

/* For the functions below that return an OrtStatus pointer, null means success. A non-null status
   belongs to the caller and must be released once, through set_error or release_status. */
typedef int (*GetErrorCodeFn)(const OrtStatus *);
typedef const char *(*GetErrorMessageFn)(const OrtStatus *);
typedef OrtStatus *(*CreateEnvFn)(int, const char *, OrtEnv **);
typedef OrtStatus *(*CreateSessionFn)(const OrtEnv *, const char *, const OrtSessionOptions *, OrtSession **);
typedef OrtStatus *(*RunFn)(OrtSession *, const OrtRunOptions *, const char *const *, const OrtValue *const *,
                            size_t, const char *const *, size_t, OrtValue **);
typedef OrtStatus *(*CreateSessionOptionsFn)(OrtSessionOptions **);
typedef OrtStatus *(*SetGraphOptimizationLevelFn)(OrtSessionOptions *, int);
typedef OrtStatus *(*SetIntraOpNumThreadsFn)(OrtSessionOptions *, int);
typedef OrtStatus *(*SessionGetCountFn)(const OrtSession *, size_t *);
typedef OrtStatus *(*SessionGetNameFn)(const OrtSession *, size_t, OrtAllocator *, char **);
typedef OrtStatus *(*CreateTensorWithDataFn)(const OrtMemoryInfo *, void *, size_t, const int64_t *, size_t, int,
                                             OrtValue **);
typedef OrtStatus *(*GetTensorMutableDataFn)(OrtValue *, void **);
typedef OrtStatus *(*GetTensorElementTypeFn)(const OrtTensorTypeAndShapeInfo *, int *);
typedef OrtStatus *(*GetDimensionsCountFn)(const OrtTensorTypeAndShapeInfo *, size_t *);
typedef OrtStatus *(*GetDimensionsFn)(const OrtTensorTypeAndShapeInfo *, int64_t *, size_t);
typedef OrtStatus *(*GetTensorTypeAndShapeFn)(const OrtValue *, OrtTensorTypeAndShapeInfo **);
typedef OrtStatus *(*CreateCpuMemoryInfoFn)(int, int, OrtMemoryInfo **);
typedef OrtStatus *(*AllocatorFreeFn)(OrtAllocator *, void *);
typedef OrtStatus *(*GetDefaultAllocatorFn)(OrtAllocator **);
typedef void (*ReleaseStatusFn)(OrtStatus *);
typedef void (*ReleaseMemoryInfoFn)(OrtMemoryInfo *);
typedef void (*ReleaseSessionFn)(OrtSession *);
typedef void (*ReleaseValueFn)(OrtValue *);
typedef void (*ReleaseTensorTypeAndShapeFn)(OrtTensorTypeAndShapeInfo *);
typedef void (*ReleaseSessionOptionsFn)(OrtSessionOptions *);

/* Picks the entry at a position and casts it to its real type, ready to be called. The position
   and the type must be changed together. */
#define API(table, pos, type) ((type)(table)[pos])

/* Published last by qlxh_init, after the environment exists; read by every other call. */
static const GenericFn *_Atomic g_api;
/* Keeps the handle of the loaded library. It is not closed after a successful start, because the
   table and the environment live inside that library. */
static void *g_lib;
/* A plain pointer is enough: it is written before g_api is published and read only after api() has
   returned a non-null table. */
static OrtEnv *g_env;
/* Each thread has its own text and code, so a failure on one thread does not overwrite the reason
   another is about to read. */
static _Thread_local char g_err[ERROR_CAPACITY];
static _Thread_local int g_err_code;

static const GenericFn *api(void)
{
    /* The acquire load pairs with the release store in qlxh_init: a thread that sees the table
       also sees g_env. */
    return atomic_load_explicit(&g_api, memory_order_acquire);
}

static void clear_error(void)
{
    g_err[0] = '\0';
    g_err_code = 0;
}

/* Cuts a text that was truncated to the buffer back to a whole UTF-8 character. */
static void trim_partial_utf8(size_t written)
{
    size_t end = strlen(g_err);
    /* vsnprintf reports the length it wanted to write, so only a value of 2048 or more means that
       the text was cut. */
    if (written < sizeof g_err || end == 0)
        return;
    /* Steps back over continuation bytes (binary 10xxxxxx), which leaves start just after the lead
       byte of the last character. */
    size_t start = end;
    while (start > 0 && ((unsigned char)g_err[start - 1] & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return;
    unsigned char lead = (unsigned char)g_err[start - 1];
    /* The lead byte tells how long the character should be. If a three-byte character has its lead
       0xE7 at 2045 and the text ends at 2047, need is 3 but only 2 bytes are present, so the text
       is cut at 2045. */
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (end - (start - 1) < need)
        g_err[start - 1] = '\0';
}

static void write_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void write_error(const char *format, ...)
{
    va_list args;
    /* Resets the code so that failures without a runtime status report 0. set_error fills it in
       afterwards. */
    g_err_code = 0;
    va_start(args, format);
    int n = vsnprintf(g_err, sizeof g_err, format, args);
    va_end(args);
    if (n > 0)
        trim_partial_utf8((size_t)n);
}

/* The prefix and the runtime's message; releases the status. */
static void set_error(const GenericFn *table, const char *prefix, OrtStatus *status)
{
    /* The message belongs to the status, so it is copied into g_err before the status is released.
       The code is stored after write_error, which would otherwise reset it to 0. */
    const char *message = API(table, POS_GET_ERROR_MESSAGE, GetErrorMessageFn)(status);
    write_error("%s%s", prefix, message ? message : "");
    g_err_code = API(table, POS_GET_ERROR_CODE, GetErrorCodeFn)(status);
    API(table, POS_RELEASE_STATUS, ReleaseStatusFn)(status);
}

static void release_status(const GenericFn *table, OrtStatus *status)
{
    if (status)
        API(table, POS_RELEASE_STATUS, ReleaseStatusFn)(status);
}

/* Bytes per element for the types the shim handles. Other types give 0, so fill_output copies no
   elements for them. */
static size_t element_size(int32_t type)
{
    switch (type) {
    case QLXH_TYPE_FLOAT:
        return 4;
    case QLXH_TYPE_INT64:
        return 8;
    case QLXH_TYPE_BOOL:
        return 1;
    default:
        return 0;
    }
}

const char *qlxh_last_error(void)
{
    /* Points into the calling thread's own buffer, so the text changes with the next failure or
       clear on that thread. Copy it to keep it. */
    return g_err;
}

int qlxh_last_error_code(void)
{
    return g_err_code;
}

/* Loads the library, finds its entry point, asks for the table, creates the environment and only
   then publishes the table. Each failure closes the library again and leaves the globals unset, so
   a later call can retry with another path. */
int qlxh_init(const char *library_path)
{
    if (api())
        return 0;
    clear_error();

    /* This build otherwise writes a device id and a database under the user's cache folder,
     * leaves a log in the temporary folder and later calls a telemetry host. A local engine
     * sends nothing anywhere, whatever value was inherited. Written only when needed: other
     * threads may be reading the environment. */
    const char *telemetry = getenv("ORT_DISABLE_TELEMETRY");
    if (!telemetry || strcmp(telemetry, "1") != 0)
        setenv("ORT_DISABLE_TELEMETRY", "1", 1);

    /* RTLD_NOW resolves every undefined function at load time, so a missing dependency fails here
       and not in the middle of a later call. RTLD_LOCAL keeps the library's symbols out of the
       lookup for libraries loaded later. */
    void *lib = dlopen(library_path ? library_path : "", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        /* dlerror clears its message once it is read, so it is called once and the result kept. */
        const char *reason = dlerror();
        write_error("dlopen 失败: %s", reason ? reason : "");
        return -1;
    }

    void *symbol = dlsym(lib, "OrtGetApiBase");
    if (!symbol) {
        write_error("%s", "缺少符号 OrtGetApiBase");
        dlclose(lib);
        return -1;
    }
    GetApiBaseFn get_base;
    /* ISO C defines no conversion from an object pointer to a function pointer, so the bits are
       copied instead of cast. */
    memcpy(&get_base, &symbol, sizeof get_base);

    const ApiBase *base = get_base();
    if (!base) {
        write_error("%s", "OrtGetApiBase 返回空");
        dlclose(lib);
        return -1;
    }

    const GenericFn *table = base->get_api(API_VERSION);
    if (!table) {
        write_error("%s", "API 版本 19 不可用（动态库版本过旧，需 ≥ 1.19）");
        dlclose(lib);
        return -1;
    }

    OrtEnv *env = NULL;
    OrtStatus *status = API(table, POS_CREATE_ENV, CreateEnvFn)(LOG_WARNING, "Quillex", &env);
    if (status) {
        /* Must come before dlclose: the status, its message and the functions that read and
           release it belong to the library. */
        set_error(table, "创建运行环境失败: ", status);
        dlclose(lib);
        return -1;
    }

    g_lib = lib;
    g_env = env;
    /* Must stay the last step, since a non-null g_api tells the other threads that everything else
       is ready. */
    atomic_store_explicit(&g_api, table, memory_order_release);
    return 0;
}

int qlxh_create_session(const char *model_path, int threads, void **out)
{
    const GenericFn *table = api();
    if (!table) {
        write_error("%s", "未初始化");
        return -1;
    }
    clear_error();

    OrtSessionOptions *options = NULL;
    OrtStatus *status = API(table, POS_CREATE_SESSION_OPTIONS, CreateSessionOptionsFn)(&options);
    if (status) {
        set_error(table, "创建会话选项失败: ", status);
        return -1;
    }
    /* Both settings only tune speed, so a refusal is released and ignored, and the model is still
       loaded. */
    release_status(table, API(table, POS_SET_INTRA_OP_NUM_THREADS, SetIntraOpNumThreadsFn)(
                              options, threads < 1 ? DEFAULT_THREADS : threads));
    release_status(table, API(table, POS_SET_GRAPH_OPTIMIZATION_LEVEL, SetGraphOptimizationLevelFn)(
                              options, GRAPH_ENABLE_ALL));

    OrtSession *session = NULL;
    status = API(table, POS_CREATE_SESSION, CreateSessionFn)(g_env, model_path ? model_path : "", options,
                                                              &session);
    /* Released before the status is examined, so that the success and failure paths both free the
       options. */
    API(table, POS_RELEASE_SESSION_OPTIONS, ReleaseSessionOptionsFn)(options);
    if (status) {
        set_error(table, "加载模型失败: ", status);
        return -1;
    }
    *out = session;
    return 0;
}

/* The two count functions share one signature, so the position alone selects which is called. A
   failure here leaves g_err as it was, and the caller sees only 0. */
static int session_count(void *session, int pos)
{
    const GenericFn *table = api();
    if (!table || !session)
        return 0;
    size_t count = 0;
    OrtStatus *status = API(table, pos, SessionGetCountFn)((const OrtSession *)session, &count);
    if (status) {
        release_status(table, status);
        return 0;
    }
    /* Caps the size_t, which would otherwise not fit the int result. */
    return count > (size_t)INT32_MAX ? INT32_MAX : (int)count;
}

int qlxh_input_count(void *session)
{
    return session_count(session, POS_SESSION_GET_INPUT_COUNT);
}

int qlxh_output_count(void *session)
{
    return session_count(session, POS_SESSION_GET_OUTPUT_COUNT);
}

/* Shared by the input and output names in the same way as session_count. A negative index is
   refused first, as the cast to size_t would turn it into a huge one. */
static const char *session_name(void *session, int index, int pos)
{
    const GenericFn *table = api();
    if (!table || !session || index < 0)
        return NULL;
    /* The default allocator belongs to the runtime and is not released here. qlxh_free_name asks
       for the same one, so it can free the name returned below. */
    OrtAllocator *allocator = NULL;
    OrtStatus *status = API(table, POS_GET_DEFAULT_ALLOCATOR, GetDefaultAllocatorFn)(&allocator);
    if (status) {
        release_status(table, status);
        return NULL;
    }
    char *name = NULL;
    status = API(table, pos, SessionGetNameFn)((const OrtSession *)session, (size_t)index, allocator, &name);
    if (status) {
        release_status(table, status);
        return NULL;
    }
    return name;
}

const char *qlxh_input_name(void *session, int index)
{
    return session_name(session, index, POS_SESSION_GET_INPUT_NAME);
}

const char *qlxh_output_name(void *session, int index)
{
    return session_name(session, index, POS_SESSION_GET_OUTPUT_NAME);
}

void qlxh_free_name(const char *name)
{
    const GenericFn *table = api();
    if (!table || !name)
        return;
    OrtAllocator *allocator = NULL;
    OrtStatus *status = API(table, POS_GET_DEFAULT_ALLOCATOR, GetDefaultAllocatorFn)(&allocator);
    if (status) {
        release_status(table, status);
        return;
    }
    /* The name came from the runtime's allocator, so the C library's free() must not be used on
       it. */
    release_status(table, API(table, POS_ALLOCATOR_FREE, AllocatorFreeFn)(allocator, (void *)name));
}

/* Reads one output value into its record. 0, or -1 with the error written. */
static int fill_output(const GenericFn *table, OrtValue *value, QlxhIO *out)
{
    /* Everything the fail label touches is set before the first goto, so the cleanup can tell what
       has been acquired. */
    OrtTensorTypeAndShapeInfo *info = NULL;
    int64_t *shape = NULL;
    size_t rank = 0;
    int64_t count = 1;
    int type = 0;
    void *source = NULL;
    size_t bytes = 0;
    void *data = NULL;

    OrtStatus *status = API(table, POS_GET_TENSOR_TYPE_AND_SHAPE, GetTensorTypeAndShapeFn)(value, &info);
    if (status) {
        set_error(table, "读取输出形状失败: ", status);
        return -1;
    }
    status = API(table, POS_GET_DIMENSIONS_COUNT, GetDimensionsCountFn)(info, &rank);
    if (status) {
        set_error(table, "读取维度数失败: ", status);
        goto fail;
    }
    /* A scalar has rank 0, and malloc(0) may return null, which would look like a lack of memory.
       One spare slot avoids that. */
    shape = malloc(rank > 0 ? rank * sizeof *shape : sizeof *shape);
    if (!shape) {
        write_error("%s", "内存不足");
        goto fail;
    }
    status = API(table, POS_GET_DIMENSIONS, GetDimensionsFn)(info, shape, rank);
    if (status) {
        set_error(table, "读取维度失败: ", status);
        goto fail;
    }
    /* A shape of 2, 3, 4 gives 24 and rank 0 keeps the initial 1. A zero or negative dimension
       makes the whole count 0. */
    for (size_t i = 0; i < rank; ++i)
        count *= shape[i] > 0 ? shape[i] : 0;
    status = API(table, POS_GET_TENSOR_ELEMENT_TYPE, GetTensorElementTypeFn)(info, &type);
    if (status) {
        set_error(table, "读取元素类型失败: ", status);
        goto fail;
    }
    /* The pointer leads into memory owned by the value, which qlxh_run releases before it returns,
       hence the copy below. */
    status = API(table, POS_GET_TENSOR_MUTABLE_DATA, GetTensorMutableDataFn)(value, &source);
    if (status) {
        set_error(table, "读取输出数据失败: ", status);
        goto fail;
    }
    API(table, POS_RELEASE_TENSOR_TYPE_AND_SHAPE, ReleaseTensorTypeAndShapeFn)(info);
    /* Cleared so that the fail path, still reachable from the allocation below, does not release
       it twice. */
    info = NULL;

    /* 24 floats take 96 bytes. For an unhandled type this is 0 while count still tells the number
       of elements. */
    bytes = (size_t)count * element_size(type);
    data = malloc(bytes > 0 ? bytes : 1);
    if (!data) {
        write_error("%s", "内存不足");
        goto fail;
    }
    if (bytes > 0 && source)
        memcpy(data, source, bytes);

    /* The record is written only once nothing can fail any more, so a failed output stays
       untouched. From here the caller owns both buffers. */
    out->data = data;
    out->shape = shape;
    out->rank = (int32_t)rank;
    out->count = count;
    out->type = type;
    return 0;

fail:
    /* data needs no free here, since its allocation is the last step that can fail. */
    free(shape);
    if (info)
        API(table, POS_RELEASE_TENSOR_TYPE_AND_SHAPE, ReleaseTensorTypeAndShapeFn)(info);
    return -1;
}

/* Wraps the inputs as tensors, runs the session and copies each result into its record. Once the
   memory description exists, every exit passes through cleanup. */
int qlxh_run(void *session, const QlxhIO *inputs, int n_inputs, QlxhIO *outputs, int n_outputs)
{
    const GenericFn *table = api();
    if (!table) {
        write_error("%s", "未初始化");
        return -1;
    }
    if (!session) {
        write_error("%s", "会话为空");
        return -1;
    }
    clear_error();
    size_t n_in = n_inputs > 0 ? (size_t)n_inputs : 0;
    size_t n_out = n_outputs > 0 ? (size_t)n_outputs : 0;

    OrtMemoryInfo *memory = NULL;
    OrtStatus *status =
        API(table, POS_CREATE_CPU_MEMORY_INFO, CreateCpuMemoryInfoFn)(ARENA_ALLOCATOR, MEM_TYPE_DEFAULT, &memory);
    if (status) {
        set_error(table, "创建内存信息失败: ", status);
        return -1;
    }

    /* Stays -1 until every output is filled, so each jump to cleanup reports failure. */
    int result = -1;
    /* Zeroed slots let cleanup release only what was created. Null entries in out_values also ask
       the runtime to allocate the outputs itself. At least one slot is requested, because calloc
       may return null for zero elements. */
    OrtValue **in_values = calloc(n_in > 0 ? n_in : 1, sizeof *in_values);
    const char **in_names = calloc(n_in > 0 ? n_in : 1, sizeof *in_names);
    OrtValue **out_values = calloc(n_out > 0 ? n_out : 1, sizeof *out_values);
    const char **out_names = calloc(n_out > 0 ? n_out : 1, sizeof *out_names);
    if (!in_values || !in_names || !out_values || !out_names) {
        write_error("%s", "内存不足");
        goto cleanup;
    }

    for (size_t i = 0; i < n_in; ++i) {
        const QlxhIO *in = &inputs[i];
        size_t count = in->count > 0 ? (size_t)in->count : 0;
        /* The tensor uses the caller's memory without copying it, so the input data must stay
           valid and unchanged until the run is over. The length is in bytes, not elements. */
        status = API(table, POS_CREATE_TENSOR_WITH_DATA, CreateTensorWithDataFn)(
            memory, in->data, count * element_size(in->type), in->shape, in->rank > 0 ? (size_t)in->rank : 0,
            in->type, &in_values[i]);
        if (status) {
            set_error(table, "创建输入张量失败: ", status);
            goto cleanup;
        }
        in_names[i] = in->name;
    }
    for (size_t i = 0; i < n_out; ++i)
        out_names[i] = outputs[i].name;

    /* Results come back in the order of out_names, so out_values[i] belongs to outputs[i]. The
       null argument selects the default run options. */
    status = API(table, POS_RUN, RunFn)((OrtSession *)session, NULL, in_names, (const OrtValue *const *)in_values,
                                        n_in, out_names, n_out, out_values);
    if (status) {
        set_error(table, "推理失败: ", status);
        goto cleanup;
    }

    for (size_t i = 0; i < n_out; ++i) {
        if (fill_output(table, out_values[i], &outputs[i]) != 0)
            goto cleanup;
    }
    result = 0;

cleanup:
    /* The array itself is null if its allocation failed, so it is tested before its entries. */
    for (size_t i = 0; in_values && i < n_in; ++i) {
        if (in_values[i])
            API(table, POS_RELEASE_VALUE, ReleaseValueFn)(in_values[i]);
    }
    for (size_t i = 0; out_values && i < n_out; ++i) {
        if (out_values[i])
            API(table, POS_RELEASE_VALUE, ReleaseValueFn)(out_values[i]);
    }
    free(in_values);
    free(in_names);
    free(out_values);
    free(out_names);
    API(table, POS_RELEASE_MEMORY_INFO, ReleaseMemoryInfoFn)(memory);
    return result;
}

void qlxh_free_buffer(void *buffer)
{
    /* Pairs with the malloc calls in fill_output, so names from the runtime must not be passed
       here. */
    free(buffer);
}

void qlxh_release_session(void *session)
{
    const GenericFn *table = api();
    if (!table || !session)
        return;
    /* The pointer is dead after this call, so the caller must not use or release it again. */
    API(table, POS_RELEASE_SESSION, ReleaseSessionFn)((OrtSession *)session);
}
