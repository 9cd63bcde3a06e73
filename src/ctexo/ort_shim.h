/* The C shim between ONNX Runtime (bound at run time with dlopen) and the program.
 *
 * Every function reports success as 0 (or a non-null pointer) and failure as -1 (or null);
 * the reason of the last failure on the calling thread is held for qlxh_last_error().
 * Nothing here throws or aborts.
 */
#ifndef CTEXO_ORT_SHIM_H
#define CTEXO_ORT_SHIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Tensor element type codes as the runtime numbers them. */
enum {
    QLXH_TYPE_FLOAT = 1, /* 32-bit float */
    QLXH_TYPE_INT64 = 7,
    QLXH_TYPE_BOOL = 9 /* one byte, 0 or 1 */
};

/* One named tensor. Inputs are filled by the caller and only borrowed during qlxh_run.
 * For outputs the caller sets `name` (the rest zero); qlxh_run fills the rest with buffers
 * from malloc that the caller releases with qlxh_free_buffer (both `shape` and `data`). */
typedef struct QlxhIO {
    const char *name;
    int32_t type;         /* QLXH_TYPE_*; outputs may carry other codes, then `data` holds no elements */
    const int64_t *shape; /* `rank` dimensions */
    int32_t rank;
    void *data;    /* elements in row-major order */
    int64_t count; /* number of elements, the product of the dimensions (1 for rank 0) */
} QlxhIO;

/* The text of the last failure on this thread; never null, empty after a call that cleared it. */
const char *qlxh_last_error(void);

/* The runtime's own error code of that failure (its OrtErrorCode: 7 a model that does not
 * parse, 10 an invalid graph...); 0 when the failure did not come from a runtime status. */
int qlxh_last_error_code(void);

/* Binds the runtime library at `library_path` and creates the process-wide environment.
 * Once it has succeeded, later calls return 0 at once and keep the first library. Not
 * thread-safe against itself: callers serialise it. */
int qlxh_init(const char *library_path);

/* Loads a model; `threads` below 1 means 4 intra-op threads. On success the session is stored
 * through `out`; on failure `out` is left untouched. */
int qlxh_create_session(const char *model_path, int threads, void **out);

/* Input and output counts; 0 when the query fails. */
int qlxh_input_count(void *session);
int qlxh_output_count(void *session);

/* A name allocated by the runtime, or null when the query fails. Release it with qlxh_free_name. */
const char *qlxh_input_name(void *session, int index);
const char *qlxh_output_name(void *session, int index);

/* Releases a name from qlxh_input_name or qlxh_output_name through the runtime's allocator
 * (null does nothing). */
void qlxh_free_name(const char *name);

/* Runs the session. On 0 every output record is filled. On -1 the outputs filled before the
 * failure still carry their buffers, the others stay as the caller left them. */
int qlxh_run(void *session, const QlxhIO *inputs, int n_inputs, QlxhIO *outputs, int n_outputs);

/* Releases a buffer that qlxh_run allocated (null does nothing). */
void qlxh_free_buffer(void *buffer);

/* Releases a session; does nothing for null or before a successful qlxh_init. */
void qlxh_release_session(void *session);

#ifdef __cplusplus
}
#endif

#endif
