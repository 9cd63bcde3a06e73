/* Stand-ins for broken runtime libraries, one per build variant:
 *   FAKE_NO_SYMBOL   no OrtGetApiBase at all
 *   FAKE_NO_BASE     OrtGetApiBase returns null
 *   FAKE_OLD         offers API versions up to 18 only
 *   FAKE_ENV_FAILS   offers version 19, but creating the environment fails */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef FAKE_NO_SYMBOL

int fake_ort_marker = 1;

#else

typedef void (*GenericFn)(void);

typedef struct ApiBase {
    const GenericFn *(*get_api)(uint32_t version);
    const char *(*get_version_string)(void);
} ApiBase;

typedef struct FakeStatus {
    char message[64];
} FakeStatus;

static int get_error_code(const FakeStatus *status)
{
    (void)status;
    return 1; /* ORT_FAIL */
}

static const char *get_error_message(const FakeStatus *status)
{
    return status->message;
}

static FakeStatus *create_env(int level, const char *id, void **out)
{
    (void)level;
    (void)id;
    *out = NULL;
    FakeStatus *status = malloc(sizeof *status);
    if (status)
        strcpy(status->message, "fake environment refused");
    return status;
}

static void release_status(FakeStatus *status)
{
    free(status);
}

static GenericFn table[101];

static const GenericFn *get_api(uint32_t version)
{
#ifdef FAKE_OLD
    if (version > 18)
        return NULL;
#else
    if (version != 19)
        return NULL;
#endif
    table[1] = (GenericFn)get_error_code;
    table[2] = (GenericFn)get_error_message;
    table[3] = (GenericFn)create_env;
    table[93] = (GenericFn)release_status;
    return table;
}

static const char *get_version_string(void)
{
    return "0.0.0-fake";
}

static const ApiBase base = {get_api, get_version_string};

const ApiBase *OrtGetApiBase(void)
{
#ifdef FAKE_NO_BASE
    (void)base;
    return NULL;
#else
    return &base;
#endif
}

#endif
