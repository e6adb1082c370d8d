/* The one layout that the Rust host (src/host/abi.rs) and the C++ core share.
 *
 * The host flattens the macro input into `at_v3_input_record` records (a group
 * is followed by its content) and calls `at_v3_expand` once per invocation.
 * The core answers with a list of stream definitions: each is a run of items
 * closed by AT_OUT_END and gets the next stream id; groups and splices refer to
 * streams defined before them, so shared token runs cross the boundary once.
 * The core allocates the answer and frees it in `at_v3_free`.
 *
 * Changing anything here means bumping the `v3` in every symbol name. */
#ifndef ALL_TUPLES_HOST_ABI_H
#define ALL_TUPLES_HOST_ABI_H

#include <stdint.h>

#ifdef __cplusplus
#define AT_NOEXCEPT noexcept
extern "C" {
#else
#define AT_NOEXCEPT
#endif

/* Which macro is expanding: the row of the core's table of macros (drivers.cpp). */
enum { AT_ALL_TUPLES = 0, AT_ALL_TUPLES_ENUMERATED = 1, AT_ALL_TUPLES_WITH_SIZE = 2 };

/* Kinds of input records. */
enum { AT_IDENT = 0, AT_PUNCT = 1, AT_LITERAL = 2, AT_GROUP = 3 };

/* Group delimiters, in and out. */
enum { AT_PARENTHESIS = 0, AT_BRACE = 1, AT_BRACKET = 2, AT_NO_DELIMITER = 3 };

/* Punctuation spacing, in and out. */
enum { AT_ALONE = 0, AT_JOINT = 1 };

/* The span handle that stands for the call site; others index the host's table. */
#define AT_CALL_SITE UINT32_MAX

/* One token tree of the input; its text is a range of the input text buffer. */
typedef struct at_v3_input_record {
  uint64_t text_offset;  /* rendering: identifier with `r#` kept, punct char, literal as written */
  uint64_t text_len;
  uint64_t tree_len;     /* groups: number of records of the content that follow */
  uint32_t span;         /* handle into the host's span table */
  uint8_t kind;          /* AT_IDENT ... AT_GROUP */
  uint8_t spacing;       /* punct */
  uint8_t delimiter;     /* group */
} at_v3_input_record;

/* What the core asks the host about input record `token` while it formats a
 * message, and only then: computing these for every token costs the compiler
 * time that grows faster than the input. A callback returns 0 when it cannot
 * answer. */
typedef struct at_v3_host {
  /* The start of the token's span: line from 1, column from 0. */
  uint8_t (*start)(void* context, uint64_t token, uint64_t* line, uint64_t* column) AT_NOEXCEPT;
  /* The host's debug rendering of the token, kept alive by the host until
   * `at_v3_expand` returns. */
  uint8_t (*debug)(void* context, uint64_t token, const char** text, uint64_t* text_len) AT_NOEXCEPT;
  void* context;
} at_v3_host;

/* Kinds of output items. */
enum {
  AT_OUT_IDENT = 0,       /* text: the name without `r#`; raw */
  AT_OUT_PUNCT = 1,       /* ch, spacing */
  AT_OUT_INT = 2,         /* integer: an unsuffixed integer literal */
  AT_OUT_INT_USIZE = 3,   /* integer: an integer literal with the `usize` suffix */
  AT_OUT_STRING = 4,      /* text: the value of a string literal */
  AT_OUT_GROUP = 5,       /* stream: its content; delimiter; last_use */
  AT_OUT_SPLICE = 6,      /* stream: its trees are appended flat; last_use */
  AT_OUT_END = 7,         /* closes the stream being defined */
  AT_OUT_INPUT_IDENT = 8  /* input_record: the input identifier emitted as that token */
};

/* One output item; the members of each union are read by the kinds named
 * beside them (C11 or C++ anonymous unions). */
typedef struct at_v3_output_item {
  union {
    uint64_t integer;       /* AT_OUT_INT, AT_OUT_INT_USIZE: the literal's value */
    uint64_t stream;        /* AT_OUT_GROUP, AT_OUT_SPLICE: a stream id defined before */
    uint64_t input_record;  /* AT_OUT_INPUT_IDENT: index of an input record */
  };
  uint64_t text_offset;     /* AT_OUT_IDENT, AT_OUT_STRING */
  uint64_t text_len;
  uint32_t span;
  uint8_t kind;
  union {
    uint8_t raw;            /* AT_OUT_IDENT: 1 for `r#name` */
    uint8_t spacing;        /* AT_OUT_PUNCT: AT_ALONE or AT_JOINT */
    uint8_t delimiter;      /* AT_OUT_GROUP */
  };
  uint8_t last_use;         /* AT_OUT_GROUP, AT_OUT_SPLICE: 1 at the stream's last
                               reference, where the host may move it instead of copying */
  uint8_t ch;               /* AT_OUT_PUNCT */
} at_v3_output_item;

/* The answer of one call: either an expansion or an internal stop message.
 * The counts come first, so that no padding differs between 32-bit ABIs. */
typedef struct at_v3_output {
  uint64_t item_count;
  uint64_t text_len;
  uint64_t root;          /* stream id of the whole output */
  uint64_t stop_len;
  const at_v3_output_item* items;
  const char* text;
  const char* stop;       /* non-empty: the call ended abnormally with this message */
  void* owner;            /* pass to at_v3_free */
} at_v3_output;

/* Expands one invocation of `macro_kind` over the flattened input. */
at_v3_output at_v3_expand(uint32_t macro_kind, const at_v3_input_record* tokens,
                          uint64_t token_count, const char* text, uint64_t text_len,
                          const at_v3_host* host) AT_NOEXCEPT;

/* Releases what `at_v3_expand` returned; null is allowed. */
void at_v3_free(void* owner) AT_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ALL_TUPLES_HOST_ABI_H */
